#include "app/launch/AgentToolsDesktop.h"

#include "app/agent/BundleInstall.h"
#include "app/cardsources/CardSourceList.h"
#include "app/launch/LaunchDirectory_p.h"
#include "app/launch/LaunchDisplay_p.h"
#include "app/launch/PopOutWindows.h"
#include "app/launch/ProgramWindows.h"
#include "app/launch/ShellOperations.h"
#include "app/library/Library.h"
#include "app/program/Program.h"
#include "app/windows/ApprovalSheet.h"
#include "app/windows/DeviceOffers.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/ReadyPanel.h"
#include "app/windows/SetupPanel.h"
#include "app/windows/SystemAccessWindow.h"
#include "app/windows/WindowContext.h"
#include "core/shell/DockSettings.h"
#include "core/store/StoreFiles.h"

#include <QDBusConnection>

#include <memory>
#include <utility>

namespace merrowby {

namespace {

// The install flow's approval sheet: a new sheet for the request, answered once.
QCoro::Task<bool> askOnSheet(QString eventsFolder, Appearance* appearance, ApprovalRequest request)
{
    auto allowed = std::make_shared<bool>(false);
    const Wakeup answered;
    PendingApproval pending;
    pending.request = std::move(request);
    pending.completion = [allowed, answered](bool yes) {
        *allowed = yes;
        answered.fire();
    };
    ApprovalSheet::Options options;
    options.eventsFolder = eventsFolder;
    options.appearance = appearance;
    ApprovalSheet::ask(std::move(pending), options);
    co_await answered;
    co_return *allowed;
}

// A bundle install's question or report in the question panel, answered by the button's index.
// It takes the focus, counted first as the program's own activation.
QCoro::Task<InstallServices::AlertAnswer> askInstallAlert(Appearance* appearance, InstallServices::Alert alert,
                                                          std::function<void()> activating)
{
    const JSONValue answer =
        co_await QuestionPanel::ask(QuestionPanel::choice(alert.title, alert.text, alert.buttons, alert.field),
                                    QStringLiteral("Merrowby"), appearance, {}, std::move(activating));
    InstallServices::AlertAnswer out;
    bool isIndex = false;
    const int index = answer["button"].plainText().toInt(&isIndex);
    if (isIndex && index >= 0 && index < alert.buttons.size())
        out.button = index;
    out.typed = answer["values"][QuestionPanel::typedValue].plainText();
    co_return out;
}

// A card source's card in the bundle install flow, which tells the user how it went.
QCoro::Task<void> installCardContents(Program& program, Bundles::Contents contents, QString label)
{
    (void)co_await installContents(program, std::move(contents), std::move(label));
}
} // namespace

AgentToolsDesktop::AgentToolsDesktop(Parts parts) : m_parts(std::move(parts)) {}

void AgentToolsDesktop::equip()
{
    Program& program = m_parts.program;
    // The tools reach the store through this until they ask the library.
    program.storeRoot = m_parts.store.root;
    // The accesses this desktop gates are read where the System Access window reads them.
    const QString settingsPath = m_parts.settingsPath;
    program.install.missingAccess = [settingsPath](std::vector<SystemAccess> needed) {
        return SystemAccessWindow::missing(
            SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), settingsPath),
            std::move(needed));
    };
    // With a screen, agents' questions open the question panel; without one show_ui says so.
    if (!LaunchDisplay::drawsWindows())
        return;
    ProgramWindows& programWindows = m_parts.programWindows;
    program.install.askForMissing = [&programWindows, settingsPath](std::vector<SystemAccess> missing,
                                                                    JSONValue document) {
        (void)SystemAccessWindow::askForMissing(
            SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), settingsPath),
            std::move(missing), std::move(document),
            [&programWindows](std::optional<QString> appName) { programWindows.showSystemAccess(std::move(appName)); });
    };
    WindowContext& windows = m_parts.windows;
    program.askQuestion = [&windows](JSONValue request, QString askedBy) {
        return QuestionPanel::ask(std::move(request), std::move(askedBy), windows.appearance);
    };
    Library& library = m_parts.library;
    ShellOperations& shell = m_parts.shell;
    if (!shell.showSetup)
        shell.showSetup = [&library, &windows](RunningApp& app, bool activate) {
            SetupPanel::show(app, library, windows, activate);
        };
    // Installs that need the user's approval ask on the sheet; after one, a setup sheet opens for
    // what the app still misses, as the key window but without closing the popovers.
    const QString events = m_parts.store.eventsFolder();
    program.install.askApproval = [&windows, events](ApprovalRequest request) {
        return askOnSheet(events, windows.appearance, std::move(request));
    };
    // The reviews of changed apps and the grant of missing permissions ask on the same sheet.
    library.services().askApproval = program.install.askApproval;
    program.install.showSetup = [&shell](RunningApp& app) {
        if (shell.showSetup)
            shell.showSetup(app, false);
    };
    // A bundle install's own questions and reports, and whether a setup sheet is up.
    program.install.alert = [&windows](InstallServices::Alert alert) {
        return askInstallAlert(windows.appearance, std::move(alert), [&windows] {
            if (windows.beforePanelActivates)
                windows.beforePanelActivates();
        });
    };
    program.install.setupOpen = [](const QString& id) { return SetupPanel::open().contains(id); };
    // Cards of the user's card sources install through the same flow, and report in its alert.
    CardSourceList::Installer cardInstalls;
    cardInstalls.installFromFile = [&program](QString path, QString name) {
        return merrowby::installFromFile(program, std::move(path), std::move(name));
    };
    cardInstalls.installContents = [&program](Bundles::Contents contents, QString label) {
        return installCardContents(program, std::move(contents), std::move(label));
    };
    cardInstalls.alert = [&program](QString title, QString text) {
        return BundleInstall::reportProblem(program, std::move(title), std::move(text));
    };
    CardSourceList::shared().setInstaller(std::move(cardInstalls));
    RelayClient& relay = m_parts.relay;
    PopOutWindows& popOuts = m_parts.popOuts;
    program.install.showReady = [&library, &windows, &relay, &shell, &popOuts](RunningApp& app, QString source,
                                                                               bool asksOtherDevices) {
        ReadyPanel::Actions actions;
        actions.asksOtherDevices = asksOtherDevices;
        actions.relay = offersRelay(relay);
        actions.openPopOut = [&popOuts](RunningApp& shown) { popOuts.open(shown, true); };
        actions.showSetup = [&shell](RunningApp& shown) {
            if (shell.showSetup)
                shell.showSetup(shown, true);
        };
        actions.openStatusMenu = [&shell](const QString& id) {
            if (shell.openStatusMenu)
                shell.openStatusMenu(id);
        };
        actions.dock = &DockSettings::shared();
        ReadyPanel::show(app, library, windows, std::move(source), std::move(actions));
    };
}

} // namespace merrowby
