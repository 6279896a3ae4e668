/*
 * Opens the program's windows and wires each to the rest of the program through callbacks. Every
 * open method gathers the services its window needs from m_parts and m_hooks, fills a struct of
 * functions and hands it over, so the windows call back into the pop-outs, the shell, the relay
 * and the install flow without knowing this class. The callbacks hold references or this object's
 * address, so the parts and this object must outlive the windows that use them. System access,
 * settings and the preview do nothing without a display.
 */
#include "app/launch/ProgramWindows.h"

#include "app/agent/BundleInstall.h"
#include "app/agent/DirectoryCards.h"
#include "app/cardsources/CardSourceList.h"
#include "app/cardsources/GalleryCatalog.h"
#include "app/files/FileChooser.h"
#include "app/launch/LaunchDisplay_p.h"
#include "app/launch/PopOutWindows.h"
#include "app/launch/ShellOperations.h"
#include "app/library/CardDesktopApps.h"
#include "app/library/Library.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "app/shortcuts/GlobalKeys.h"
#include "app/system/DesktopAppList.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/DockPanel.h"
#include "app/windows/PreviewWindow.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/RelaySettingsPanes.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/SystemAccessWindow.h"
#include "app/windows/WindowContext.h"
#include "core/shell/DockSettings.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>

#include <utility>

namespace merrowby {

ProgramWindows::ProgramWindows(Parts parts, Hooks hooks) : m_parts(std::move(parts)), m_hooks(std::move(hooks)) {}

ProgramWindows::~ProgramWindows() = default;

void ProgramWindows::showSystemAccess(std::optional<QString> appName)
{
    if (!LaunchDisplay::hasDisplay())
        return;
    // Copied, so the relaunch callback carries the function itself and does not reach back into
    // this object.
    const std::function<void()> quit = m_hooks.quit;
    SystemAccessWindow::show(std::move(appName), m_parts.windows,
                             SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(),
                                                              QDBusConnection::sessionBus(), m_parts.settingsPath),
                             [quit] { SystemAccessWindow::relaunch(quit); });
}

// The Services struct is built anew at each call. Its functions run later, when a pane asks, so
// they capture the relay and copies of the path and the quit hook, not the locals themselves.
void ProgramWindows::openSettings(SettingsWindow::Tab tab)
{
    if (!LaunchDisplay::hasDisplay())
        return;
    SettingsWindow::Services services;
    RelayClient* relay = &m_parts.relay;
    services.relaySections = [relay](SettingsWindow::PaneContext& context) {
        return settingsSections(*relay, context);
    };
    services.shortcuts = &GlobalKeys::shared();
    const QString settingsPath = m_parts.settingsPath;
    services.systemAccess = [settingsPath] {
        return SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                                settingsPath);
    };
    const std::function<void()> quit = m_hooks.quit;
    services.restart = [quit] { SystemAccessWindow::relaunch(quit); };
    // A QPointer turns null when the client is destroyed; from then on the two functions below
    // answer nothing or connect nothing.
    const QPointer<RelayClient> plans(relay);
    // No line is given while the client has no plan, and the pane must accept an empty answer.
    services.keptLine = [plans]() -> std::optional<QString> {
        return plans && plans->plan() ? plans->plan()->keptLine() : std::nullopt;
    };
    // The caller's context object owns the connection's lifetime: once it is destroyed, changed is
    // no longer called.
    services.onPlanChanged = [plans](QObject* context, std::function<void()> changed) {
        if (plans)
            QObject::connect(plans.data(), &RelayClient::planChanged, context, std::move(changed));
    };
    services.showWelcome = m_hooks.showWelcome;
    // Qualified because the plain name would find this class's own openSettings() and not the free
    // function.
    merrowby::openSettings(m_parts.library, tab, m_parts.windows, services);
}

// Fills the window's whole set of actions on every call, also when the window may already exist.
// Only the running-applications connection is made once, guarded by m_appsFollowRunning. With
// atDock the window is also told where the visible Dock panel lies.
void ProgramWindows::showApps(bool atDock)
{
    // The pixels a desktop application's tile icon is drawn from.
    constexpr int iconPixels = 128;
    WindowContext& windows = m_parts.windows;
    ShellOperations& shell = m_parts.shell;
    PopOutWindows& popOuts = m_parts.popOuts;
    Program& program = m_parts.program;
    AppsWindow::Actions actions;
    actions.openPopOut = [&popOuts](RunningApp& app) { popOuts.open(app, true); };
    // The hook is looked up when the action runs, so one set after the window opened still works
    // and an unset one makes the action do nothing.
    actions.showSetup = [&shell](RunningApp& app) {
        if (shell.showSetup)
            shell.showSetup(app, true);
    };
    actions.desktopApps = [] { return DesktopAppList::shared().installed(); };
    actions.launchDesktop = [&windows](const DesktopApps::App& app) {
        // The Apps window lists only entries of the application folders, which start without a
        // question; a failure is told in a notice that takes the keyboard.
        (void)DesktopAppList::shared().launch(
            app.path, [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; },
            [&windows](QString message, QString detail) {
                (void)QuestionPanel::ask(QuestionPanel::notice(message, detail), QStringLiteral("Merrowby"),
                                         windows.appearance, {}, windows.beforePanelActivates);
            });
    };
    actions.desktopIcon = [](const DesktopApps::App& app) -> std::shared_ptr<const RemoteImages::Picture> {
        // Drawn once per entry for the run, as the list keeps its icons.
        static QHash<QString, std::shared_ptr<const RemoteImages::Picture>> pictures;
        // A null picture is stored as well, so an entry without an icon is not drawn again at each
        // request. The key is the path alone: an icon that changes under the same path shows only
        // after a restart.
        if (const auto found = pictures.constFind(app.path); found != pictures.constEnd())
            return *found;
        const QImage image = DesktopAppList::shared().icon(app).pixmap(iconPixels).toImage();
        auto picture = image.isNull() ? nullptr : std::make_shared<const RemoteImages::Picture>(image);
        pictures.insert(app.path, picture);
        return picture;
    };
    // Nobody waits for the install task; it goes on by itself after the action returns and reads
    // m_parts when the user has chosen.
    actions.installFromFolder = [this] { (void)installFromChosenFile(); };
    // The cards on the user's other devices, while signed in to the site.
    RelayClient& relay = m_parts.relay;
    actions.signedIn = [&relay] { return relay.isConnected(); };
    // The shared pointer is copied into the action, which keeps the Directory services alive as
    // long as the action exists.
    actions.fromOtherDevices = [&program, directory = m_parts.directory] {
        (void)DirectoryCards::addFromOtherDevices(program, directory);
    };
    // Removing apps: each archived app's pop-out goes with it; failures in one warning.
    actions.forgetPopOut = [&popOuts](const QString& id) { popOuts.forget(id); };
    // The alert is read when a warning comes; with none set the warning is dropped. Its answer is
    // not used, as there is just the OK button.
    actions.warn = [&program](const QString& title, const QString& text) {
        if (program.install.alert)
            (void)program.install.alert({title, text, {QStringLiteral("OK")}, false, std::nullopt});
    };
    actions.openSettings = [this] { openSettings(SettingsWindow::Tab::Apps); };
    actions.cardLaunchers = &CardDesktopApps::shared();
    actions.dock = &DockSettings::shared();
    actions.showWidget = [&shell](const QString& id) {
        if (shell.openStatusMenu)
            shell.openStatusMenu(id);
    };
    actions.showItem = [](const QString& path) { DesktopOpener::showItem(path); };
    actions.desktopAppRunning = [](const QString& path) { return DesktopAppList::shared().isRunning(path); };
    // Without atDock the pointer is null and the dock is not looked up. A dock that was never made
    // or is not visible leaves besideDock unset, so the window is not placed beside something the
    // user can't see.
    if (DockPanel* dock = atDock ? DockPanel::made() : nullptr; dock && dock->isVisible())
        actions.besideDock = dock->window()->geometry();
    actions.catalog = &GalleryCatalog::shared();
    actions.cardSources = &CardSourceList::shared();
    actions.chooseFolder = [](FileChooser::Request request) { return FileChooser::choose(std::move(request)); };
    // Taken as it stands now, unlike warn above, which reads the alert at each call.
    actions.ask = program.install.alert;
    // A desktop application's menu says "Bring Forward" while it has a window.
    if (!m_appsFollowRunning) {
        // This method runs at every opening; without the flag each one would add a connection, and
        // after five openings one change would refresh the window five times.
        m_appsFollowRunning = true;
        DesktopAppList* list = &DesktopAppList::shared();
        // Captures no window: the connection lasts as long as the list, while the Apps window may
        // come and go, so it is asked for at each change.
        QObject::connect(list, &DesktopAppList::runningChanged, list, [] {
            if (AppsWindow* window = AppsWindow::made())
                window->refresh();
        });
    }
    AppsWindow::show(m_parts.library, windows, std::move(actions));
}

// With activate false the Dashboard opens without being asked to take the keyboard, as at launch;
// the shortcut passes true.
void ProgramWindows::openDashboard(bool activate)
{
    DashboardWindow::Hooks hooks;
    hooks.settingsPath = m_parts.settingsPath;
    PopOutWindows& popOuts = m_parts.popOuts;
    hooks.openPopOut = [&popOuts](RunningApp& app) { popOuts.open(app, true); };
    hooks.showApps = [this] { showApps(); };
    // The Dock panel makes way while the Dashboard shows.
    hooks.hideDock = [] { DockPanel::hideForDashboard(); };
    // The counterpart of hideDock; the two must stay paired, or the Dock panel would remain hidden
    // once the Dashboard has closed.
    hooks.showDock = [] { DockPanel::showAfterDashboard(); };
    DashboardWindow::open(m_parts.library, m_parts.windows, std::move(hooks), activate);
}

// Closes the Dashboard only when the user is working in it: visible, the active window, and the
// program in front. If it is open behind another program's window, the press brings it forward
// instead, and if it was never made, the press makes it.
void ProgramWindows::toggleDashboard()
{
    const DashboardWindow* dashboard = DashboardWindow::made();
    const QQuickWindow* window = dashboard ? dashboard->window() : nullptr;
    if (window && window->isVisible() && window->isActive()
        && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        DashboardWindow::close();
        return;
    }
    openDashboard(true);
}

void ProgramWindows::reopenDashboard()
{
    // The display is checked first, so the stored setting is not read where no window could open.
    if (LaunchDisplay::hasDisplay() && DashboardWindow::reopensAtLaunch(m_parts.settingsPath))
        openDashboard(false);
}

void ProgramWindows::showPreview()
{
    if (!LaunchDisplay::drawsWindows())
        return;
    // Made at the first request and kept, so later calls show the same window again.
    if (!m_preview)
        m_preview = std::make_unique<PreviewWindow>(m_parts.library, m_parts.windows, m_parts.settingsPath);
    m_preview->show();
}

QCoro::Task<void> ProgramWindows::installFromChosenFile()
{
    // The portal's chooser picks files or folders, never both: an app folder is chosen by its
    // app.json. Without a portal, Qt's own dialog asks.
    FileChooser::Request request;
    request.title = QStringLiteral("Choose an app folder (it has app.json in it) or a .quillet file.");
    request.acceptLabel = QStringLiteral("Install");
    request.globs = {QStringLiteral("*.quillet"), QStringLiteral("*.json")};
    // The coroutine pauses here until the user answers, and this object must still exist when it
    // goes on. No value and an empty list both end it quietly, with nothing installed.
    const std::optional<QStringList> chosen = co_await FileChooser::choose(std::move(request));
    if (!chosen || chosen->isEmpty())
        co_return;
    const QFileInfo file(chosen->first());
    // An app folder is passed on as the folder, anything else as the file: "/apps/timer/app.json"
    // becomes "/apps/timer", while "/apps/timer.json" and "/apps/timer.quillet" stay as they are.
    // The name is compared exactly, so "App.json" counts as a plain file.
    const QString path = file.fileName() == QStringLiteral("app.json") ? file.absolutePath() : file.absoluteFilePath();
    co_await merrowby::installFromFile(m_parts.program, path);
}

} // namespace merrowby
