#pragma once

// The program's own Dock: a small frameless bar window (_NET_WM_WINDOW_TYPE_DOCK, on every
// workspace, above normal windows, out of the task bar, never taking the keyboard) on one edge
// of the primary screen, 8 points in from it, over core/shell's DockView. It holds the status
// buttons and icons of the kept apps, the kept desktop applications, and the Dashboard and Apps
// buttons. Made by the first show and kept for the run; hiding orders it out. It follows the
// bar's size, and is placed again after each change of size, edge or screens.
//
// While the Dashboard shows, showing places the panel but leaves it out of sight; the
// Dashboard's hooks call hideForDashboard() and showAfterDashboard().
//
// Framed by Dock::frame on the edge DockSettings keeps. It redraws on the settings, the library,
// the kept apps' changes, the plain-status choices and the theme; status tone changes are timed
// on the monotonic clock.
//
// Main thread only; needs a QGuiApplication.
//
//   DockSettings::shared().setPanel(DockPanel::registration(library, windows, actions));
//   DockPanel::show(library, windows, actions);

#include "core/shell/DockSettings.h"
#include "core/shell/DockView.h"
#include "core/shell/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;

namespace merrowby {

class Library;
class RunningApp;
struct WindowContext;

namespace ui {
class ViewHost;
}

class DockPanel : public QObject {
    Q_OBJECT
public:
    // What the bar hands to the rest of the desktop; an empty member does nothing.
    struct Actions {
        // The Dashboard button.
        std::function<void()> openDashboard;
        // The Apps button: closes a visible Apps window, else shows it.
        std::function<void()> toggleApps;
        // A click on an app icon: opens or closes its pop-out.
        std::function<void(RunningApp& app)> togglePopOut;
        // "Open" / "Bring Forward" in an icon's menu.
        std::function<void(RunningApp& app)> openPopOut;
        // A click on a status button: the app's card beside the Dock.
        std::function<void(RunningApp& app)> openStatus;
        // "Open in Window" in a status button's menu.
        std::function<void(RunningApp& app)> openInWindow;
        // Starts a desktop application from its entry, by its argument list.
        std::function<void(const QString& path)> launchDesktop;
        // Asks for desktop entries to keep ("Add Mac App…").
        std::function<void()> chooseDesktopApps;
        // A kept entry as the bar shows it; none when it no longer exists.
        std::function<std::optional<DockDesktopApp>(const QString& path)> desktopApp;
        // Whether a dropped path is an existing desktop entry of an application.
        std::function<bool(const QString& path)> isApplication;
        std::function<void(const QString& path)> showInFolder;
        // Whether the Dashboard window shows now: showing the Dock then places it out of sight.
        std::function<bool()> dashboardShowing;
        // Tells the person something the bar couldn't do.
        std::function<void(const QString& message)> tell;
        // Asks the person first (the view's `DockActions::confirm`).
        decltype(DockActions::confirm) confirm;
    };

    // The first show's initial content size.
    static constexpr Size initialSize{200, 56};
    static inline const QString title = QStringLiteral("Merrowby Dock");

    // Makes the panel when missing, places it and orders it front unless the Dashboard shows.
    // `library` and `windows` outlive it. Null without a GUI application.
    static DockPanel* show(Library& library, const WindowContext& windows, Actions actions);
    // The panel once made; null before the first show.
    static DockPanel* made();
    // What DockSettings needs to show, hide and place this panel, for DockSettings::setPanel.
    static DockSettings::Panel registration(Library& library, const WindowContext& windows, Actions actions);

    // For the Dashboard: out of sight while it shows, placed and in front again when it closes,
    // each only when the Dock is set to show.
    static void hideForDashboard();
    static void showAfterDashboard();

    ~DockPanel() override;

    // Frames the panel on the primary screen's free area by its edge and size; nothing without
    // a screen.
    void place();
    void hide();
    bool isVisible() const;
    Size contentSize() const { return m_contentSize; }
    // The bar's size: a new one with both sides above 0 places the panel on the next turn.
    void sizeChanged(Size size);

    QQuickWindow* window() const;
    ui::ViewHost* host() const;

private:
    struct Impl;
    DockPanel(Library& library, const WindowContext& windows);
    void front();
    void redrawNow();
    void follow(const std::vector<RunningApp*>& apps);
    Size m_contentSize = initialSize;
    std::unique_ptr<Impl> m_impl;
};

} // namespace merrowby
