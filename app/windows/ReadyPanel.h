#pragma once

// The ready panel: shown once a bundle install has put a new app in, at most one at a time. It
// shows core/shell's ReadyView for the library's current object of the app, following the app and
// the library so its switches show changes made elsewhere, and ends with "Done" (the status menu
// at the app when it is on) or "Open" (the app turned on, then its setup sheet when it misses
// settings, else its pop-out). A second panel replaces the first; a closed panel is not reused.
// It draws through an AppCardHost and keeps its first size.
//
// Main thread only; needs a QGuiApplication.
//
//   ReadyPanel::show(app, library, windows, QStringLiteral("tea.quillet"), actions);

#include "app/windows/DeviceOffers.h"
#include "core/base/Observers.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QQuickWindow;

namespace merrowby {

class AppCardHost;
class DockSettings;
class Library;
class RunningApp;
struct WindowContext;

namespace ui {
class ViewHost;
}

class ReadyPanel : public QObject {
    Q_OBJECT
public:
    // What "Done" and "Open" hand to the rest of the desktop; an empty member does nothing.
    struct Actions {
        std::function<void(RunningApp& app)> openPopOut;
        std::function<void(RunningApp& app)> showSetup;
        std::function<void(const QString& id)> openStatusMenu;
        // The Dock's settings the Dock rows read and change; none: the rows show off and do nothing.
        DockSettings* dock = nullptr;
        // With `asksOtherDevices`, the row that sends the app on to the other devices, shown when
        // the app is installed, the relay connected and other devices known (read once).
        bool asksOtherDevices = false;
        DeviceOffersRelay relay;
    };

    // Shows the panel for the app, closing the one shown before. `windows` and `library` outlive
    // it. Null without a GUI application.
    static ReadyPanel* show(RunningApp& app, Library& library, const WindowContext& windows, QString source,
                            Actions actions);
    // The panel on screen now; null when none is.
    static ReadyPanel* shown();

    ~ReadyPanel() override;

    QQuickWindow* window() const;
    ui::ViewHost* host() const { return m_host; }
    const QString& appID() const { return m_id; }
    // The other-devices row; null when the panel doesn't show it.
    OtherDevicesRow* otherDevices() const { return m_otherDevices.get(); }
    // "Open" (true) or "Done" (false).
    void done(bool open);
    // Closes the window as its close button would.
    void close();

private:
    ReadyPanel(RunningApp& app, Library& library, const WindowContext& windows, QString source, Actions actions);
    void windowClosing();
    RunningApp* current() const;

    QString m_id;
    QPointer<RunningApp> m_given;
    Library& m_library;
    const WindowContext& m_windows;
    QString m_source;
    Actions m_actions;
    std::unique_ptr<QQuickWindow> m_window;
    ui::ViewHost* m_host = nullptr;
    std::unique_ptr<AppCardHost> m_card;
    std::unique_ptr<OtherDevicesRow> m_otherDevices;
    Subscription m_dockWatch;
};

} // namespace merrowby
