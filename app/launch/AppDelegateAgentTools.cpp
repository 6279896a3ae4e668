// What the agent tools and the install flow ask of the desktop: the store root of their records,
// the accesses this desktop gates and, with a display, the question panel, the approval sheet,
// the setup and ready panels, and the installs of the card sources' cards.

#include "app/agent/BundleInstall.h"
#include "app/cardsources/CardSourceList.h"
#include "app/launch/AppDelegate.h"
#include "app/windows/ApprovalSheet.h"
#include "app/windows/DeviceOffers.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/ReadyPanel.h"
#include "app/windows/SetupPanel.h"
#include "app/windows/SystemAccessWindow.h"
#include "core/shell/DockSettings.h"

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

void AppDelegate::equipAgentTools()
{
    // The tools reach the store through this until they ask the library.
    m_program.storeRoot = m_store.root;
    // The accesses this desktop gates are read where the System Access window reads them.
    const QString settingsPath = m_settingsPath;
    m_program.install.missingAccess = [settingsPath](std::vector<SystemAccess> needed) {
        return SystemAccessWindow::missing(
            SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), settingsPath),
            std::move(needed));
    };
    // With a screen, agents' questions open the question panel; without one show_ui says so.
    if (!drawsWindows())
        return;
    m_program.install.askForMissing = [this, settingsPath](std::vector<SystemAccess> missing, JSONValue document) {
        (void)SystemAccessWindow::askForMissing(
            SystemAccessWindow::linuxDesktop(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), settingsPath),
            std::move(missing), std::move(document),
            [this](std::optional<QString> appName) { showSystemAccess(std::move(appName)); });
    };
    m_program.askQuestion = [this](JSONValue request, QString askedBy) {
        return QuestionPanel::ask(std::move(request), std::move(askedBy), m_windows.appearance);
    };
    Library* library = m_library.get();
    if (!m_shell.showSetup)
        m_shell.showSetup = [this, library](RunningApp& app, bool activate) {
            SetupPanel::show(app, *library, m_windows, activate);
        };
    // Installs that need the user's approval ask on the sheet; after one, a setup sheet opens for
    // what the app still misses, as the key window but without closing the popovers.
    const QString events = m_store.eventsFolder();
    m_program.install.askApproval = [this, events](ApprovalRequest request) {
        return askOnSheet(events, m_windows.appearance, std::move(request));
    };
    // The reviews of changed apps and the grant of missing permissions ask on the same sheet.
    m_library->services().askApproval = m_program.install.askApproval;
    m_program.install.showSetup = [this](RunningApp& app) {
        if (m_shell.showSetup)
            m_shell.showSetup(app, false);
    };
    // A bundle install's own questions and reports, and whether a setup sheet is up.
    m_program.install.alert = [this](InstallServices::Alert alert) {
        return askInstallAlert(m_windows.appearance, std::move(alert), [this] {
            if (m_windows.beforePanelActivates)
                m_windows.beforePanelActivates();
        });
    };
    m_program.install.setupOpen = [](const QString& id) { return SetupPanel::open().contains(id); };
    // Cards of the user's card sources install through the same flow, and report in its alert.
    CardSourceList::Installer cardInstalls;
    cardInstalls.installFromFile = [this](QString path, QString name) {
        return merrowby::installFromFile(m_program, std::move(path), std::move(name));
    };
    cardInstalls.installContents = [this](Bundles::Contents contents, QString label) {
        return installCardContents(m_program, std::move(contents), std::move(label));
    };
    cardInstalls.alert = [this](QString title, QString text) {
        return BundleInstall::reportProblem(m_program, std::move(title), std::move(text));
    };
    CardSourceList::shared().setInstaller(std::move(cardInstalls));
    m_program.install.showReady = [this, library](RunningApp& app, QString source, bool asksOtherDevices) {
        ReadyPanel::Actions actions;
        actions.asksOtherDevices = asksOtherDevices;
        actions.relay = offersRelay();
        actions.openPopOut = [this](RunningApp& shown) { openPopOut(shown, true); };
        actions.showSetup = [this](RunningApp& shown) {
            if (m_shell.showSetup)
                m_shell.showSetup(shown, true);
        };
        actions.openStatusMenu = [this](const QString& id) {
            if (m_shell.openStatusMenu)
                m_shell.openStatusMenu(id);
        };
        actions.dock = &DockSettings::shared();
        ReadyPanel::show(app, *library, m_windows, std::move(source), std::move(actions));
    };
}

} // namespace merrowby
