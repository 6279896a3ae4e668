#pragma once

// The program's own tray item and its menu: a click opens a popover with the list of turned-on
// apps between a header and a footer (core/shell/StatusMenu.h), drawn live while it shows. While
// an agent waits for an answer in a question panel, the item shows a question mark and a click
// brings those panels forward instead. Its right-click menu holds the same commands as the
// popover's ⋯ menu (its Apps… opens the Apps window). The popover takes the chosen theme and the
// scaled body font.
//
// Each turned-on app is a tile (AppCards::tile). While the menu shows it follows each listed
// app's parts through AppCards::follow, keeping those connections while the same apps are
// listed, and the card stacks and the toasts on screen, and redraws once per turn; its ⋯ menu
// follows Alt live. Until the Apps window has menus of its own, the right-click menu also holds
// "Turned Off" ("Turn On" and the app's name, per turned-off app) and "Archived" ("Restore" and
// the name, "(Scratch)" for a scratch app, which comes back as one), made again when the
// library's apps or turned-off set change. Main thread only.

#include "app/tray/MenuBarPopover.h"
#include "app/tray/StatusNotifierItem.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/NextTurn.h"
#include "core/base/Observers.h"
#include "core/shell/StatusMenu.h"

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class Library;
class RunningApp;
struct WindowContext;

// What the program offers the menu; an empty member leaves its entry out.
struct StatusMenuServices {
    StatusMenuCommands commands; // `close` is the menu's own
    // The build label; "Build unknown" without a build stamp.
    std::function<QString()> buildLabel;
    std::function<std::optional<RelayFace>()> relay;
    std::function<std::optional<QString>()> dashboardKeys;
    std::function<bool()> dockShown;
    // Opens an app's pop-out window.
    std::function<void(RunningApp& app)> openPopOut;
};

class StatusMenu : public QObject {
    Q_OBJECT
public:
    // `windows` (the look, the card services) outlives the menu.
    StatusMenu(Library& library, StatusMenuServices services, const WindowContext& windows, bool hasDelegate = true);
    ~StatusMenu() override;

    AppsMenuModel& model() { return m_model; }
    // The menu's window, made when the menu first opens (or is asked for here): a program
    // whose menu stays shut keeps no window for it.
    MenuBarPopover& popover();
    StatusNotifierItem& item() { return *m_item; }
    bool asking() const { return m_asking; }

    // The click on the tray item at a screen point.
    void toggle(QPoint at);
    // Opens the menu (at the point of the last click, else the pointer); with an app id the list
    // expands that app and scrolls it to the top.
    void open(const std::optional<QString>& appID, QPoint at = {});
    // Closes the menu.
    void close();
    // Whether an agent is asking: the item's picture and title follow.
    void setAsking(bool asking);
    // Draws the menu now.
    void redraw();
    // Draws the menu on the next turn: what its services answer has changed.
    void schedule();

private:
    bool shown() const;
    void follow();
    AppsMenuView menuView();
    void scrollTo(const QString& id);
    std::vector<TrayMenuEntry> trayMenu();
    // The right-click menu's "Turned Off" and "Archived" submenus, made again only when the
    // library's apps or turned-off set change (the archived apps are read from the store then).
    void refreshComebacks();

    QPointer<Library> m_library;
    StatusMenuServices m_services;
    const WindowContext& m_windows;
    bool m_hasDelegate;
    AppsMenuModel m_model;
    std::unique_ptr<StatusNotifierItem> m_item;
    std::unique_ptr<MenuBarPopover> m_popover;
    std::optional<QString> m_dashboardKeys;
    FollowedApps m_followed;
    NextTurn m_nextTurn{this, [this] { redraw(); }};
    bool m_asking = false;
    QPoint m_clicked;
    Subscription m_plainWatch;
    Subscription m_stacksWatch;
    Subscription m_toastsWatch;
    Subscription m_themeWatch;
    std::vector<TrayMenuEntry> m_comebacks;
};

} // namespace merrowby
