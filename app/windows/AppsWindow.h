#pragma once

// The Apps window: the launcher and manager of installed apps. A frameless panel of 600 × 480
// points over core/shell's AppsWindowView, on the one GalleryModel it keeps for the run: the
// search lists every installed app (on and off) and the desktop's applications that match;
// Return opens the chosen one, an arrow moves the choice, Esc steps back (question, peek, search,
// window, selection), Ctrl+W closes, Ctrl+O installs from a folder or a bundle file. Opening an
// app turns it on first when it is off. Below the apps it lists the cards of the card sources
// with Install and the Directory's listings with Add, and its Sources menu adds a folder or a
// GitHub repository as a source. The window closes whenever it loses the keyboard, and each show
// and close resets the model.
//
// It is placed by Gallery::windowFrame on the panel's screen. Its keys come before any view's:
// Esc through AppsWindowKeys (Caps Lock read from X11's lock bit), Ctrl+W and Ctrl+O; Return, the
// arrows and Space (a peek while the search is empty) are the search field's. Opening an app
// closes the window, turns the app on when it is off, then opens its setup sheet or its pop-out;
// a desktop application starts by its argument list, never through a shell. Each show and close
// asks the catalog and the card sources for an unforced refresh, and the window redraws when
// either changes; Install and Add close the window first. The verified Directory ids are what
// the groups are shown against, and the starter repository's ids are left out of the Directory.
//
// Removing: "Select" starts selection mode (tile clicks pick, core/shell's SelectionBar counts);
// a tile menu's "Remove…" or the bar's "Remove N…" opens the remove question, whose "Remove"
// runs `archiveApps` (each app archived as the user's doing, its pop-out forgotten, one line per
// failure) and shows the failures in one warning. The tile menus are drawn again when the
// desktop launchers change.
//
// Main thread only; needs a QGuiApplication.
//
//   AppsWindow::show(library, windows, actions);

#include "app/files/FileChooser.h"
#include "app/program/Program.h"
#include "app/windows/AppCardHost.h"
#include "core/network/RemotePicture.h"
#include "core/shell/GalleryModel.h"
#include "core/store/DesktopApps.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QQuickWindow;

namespace merrowby {

class CardDesktopApps;
class CardSourceList;
class GalleryCatalog;
class DockSettings;
class Library;
class NextTurn;
class RunningApp;
struct WindowContext;

struct AppsWindowView;
struct GalleryGrid;
struct GalleryOpeners;

namespace ui {
class ViewHost;
}

class AppsWindow : public QObject {
    Q_OBJECT
public:
    // What the window hands to the rest of the desktop; an empty member does nothing.
    struct Actions {
        std::function<void(RunningApp& app)> openPopOut;
        std::function<void(RunningApp& app)> showSetup;
        // Asks for an app folder or a bundle file and installs it.
        std::function<void()> installFromFolder;
        // "Manage Sources…": the Settings window on its Apps tab.
        std::function<void()> openSettings;
        // The desktop's applications, scanned anew at each show.
        std::function<std::vector<DesktopApps::App>()> desktopApps;
        // Starts a desktop application from its entry, by its argument list.
        std::function<void(const DesktopApps::App& app)> launchDesktop;
        // An application's icon, for its tile; none: the generic one.
        std::function<std::shared_ptr<const RemoteImages::Picture>(const DesktopApps::App& app)> desktopIcon;
        // Closes an archived app's pop-out and forgets it.
        std::function<void(const QString& id)> forgetPopOut;
        // A modal warning: its title and text.
        std::function<void(const QString& title, const QString& text)> warn;
        // Whether the program is signed in to the site now; the "From Other Devices" button shows
        // only then. `refresh` redraws the window when that changes.
        std::function<bool()> signedIn;
        // Shows the cards on the user's other devices; the window stays open.
        std::function<void()> fromOtherDevices;
        // The cards made desktop launchers, which the tile menus add, show and trash; none: the
        // menus have no launcher rows.
        QPointer<CardDesktopApps> cardLaunchers;
        // The Dock panel's settings, which the tile menus keep apps in and show statuses with;
        // none: the menus have no Dock rows. Outlives the window.
        DockSettings* dock = nullptr;
        // Opens the status menu at the app's card, after the window has closed; none: the menus
        // have no "Show Widget in Menu".
        std::function<void(const QString& id)> showWidget;
        // Shows a file or folder selected in the desktop's file manager; none: the menus have no
        // "Show in File Manager".
        std::function<void(const QString& path)> showItem;
        // Whether a desktop application runs now; none: none does.
        std::function<bool(const QString& path)> desktopAppRunning;
        // The Dock panel's frame when the window opens from its Apps button and the panel
        // shows: the window is placed next to it, away from the Dock's screen edge.
        std::optional<QRect> besideDock;
        // The Directory's listings and the card sources with their cards, which the gallery
        // lists with Add and Install; each show asks both to refresh. None leaves them out; both
        // outlive the window.
        GalleryCatalog* catalog = nullptr;
        CardSourceList* cardSources = nullptr;
        // The folder chooser of "Add Folder…": the paths chosen, none when cancelled.
        std::function<QCoro::Task<std::optional<QStringList>>(FileChooser::Request request)> chooseFolder;
        // A modal question of the program's own, with a text field when it names a placeholder.
        std::function<QCoro::Task<InstallServices::AlertAnswer>(InstallServices::Alert alert)> ask;
    };

    // "Add Folder…": the message of its chooser.
    static QString folderMessage();
    // "Add GitHub Repo…": its question, and the warning for a text that names no repository.
    static InstallServices::Alert repoQuestion();
    static QString notARepoTitle();
    static QString notARepoText();

    // Shows the window, made on first use and kept for the run, emptied of any earlier search,
    // choice, peek or question, with the keyboard in its search field. `library` and `windows`
    // outlive it. Null without a GUI application.
    static AppsWindow* show(Library& library, const WindowContext& windows, Actions actions);
    // The window once made; null before the first show.
    static AppsWindow* made();

    ~AppsWindow() override;

    // Hides the window and resets the model; nothing when it is hidden.
    void close();
    // Draws again on the next turn: what the window's actions answer has changed.
    void refresh();
    bool isVisible() const;

    // The Sources menu's two ways to add a card source. Each closes the window, asks (a folder
    // chooser; a repository link), adds what it names to the card sources, which fetches it at
    // once, and shows the window again; a cancel, or a chosen folder that names no source, ends
    // with the window closed, and a typed text that names no repository gets a warning. The
    // folder chooser counts as the program's own activation.
    QCoro::Task<void> addFolderSource();
    QCoro::Task<void> addGitHubSource();
    // The link typed in the repository question, trimmed; none for Cancel or an empty text.
    QCoro::Task<std::optional<QString>> askForRepoLink();

    QQuickWindow* window() const;
    ui::ViewHost* host() const { return m_host; }
    GalleryModel& model() { return m_model; }

    // The window's own keys; true when it took the key.
    bool handleKey(QEvent* event);

private:
    AppsWindow(Library& library, const WindowContext& windows);
    void present(Actions actions);
    void redraw();
    // What a redraw hands the view, step by step: the two ways to open a tile, the grid with
    // its tiles' menus, selection mode and the remove question, the peeked app's card, and the
    // command bar's buttons with the Sources menu.
    GalleryOpeners galleryOpeners();
    void galleryGrid(GalleryGrid& grid, const std::shared_ptr<const GalleryLibrary>& library,
                     const GalleryOpeners& openers);
    // Each installed app's tile menu: open, peek, the menu bar, the Dock and the Dashboard,
    // sources, setup, launchers, and turning the app on or off in place.
    void tileMenu(GalleryGrid& grid, const QSet<QString>& onDashboard);
    // A desktop application's tile menu: open it, keep it in the Dock, show its entry.
    void desktopTileMenu(GalleryGrid& grid);
    void removing(AppsWindowView& content, const std::shared_ptr<const GalleryLibrary>& library);
    void peekedCard(AppsWindowView& content, const std::shared_ptr<const GalleryLibrary>& library,
                    const GalleryOpeners& openers);
    void commands(AppsWindowView& content);
    // Empties the model of any search, choice, peek or question; `rescan` reads the desktop's
    // applications again, else the ones it had stay.
    void resetModel(bool rescan);
    GalleryLibrary galleryLibrary() const;
    // The grid's Directory listings and card-source groups, with their Add and Install.
    void cardListings(GalleryGrid& grid) const;
    void open(const QString& id);
    void openDesktop(const DesktopApps::App& app);
    void installFromFolder();
    // The question's "Remove": archives the apps, leaves selection mode, then tells what failed.
    void remove(const QStringList& ids);

    Library& m_library;
    // Null once the library is gone: a later show makes a new window rather than reuse this one
    // on another library that happens to stand at the same address.
    QPointer<Library> m_libraryAlive;
    const WindowContext& m_windows;
    Actions m_actions;
    GalleryModel m_model;
    Subscription m_modelWatch;
    Subscription m_catalogWatch;
    Subscription m_sourcesWatch;
    std::unique_ptr<QQuickWindow> m_window;
    ui::ViewHost* m_host = nullptr;
    std::unique_ptr<NextTurn> m_redraw;
    bool m_closing = false;
    // A launcher made or trashed, an app kept in the Dock or a pop-out opened changes the tile
    // menus.
    QMetaObject::Connection m_launchersWatch;
    Subscription m_dockWatch;
    FollowedApps m_followed;
    // The library as last drawn: the grid's tiles point into it.
    std::shared_ptr<const GalleryLibrary> m_shownLibrary;
};

// The chooser asked for a folder of cards (`message` its title, "Add Source" its button), counted
// as the program's own activation first, and the folder chosen added to the list when it names a
// source; whether one was added. The Sources menu's "Add Folder…" and the Settings window's
// "Choose Folder…" both ask so.
using FolderChooser = std::function<QCoro::Task<std::optional<QStringList>>(FileChooser::Request request)>;
QCoro::Task<bool> addChosenCardFolder(FolderChooser choose, CardSourceList& list, QString message, QString home);

// Archives each app that is still installed with a store, as the user's doing, and closes the
// pop-out of each one archived; an id that names none is skipped. Gives one line per failure
// ("Tea: " and the reason), empty when everything was archived.
QStringList archiveApps(const QStringList& ids, Library& library,
                        const std::function<void(const QString& id)>& forgetPopOut);

} // namespace merrowby
