#pragma once

// The System Access window: one plain titled window for the whole run, showing core/shell's
// SystemAccessView for one app (after an install that needs accesses the desktop doesn't allow)
// or for all apps (at a launch with "-systemAccess"), reading every access every two seconds so
// it follows changes made in the desktop's settings. Also this desktop's side of the accesses
// (`linuxDesktop`), the relaunch that "Restart Merrowby" does, and the new instance's wait for
// the old one.
//
// Linux gates none of these accesses but location: GeoClue says when it has no location to
// give (turned off, or nothing to read it from: its `AvailableAccuracyLevel` is 0), which reads
// as "off"; every other access, and
// location where GeoClue isn't installed, counts as allowed. Nothing here ever prompts: an access
// is never "not asked". "Grant" opens the desktop's settings page where it has one.
//
// Main thread only; the window needs a QGuiApplication.
//
//   SystemAccessWindow::show(std::nullopt, windows, SystemAccessWindow::linuxDesktop(...), quit);

#include "core/shell/SystemAccessRequests.h"
#include "core/shell/SystemAccessView.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QQuickWindow;

namespace merrowby {

struct WindowContext;

namespace ui {
class ViewHost;
}

namespace view {
class View;
}

namespace SystemAccessWindow {

// The QSettings key remembering that Screen Recording was asked for once.
inline const QString askedScreenRecordingKey = QStringLiteral("askedScreenRecording");
// The desktop settings program and its page per access (none: no page).
inline const QString settingsProgram = QStringLiteral("gnome-control-center");
std::optional<QString> settingsPage(SystemAccess access);

// This desktop's readers: GeoClue on `systemBus` for location; the settings program (looked up
// on PATH) for "Grant"; the file manager on `sessionBus` to show the program's file; the flag in
// the QSettings file at `settingsPath`.
Desktop linuxDesktop(QDBusConnection systemBus, QDBusConnection sessionBus, QString settingsPath);

// One showing of the accesses, in this window or the Settings window's tab: the statuses read
// every two seconds from the desktop (the first read at once), each told through `changed` as
// it comes, and the view's presses. Main thread only.
class Accesses : public QObject {
public:
    Accesses(std::optional<QString> appName, Desktop desktop, std::function<void()> restart,
             std::function<void()> changed);
    ~Accesses() override;

    view::View body() const;

private:
    void changed();
    void grant(SystemAccess access);
    static QCoro::Task<void> refresh(QPointer<Accesses> self);
    static QCoro::Task<void> ask(QPointer<Accesses> self, SystemAccess access);

    Desktop m_desktop;
    std::function<void()> m_restart;
    std::function<void()> m_changed;
    SystemAccessView m_view;
    QTimer m_timer;
};

// Opens the window for the app (none: all apps) with a fresh view, statuses not read yet, and
// brings it to the front. `restart` is what "Restart Merrowby" does. Nothing without a GUI
// application.
void show(std::optional<QString> appName, const WindowContext& windows, Desktop desktop, std::function<void()> restart);
// The window once shown (never released), and its view host; null before.
QQuickWindow* window();
ui::ViewHost* host();

// Starts a new instance of this program with the hand-over arguments and, once it started,
// calls `quit` (the program's own quit); when it can't be started, logs why and keeps running.
void relaunch(const std::function<void()>& quit);
// Waits for the process the arguments' "-waitFor" names: at most 100 checks of it, 100 ms apart
// while it exists. Blocks; the program's entry calls it before anything else.
void waitForPreviousInstance(const QStringList& arguments);

} // namespace SystemAccessWindow
} // namespace merrowby
