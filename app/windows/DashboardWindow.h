#pragma once

// The Dashboard: one large window, 90 % of the free area of the screen under the pointer, over
// the home workspace's tiles (core/shell's DashboardView). Made on the first open and kept for
// the run: closing hides it. It opens with its frame and toolbar, and builds the tiles one turn
// of the event loop later; hiding it drops them, so a hidden Dashboard draws no cards. The left
// button over a tile's header drags the tile (core/shell's TileMover); Esc puts a lifted tile
// back, ends editing in a text field, or closes; Ctrl+W closes; Ctrl+0 opens the Apps window.
//
// Whether it comes back at the next launch is kept under "dashboardOpen" in the settings file:
// true only once it has stayed open for 10 seconds of boot time with no open or close between.
//
// The frame is DashboardGrid::windowFrame. A left-button press is always passed on (one on a
// control, such as a header's ⋯ button or a card's field, starts no drag); a drag past 6 points
// lifts the tile and is taken, and scrolls the grid while the pointer is near its top or bottom
// edge (TileAutoScroll). The release saves the arrangement through
// LibraryChoices::editWorkspace and sends the view that saw the press a release far outside it.
//
// Main thread only; needs a QGuiApplication.
//
//   DashboardWindow::open(library, windows, hooks, true);

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QEvent;
class QQuickWindow;

namespace merrowby {

class Library;
class RunningApp;
class TileMover;
struct WindowContext;

namespace ui {
class ViewHost;
}

class DashboardWindow : public QObject {
    Q_OBJECT
public:
    // What the Dashboard hands to the rest of the desktop; an empty member does nothing.
    struct Hooks {
        // The settings file of "dashboardOpen" and the grid's saved placements.
        QString settingsPath;
        std::function<void(RunningApp& app)> openPopOut;
        // Opens the Apps window in its ordinary place.
        std::function<void()> showApps;
        // The Dock panel: ordered out while the Dashboard shows, placed and fronted again when
        // it closes; each runs only when the Dock panel is set to show.
        std::function<void()> hideDock;
        std::function<void()> showDock;
    };

    // Opens the Dashboard (made on first use with these hooks, kept afterwards), brings its
    // workspaces in line with the installed apps and frames it on the screen under the pointer.
    // With `activate` it takes the keyboard; without, it is only ordered front. Null without a
    // GUI application.
    static DashboardWindow* open(Library& library, const WindowContext& windows, Hooks hooks, bool activate);
    // Hides the Dashboard, puts a lifted tile back unsaved and shows the Dock panel again; also
    // before any open (then it touches no window).
    static void close();
    // The window once made; null before the first open.
    static DashboardWindow* made();
    // True from an open until the next close: the Dock panel is not brought forward meanwhile.
    static bool showing();
    // Whether the last run left the Dashboard open (read at launch).
    static bool reopensAtLaunch(const QString& settingsPath);
    // Writes "dashboardOpen" true when the window is visible (at quit).
    static void rememberAtQuit();

    ~DashboardWindow() override;

    bool isVisible() const;
    QQuickWindow* window() const;
    ui::ViewHost* host() const;
    TileMover& mover();

    // The window's keys and its left button, before any view sees them; true when taken.
    bool handleEvent(QEvent* event);

private:
    struct Impl;
    DashboardWindow(Library& library, const WindowContext& windows, Hooks hooks);
    std::unique_ptr<Impl> m_impl;
};

} // namespace merrowby
