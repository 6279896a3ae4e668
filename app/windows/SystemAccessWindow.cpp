/*
 * Shows one window with the status of each system access and keeps it current by polling. show()
 * puts a new Accesses into the kept window; its timer starts refresh(), which reads the statuses
 * one after another through the Desktop callbacks and reports each, and the report makes the host
 * draw body() again. The buttons in that body lead back to grant() and ask(), which end in another
 * refresh(). relaunch() and waitForPreviousInstance() are the two ends of a restart: the first
 * starts a new process with this one's pid, the second lets the new process wait until that pid is
 * gone.
 */
#include "app/windows/SystemAccessWindow.h"

#include "app/runtime/RunningApp.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/SystemAccessRelaunch.h"
#include "core/shell/SystemAccessView.h"
#include "core/sources/SystemWatch.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <unistd.h>

#include <csignal>
#include <memory>

namespace merrowby {

namespace SystemAccessWindow {

namespace {

const QString geoclue = QStringLiteral("org.freedesktop.GeoClue2");

// GeoClue's word on location: no accuracy at all available (location turned off, or nothing to
// read it from) is "off"; a system without GeoClue gates nothing.
QCoro::Task<AccessStatus> locationStatus(QDBusConnection bus)
{
    if (!bus.isConnected())
        co_return AccessStatus::Allowed;
    QDBusMessage get =
        QDBusMessage::createMethodCall(geoclue, QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.GeoClue2.Manager") << QStringLiteral("AvailableAccuracyLevel");
    // The wait is bounded to two seconds, and running out of time comes back as an error message
    // like the others below.
    const QDBusMessage answer = co_await bus.asyncCall(get, 2000);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        // Only an explicit refusal counts as denied. A missing service or a timeout gives Allowed,
        // so a machine without GeoClue isn't reported as blocking location.
        if (answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
            co_return AccessStatus::Denied;
        co_return AccessStatus::Allowed;
    }
    // The property comes wrapped in a D-Bus variant. An answer without arguments gives an invalid
    // value here, which toUInt() reports through `ok`.
    const QVariant level = answer.arguments().value(0).value<QDBusVariant>().variant();
    bool ok = false;
    const uint value = level.toUInt(&ok);
    // Level 0 gives Denied and 4 gives Allowed; a value that isn't a number also reads as 0, but
    // with `ok` false, and gives Allowed.
    co_return ok&& value == 0 ? AccessStatus::Denied : AccessStatus::Allowed;
}

} // namespace

Accesses::Accesses(std::optional<QString> appName, Desktop desktop, std::function<void()> restart,
                   std::function<void()> changed)
    : m_desktop(std::move(desktop)),
      m_restart(std::move(restart)),
      m_changed(std::move(changed))
{
    m_view.appName = std::move(appName);
    m_timer.setInterval(2000);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Ticks don't wait for an earlier read to end.
    connect(&m_timer, &QTimer::timeout, this, [this] { (void)refresh(this); });
    m_timer.start();
    (void)refresh(this);
}

// The timer goes with the object. A refresh() or ask() still waiting finds its QPointer null and
// ends without touching it.
Accesses::~Accesses() = default;

view::View Accesses::body() const
{
    // The buttons' closures can outlive this object, so they hold a QPointer and do nothing once
    // it is gone. The cast is needed because drawing is const while granting changes the state.
    const QPointer<Accesses> self(const_cast<Accesses*>(this));
    SystemAccessView shown = m_view;
    // Read again at each drawing and set on a copy, so m_view keeps only what refresh() and
    // grant() put there. An empty callback counts as not asked.
    shown.askedScreenRecording = m_desktop.askedScreenRecording && m_desktop.askedScreenRecording();
    shown.grant = [self](SystemAccess access) {
        if (self)
            self->grant(access);
    };
    shown.grantAll = [self] {
        if (!self)
            return;
        // Takes the statuses at the time of the press, which may be newer than those drawn.
        for (SystemAccess access : SystemAccessView::toGrant(self->m_view.statuses))
            self->grant(access);
    };
    // Copied out of the object, so restarting works without `self`.
    const auto restart = m_restart;
    shown.restart = [restart] {
        if (restart)
            restart();
    };
    return shown.body();
}

void Accesses::changed()
{
    if (m_changed)
        m_changed();
}

// Reads every access in turn, each shown as soon as it is read; then the watches that waited
// for an access start.
QCoro::Task<void> Accesses::refresh(QPointer<Accesses> self)
{
    for (SystemAccess access : SystemAccesses::allCases()) {
        if (!self)
            co_return;
        // A copy in the coroutine's own frame: the object may be deleted during the wait, and its
        // m_desktop with it. For the same reason `self` is checked again afterwards.
        const Desktop desktop = self->m_desktop;
        const AccessStatus status = co_await SystemAccessWindow::status(desktop, access);
        if (!self)
            co_return;
        self->m_view.statuses[access] = status;
        self->changed();
    }
    // Reached only when every access was read and the object is still there.
    SystemWatch::shared().startPending();
}

void Accesses::grant(SystemAccess access)
{
    if (access == SystemAccess::ScreenRecording) {
        // Set before the request, so the view shows it at once rather than when the request ends.
        m_view.askedScreen = true;
        changed();
    }
    (void)ask(this, access);
}

QCoro::Task<void> Accesses::ask(QPointer<Accesses> self, SystemAccess access)
{
    const Desktop desktop = self->m_desktop;
    // The statuses are read again right after the request, without waiting for the next tick.
    co_await SystemAccessWindow::request(desktop, access);
    if (self)
        co_await refresh(self);
}

namespace {

struct Shown {
    std::unique_ptr<QQuickWindow> window;
    // Made under the window's content item and kept with it; show() replaces only the content.
    ui::ViewHost* host = nullptr;
    std::unique_ptr<Accesses> content;
};

// Never destroyed: the window lives for the whole run, and a static's destructor would run after
// the application (and its windowing) has gone.
Shown& shown()
{
    static Shown* one = new Shown;
    return *one;
}

} // namespace

std::optional<QString> settingsPage(SystemAccess access)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an access is added. Those without a page give nullopt, and openSettingsPane then starts
    // nothing.
    switch (access) {
    case SystemAccess::Notifications:
        return QStringLiteral("notifications");
    case SystemAccess::Microphone:
        return QStringLiteral("microphone");
    case SystemAccess::Location:
        return QStringLiteral("location");
    case SystemAccess::Bluetooth:
        return QStringLiteral("bluetooth");
    case SystemAccess::Camera:
        return QStringLiteral("camera");
    case SystemAccess::ScreenRecording:
    case SystemAccess::Calendars:
    case SystemAccess::Reminders:
        break;
    }
    return std::nullopt;
}

Desktop linuxDesktop(QDBusConnection systemBus, QDBusConnection sessionBus, QString settingsPath)
{
    Desktop desktop;
    // A coroutine lambda's captures live in the lambda, not in the coroutine's frame. The Desktop
    // copies held by refresh() and ask() keep them alive across the waits.
    desktop.status = [systemBus](SystemAccess access) -> QCoro::Task<AccessStatus> {
        if (access == SystemAccess::Location)
            co_return co_await locationStatus(systemBus);
        co_return AccessStatus::Allowed;
    };
    // No prompt to show: nothing is ever "not asked" here.
    desktop.ask = [](SystemAccess) -> QCoro::Task<void> { co_return; };
    desktop.openSettingsPane = [](SystemAccess access) {
        const std::optional<QString> page = settingsPage(access);
        // Looked up at each press, so a settings program installed meanwhile is found.
        const QString program = QStandardPaths::findExecutable(settingsProgram);
        // A desktop without the settings program has no page to open: nothing happens, as with a
        // link nothing opens.
        if (page && !program.isEmpty())
            QProcess::startDetached(program, {*page});
    };
    desktop.showProgramFile = [sessionBus] {
        QDBusMessage show = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes URIs, not paths. The call isn't waited for, so the window stays
        // responsive whatever the file manager does.
        show << QStringList{QUrl::fromLocalFile(QCoreApplication::applicationFilePath()).toString()} << QString();
        sessionBus.asyncCall(show);
    };
    desktop.askedScreenRecording = [settingsPath] {
        return QSettings(settingsPath, QSettings::IniFormat).value(askedScreenRecordingKey, false).toBool();
    };
    desktop.markAskedScreenRecording = [settingsPath] {
        // The temporary QSettings writes the mark to the file when it is destroyed at the end of
        // this statement.
        QSettings(settingsPath, QSettings::IniFormat).setValue(askedScreenRecordingKey, true);
    };
    return desktop;
}

void show(std::optional<QString> appName, const WindowContext& windows, Desktop desktop, std::function<void()> restart)
{
    // Past this check there is a primary screen, which the placing below relies on when the
    // pointer is on none.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return;
    Shown& one = shown();
    if (!one.window) {
        one.window = std::make_unique<QQuickWindow>();
        // Titled and closable only; closing hides it, and a later show fronts it again.
        one.window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        one.window->setTitle(QStringLiteral("System Access"));
        one.host = new ui::ViewHost(one.window->contentItem());
        one.host->setWidth(SystemAccessView::width);
        Appearance::follow(windows.appearance, one.window.get(), one.host);
        QQuickWindow* window = one.window.get();
        ui::ViewHost* host = one.host;
        // Sized from its content, which isn't resizable by hand.
        QObject::connect(host, &ui::ViewHost::contentSizeChanged, window, [window, host] {
            const QSize size = host->contentSize().toSize();
            // With no content size yet the window keeps its size rather than shrinking to nothing.
            if (size.isEmpty())
                return;
            FloatingPanel::holdSize(window, size);
            window->resize(size);
        });
    }
    // A fresh view: the earlier one's statuses and marks go with it.
    ui::ViewHost* host = one.host;
    // Dropped before the new one is made, so a report during its construction can't draw the old
    // statuses.
    one.content.reset();
    one.content = std::make_unique<Accesses>(std::move(appName), std::move(desktop), std::move(restart), [host] {
        // The constructor's first refresh() can report before make_unique returns, while content
        // is still null. Nothing is drawn then; the setView() below shows what was read.
        if (shown().content)
            host->setView(shown().content->body());
    });
    host->setView(one.content->body());
    // The content size read next decides both the window's size and its position.
    one.host->flush();
    QQuickWindow* window = one.window.get();
    const QSize size = one.host->contentSize().toSize();
    if (!size.isEmpty()) {
        FloatingPanel::holdSize(window, size);
        window->resize(size);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QScreen* under = QGuiApplication::screenAt(QCursor::pos()))
        screen = under;
    const QRect free = screen->availableGeometry();
    // Uses the size set just above: on a free area of 1920 by 1040 at the origin, whose centre is
    // (959, 519), a window of 400 by 300 goes to (759, 369).
    window->setPosition(free.center() - QPoint(window->width() / 2, window->height() / 2));
    if (windows.beforePanelActivates)
        windows.beforePanelActivates();
    window->show();
    window->raise();
    WindowFocus::activate(window);
}

// Null until a show() has got past its checks; the same holds for host().
QQuickWindow* window()
{
    return shown().window.get();
}

ui::ViewHost* host()
{
    return shown().host;
}

void relaunch(const std::function<void()>& quit)
{
    // The new process starts before this one quits and gets its pid to wait for. If the start
    // fails, the program simply keeps running.
    const QStringList arguments = Relaunch::arguments(QCoreApplication::applicationPid());
    QProcess starter;
    starter.setProgram(QCoreApplication::applicationFilePath());
    starter.setArguments(arguments);
    qint64 pid = 0;
    if (!starter.startDetached(&pid)) {
        qWarning("Merrowby: couldn't relaunch: %s", qPrintable(starter.errorString()));
        return;
    }
    // The quit runs on a turn of its own: the button that asked is still being pressed.
    QTimer::singleShot(0, QCoreApplication::instance(), [quit] {
        // `quit` is captured by value, since the caller's function may be gone by the time this
        // turn runs.
        if (quit)
            quit();
        else
            QCoreApplication::quit();
    });
}

void waitForPreviousInstance(const QStringList& arguments)
{
    // Signal 0 sends nothing and only tests whether the pid can be signalled. usleep() takes
    // microseconds, hence the factor, and blocks the calling thread between tests.
    Relaunch::waitFor(
        arguments, [](std::int32_t pid) { return ::kill(pid_t(pid), 0) == 0; },
        [] { ::usleep(Relaunch::sleepMs * 1000); });
}

} // namespace SystemAccessWindow
} // namespace merrowby
