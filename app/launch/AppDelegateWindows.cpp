// The program's own windows that the menus open: System Access, Settings, the Apps window, the
// Dashboard, and the chooser of a file to install.

#include "app/agent/BundleInstall.h"
#include "app/agent/DirectoryCards.h"
#include "app/cardsources/CardSourceList.h"
#include "app/cardsources/GalleryCatalog.h"
#include "app/files/FileChooser.h"
#include "app/launch/AppDelegate.h"
#include "app/library/CardDesktopApps.h"
#include "app/relay/RelayClient.h"
#include "app/system/DesktopAppList.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/DockPanel.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/RelaySettingsPanes.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/SystemAccessWindow.h"
#include "core/shell/DockSettings.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>

#include <memory>
#include <utility>

namespace merrowby {

void AppDelegate::showSystemAccess(std::optional<QString> appName)
{
    if (!hasDisplay())
        return;
    SystemAccessWindow::show(
        std::move(appName), m_windows,
        SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), m_settingsPath),
        [this] { SystemAccessWindow::relaunch([this] { quit(); }); });
}

void AppDelegate::openSettings(SettingsWindow::Tab tab)
{
    if (!m_library || !hasDisplay())
        return;
    SettingsWindow::Services services;
    RelayClient* relay = m_relay.get();
    services.relaySections = [relay](SettingsWindow::PaneContext& context) {
        return settingsSections(*relay, context);
    };
    services.shortcuts = &shortcutKeys();
    const QString settingsPath = m_settingsPath;
    services.systemAccess = [settingsPath] {
        return SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus(),
                                                settingsPath);
    };
    services.restart = [this] { SystemAccessWindow::relaunch([this] { quit(); }); };
    const QPointer<RelayClient> plans(m_relay.get());
    services.keptLine = [plans]() -> std::optional<QString> {
        return plans && plans->plan() ? plans->plan()->keptLine() : std::nullopt;
    };
    services.onPlanChanged = [plans](QObject* context, std::function<void()> changed) {
        if (plans)
            QObject::connect(plans.data(), &RelayClient::planChanged, context, std::move(changed));
    };
    services.showWelcome = [this] { showWelcome(); };
    merrowby::openSettings(*m_library, tab, m_windows, services);
}

void AppDelegate::showApps(bool atDock)
{
    // The pixels a desktop application's tile icon is drawn from.
    constexpr int iconPixels = 128;
    if (!m_library)
        return;
    AppsWindow::Actions actions;
    actions.openPopOut = [this](RunningApp& app) { openPopOut(app, true); };
    actions.showSetup = [this](RunningApp& app) {
        if (m_shell.showSetup)
            m_shell.showSetup(app, true);
    };
    actions.desktopApps = [] { return DesktopAppList::shared().installed(); };
    actions.launchDesktop = [this](const DesktopApps::App& app) {
        // The Apps window lists only entries of the application folders, which start without a
        // question; a failure is told in a notice that takes the keyboard.
        (void)DesktopAppList::shared().launch(
            app.path, [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; },
            [this](QString message, QString detail) {
                (void)QuestionPanel::ask(QuestionPanel::notice(message, detail), QStringLiteral("Merrowby"),
                                         m_windows.appearance, {}, m_windows.beforePanelActivates);
            });
    };
    actions.desktopIcon = [](const DesktopApps::App& app) -> std::shared_ptr<const RemoteImages::Picture> {
        // Drawn once per entry for the run, as the list keeps its icons.
        static QHash<QString, std::shared_ptr<const RemoteImages::Picture>> pictures;
        if (const auto found = pictures.constFind(app.path); found != pictures.constEnd())
            return *found;
        const QImage image = DesktopAppList::shared().icon(app).pixmap(iconPixels).toImage();
        auto picture = image.isNull() ? nullptr : std::make_shared<const RemoteImages::Picture>(image);
        pictures.insert(app.path, picture);
        return picture;
    };
    actions.installFromFolder = [this] { (void)installFromChosenFile(); };
    // The cards on the user's other devices, while signed in to the site.
    actions.signedIn = [this] { return m_relay->isConnected(); };
    actions.fromOtherDevices = [this] { (void)DirectoryCards::addFromOtherDevices(m_program, m_directory); };
    // Removing apps: each archived app's pop-out goes with it; failures in one warning.
    actions.forgetPopOut = [this](const QString& id) { forgetPopOut(id); };
    actions.warn = [this](const QString& title, const QString& text) {
        if (m_program.install.alert)
            (void)m_program.install.alert({title, text, {QStringLiteral("OK")}, false, std::nullopt});
    };
    actions.openSettings = [this] { openSettings(SettingsWindow::Tab::Apps); };
    actions.cardLaunchers = &CardDesktopApps::shared();
    actions.dock = &DockSettings::shared();
    actions.showWidget = [this](const QString& id) {
        if (m_shell.openStatusMenu)
            m_shell.openStatusMenu(id);
    };
    actions.showItem = [](const QString& path) { DesktopOpener::showItem(path); };
    actions.desktopAppRunning = [](const QString& path) { return DesktopAppList::shared().isRunning(path); };
    if (DockPanel* dock = atDock ? DockPanel::made() : nullptr; dock && dock->isVisible())
        actions.besideDock = dock->window()->geometry();
    actions.catalog = &GalleryCatalog::shared();
    actions.cardSources = &CardSourceList::shared();
    actions.chooseFolder = [](FileChooser::Request request) { return FileChooser::choose(std::move(request)); };
    actions.ask = m_program.install.alert;
    // A desktop application's menu says "Bring Forward" while it has a window.
    if (!m_appsFollowRunning) {
        m_appsFollowRunning = true;
        DesktopAppList* list = &DesktopAppList::shared();
        QObject::connect(list, &DesktopAppList::runningChanged, list, [] {
            if (AppsWindow* window = AppsWindow::made())
                window->refresh();
        });
    }
    AppsWindow::show(*m_library, m_windows, std::move(actions));
}

void AppDelegate::openDashboard(bool activate)
{
    if (!m_library)
        return;
    DashboardWindow::Hooks hooks;
    hooks.settingsPath = m_settingsPath;
    hooks.openPopOut = [this](RunningApp& app) { openPopOut(app, true); };
    hooks.showApps = [this] { showApps(); };
    // The Dock panel makes way while the Dashboard shows.
    hooks.hideDock = [] { DockPanel::hideForDashboard(); };
    hooks.showDock = [] { DockPanel::showAfterDashboard(); };
    DashboardWindow::open(*m_library, m_windows, std::move(hooks), activate);
}

QCoro::Task<void> AppDelegate::installFromChosenFile()
{
    // The portal's chooser picks files or folders, never both: an app folder is chosen by its
    // app.json. Without a portal, Qt's own dialog asks.
    FileChooser::Request request;
    request.title = QStringLiteral("Choose an app folder (it has app.json in it) or a .quillet file.");
    request.acceptLabel = QStringLiteral("Install");
    request.globs = {QStringLiteral("*.quillet"), QStringLiteral("*.json")};
    const std::optional<QStringList> chosen = co_await FileChooser::choose(std::move(request));
    if (!chosen || chosen->isEmpty())
        co_return;
    const QFileInfo file(chosen->first());
    const QString path = file.fileName() == QStringLiteral("app.json") ? file.absolutePath() : file.absoluteFilePath();
    co_await merrowby::installFromFile(m_program, path);
}

} // namespace merrowby
