#pragma once

// The app side of an app's card view (core/shell/AppCardView.h): what the view reads, filled
// from a running app and the library, what its buttons do, wired to them, and a host that keeps
// one app's card view drawn in a ViewHost while the app, its card stack, the plain-status set
// and the library change. Pop-outs, the tray's popovers and the status menu's tiles make one
// each.
//
//   AppCardView window;           // what the window offers: close, pin, pop out, tabs...
//   window.onClose = [panel] { panel->close(); };
//   AppCardHost card(viewHost, app, &library, windows, window);
//
// Main thread only.

#include "app/windows/NextTurn.h"
#include "app/windows/SourceRunWait.h"
#include "core/base/Observers.h"
#include "core/shell/AppCardView.h"
#include "core/shell/AppTile.h"
#include "core/shell/StatusMenu.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class Library;
class RunningApp;
class ScopeReads;
struct WindowContext;

namespace ui {
class ViewHost;
}

// What other windows and services of the desktop do for an app's card view; the launch fills
// what exists in its WindowContext. An empty member leaves out the menu item it serves, or does
// nothing. A WindowContext fills the app's in-card shortcut buttons and whether its pop-out is
// open from the start.
struct AppCardServices {
    std::function<void(RunningApp& app)> showSetup;
    std::function<void(RunningApp& app)> reviewOutsideChange;
    std::function<void(RunningApp& app)> reviewScriptChange;
    std::function<view::View(RunningApp& app)> signInNotice;
    std::function<view::View(RunningApp& app)> shortcutButtons;
    // The live picture of a camera in a card.
    std::function<view::View(RunningApp& app, const QString& camera)> cameraPreview;
    std::function<bool(const QString& id)> isPoppedOut;
    std::function<std::optional<QDateTime>(const QString& id)> screenRecordingSince;
    std::function<std::optional<QDateTime>(const QString& id)> micRecordingSince;
    // Calls the handler whenever a recording starts or ends, while the subscription lives.
    std::function<Subscription(std::function<void()>)> recordingsChanged;
    std::function<QCoro::Task<void>(RunningApp& app, bool on)> setSync;
    std::function<void(RunningApp& app, bool on)> setTrusted;
    std::function<void(RunningApp& app, const QString& sender, bool blocked)> setBlocked;
    std::function<void(RunningApp& app)> undoAgentUpdate;
    std::function<void(RunningApp& app)> offerToOtherDevices;
    std::function<void(RunningApp& app)> submitToDirectory;
    std::function<void(RunningApp& app, bool asJSON)> exportApp;
    std::function<void(RunningApp& app)> showSource;
    std::function<bool()> relayConnected;
    std::function<std::optional<AppLibraryFace::Directory>(const QString& id)> directory;
    std::function<std::vector<AppMenuItem>(RunningApp& app)> shortcutsMenu;
};

namespace AppCards {

// What the app shows now.
AppFace faceOf(const RunningApp& app, const AppCardServices& services);
// What the library knows of it; none without a library.
std::optional<AppLibraryFace> libraryFaceOf(const RunningApp& app, const Library* library,
                                            const AppCardServices& services);
// What its card view's buttons do, the desktop's part from `services`. The handlers hold the app
// weakly: once it is gone they do nothing. Maps get their tiles from the server Settings ›
// General's "Map tiles" chose (core/fetch's MapTiles: the default server until one is chosen, none
// once emptied), read as the handlers are made.
AppHandlers handlersFor(RunningApp& app, Library* library, const AppCardServices& services);
// The card view of the app in a window: `window` gives the window's inputs, the rest is filled.
view::View cardView(RunningApp& app, Library* library, const AppCardServices& services, AppCardView window);
// The same from the face the caller made already (a window that reads the face itself too).
view::View cardView(RunningApp& app, Library* library, const AppCardServices& services, AppCardView window,
                    AppFace face);
// The app's card content alone, as a window without the header shows it: scrolling, filling
// the height the window gives it, its toolbar inset from the trailing edge by `toolbarInset`,
// taking all the room offered, with the app's in-card shortcut buttons behind it.
view::View content(RunningApp& app, Library* library, const AppCardServices& services,
                   const std::optional<QString>& cardID, CardWidth width, double toolbarInset);
view::View content(RunningApp& app, Library* library, const AppCardServices& services,
                   const std::optional<QString>& cardID, CardWidth width, double toolbarInset, AppFace face);
// The tile of the app in the status menu's list.
view::View tile(RunningApp& app, Library& library, const AppCardServices& services, view::Binding<bool> expanded,
                std::function<void()> onPopOut, std::function<void()> onTurnOff);
// The status menu's rows: a tile for each of the library's turned-on apps, open while `model`
// lists the app as expanded (opening or closing one changes the set and calls `changed`), its
// pop-out button calling `popOut` (none: it does nothing) and its Turn Off turning the app off.
// `model` lives as long as `owner`; once either is gone the rows' presses do nothing.
std::vector<AppsMenuView::Row> menuRows(Library& library, const AppCardServices& services, QObject* owner,
                                        AppsMenuModel& model, std::function<void()> changed,
                                        std::function<void(RunningApp& app)> popOut);
// Calls `changed` on each change of the app that its card shows, which is every change of
// every part (state, setup, sources, approval, actions, look), or `valuesChanged` (when given) for a change of its
// state or its sources' statuses, which its card shows only where a binding reads them, and `statusesChanged` (when
// given) in its place for the statuses; the connections go with `receiver`.
std::vector<QMetaObject::Connection> follow(RunningApp& app, QObject* receiver, const std::function<void()>& changed,
                                            const std::function<void()>& valuesChanged = {},
                                            const std::function<void()>& statusesChanged = {});

} // namespace AppCards

// The apps a list of tiles shows, each followed (`AppCards::follow`) for one receiver: asked again
// for the same apps it keeps its connections (an app that went reads as gone and is replaced);
// the connections go with the receiver or with this, whichever goes first. A run that begins is
// heard once it has lasted a while (SourceRunWait, one per app). The status menu follows its
// tiles this way over `menuRows`, and so do the Apps window, the Dashboard, the Dock and notch
// panels and the preview harness's menu.
class FollowedApps {
public:
    FollowedApps() = default;
    ~FollowedApps();
    FollowedApps(const FollowedApps&) = delete;
    FollowedApps& operator=(const FollowedApps&) = delete;

    void follow(const std::vector<RunningApp*>& apps, QObject* receiver, const std::function<void()>& changed);

private:
    void drop();

    std::vector<QPointer<RunningApp>> m_apps;
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<std::unique_ptr<SourceRunWait>> m_waits;
};

// Keeps one app's card view drawn in a view host: a change of the app, of the card stacks, of
// the plain-status set, of the toasts on screen, of the library or of the open pop-outs
// (`windows`, which outlives the host) draws it again on the next turn of the event loop
// (NextTurn: a burst of changes draws once).
// With a library it follows the app by its id, so a reload or an update that puts a new object
// in the old one's place goes on showing; an app the library no longer has leaves the last
// picture while its object lives.
//
// A window that lays its own frame around the card (a pop-out) draws through `draw` instead; it
// keeps to the app object it was made for until its window hands it the new one (setApp).
//
// A change of the app's state or of its sources' statuses draws again only when a value the last
// drawing read through the app's scope differs (a source run that brought the same value, or a
// status no binding shows, draws nothing): the host draws with a ScopeReads (core/expr) that the
// app's scopes note each read into while it draws (RunningEnvironment::Recording). A source that
// turns "running" draws the card only once its run has lasted a while (SourceRunWait; a drawing
// for another reason meanwhile shows it as it stands).
class AppCardHost : public QObject {
    Q_OBJECT

public:
    using Draw = std::function<view::View(RunningApp& app, Library* library)>;

    AppCardHost(ui::ViewHost& host, RunningApp& app, Library* library, const WindowContext& windows, AppCardView window,
                QObject* parent = nullptr);
    AppCardHost(ui::ViewHost& host, RunningApp& app, Library* library, const WindowContext& windows, Draw draw,
                QObject* parent = nullptr);
    ~AppCardHost() override;

    // New window inputs (pinned, the chosen tab...), drawn on the next turn.
    void setWindow(AppCardView window);
    const AppCardView& window() const { return m_window; }
    RunningApp* app() const { return m_app; }
    // Draws `app`, the library's new object for the same id, from the next turn on.
    void setApp(RunningApp& app);
    // Draws now.
    void redraw();
    // Draws on the next turn of the event loop; several asks draw once.
    void schedule();

    // Whether a card view of the app stands in a visible window now.
    static bool isShowing(const QString& id);

private:
    AppCardHost(ui::ViewHost& host, RunningApp& app, Library* library, const WindowContext& windows, Draw draw,
                AppCardView window, QObject* parent);
    // Listens to `app` instead of the object before it.
    void follow(RunningApp* app);
    // The app's values changed: drawn on the next turn when the drawing read one of them.
    void scheduleValues();
    // The next turn's drawing: none when only the app's values changed and none the last
    // drawing read differs.
    void redrawWhenChanged();
    // Follows the library's object for the id, when it follows the library.
    void followLibrary();

    ui::ViewHost& m_host;
    const WindowContext& m_windows;
    QString m_id;
    QPointer<RunningApp> m_app;
    std::vector<QMetaObject::Connection> m_appChanged;
    QPointer<Library> m_library;
    AppCardView m_window;
    Draw m_draw;
    NextTurn m_nextTurn{this, [this] { redrawWhenChanged(); }};
    // What the last drawing read of the app's scope; none before the first.
    std::shared_ptr<ScopeReads> m_reads;
    // Something besides the app's values changed since the last drawing.
    bool m_drawAll = true;
    SourceRunWait m_runWait{[this] { scheduleValues(); }, this};
    Subscription m_stacksWatch;
    Subscription m_plainWatch;
    Subscription m_toastsWatch;
    Subscription m_recordingsWatch;
};

} // namespace merrowby
