// The welcome window as the launch hands it the program: the install flow an agent's create_app
// takes (so every starter passes the approval sheet), the installs under way, the card source
// list's starter files, the relay's sign-in, the Settings window and the status menu.

#include "app/agent/InstallFlow.h"
#include "app/cardsources/CardSourceList.h"
#include "app/launch/AppDelegate.h"
#include "app/mcp/ClientName.h"
#include "app/relay/RelayClient.h"
#include "app/windows/SettingsPanes.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WelcomeWindow.h"
#include "core/shell/DevPaths.h"

#include <QGuiApplication>

namespace merrowby {

WelcomeWindow::Services AppDelegate::welcomeServices()
{
    WelcomeWindow::Services services;
    services.settingsPath = m_settingsPath;
    services.builtInFolder = DevPaths::examplesFolder();
    services.sandboxed = WelcomeWindow::Services::sandboxRun();
    services.cardSources = m_cardSources ? m_cardSources : &CardSourceList::shared();
    // The one install flow, as create_app runs it but never replacing an app: the sheet asks on
    // behalf of the starter's source, and the add waits for the answer.
    services.install = [this](JSONValue arguments, WelcomeModel::Requester requester) -> QCoro::Task<JSONValue> {
        auto client = std::make_shared<ClientName>(ClientName::Fixed{requester.id, requester.display});
        const MCPTools::ToolAnswer answer =
            co_await MCPTools::installApp(m_program, std::move(arguments), std::move(client), false, std::nullopt, {});
        co_return answer.result;
    };
    services.installing = [this](const QString& id) { return m_program.approvals.contains(id); };
    services.bridge = SettingsWindow::bridgePath({});
    RelayClient* relay = m_relay.get();
    services.relayConnected = [relay] { return relay->isConnected(); };
    services.signIn = [relay] { relay->connect(); };
    services.watchRelay = [relay](QObject* context, std::function<void()> changed) {
        QObject::connect(relay, &RelayClient::connectedChanged, context, std::move(changed));
    };
    services.openSettings = [this] { openSettings(SettingsWindow::Tab::General); };
    services.showInMenu = [this](const QString& id) {
        if (m_shell.openStatusMenu)
            m_shell.openStatusMenu(id);
    };
    return services;
}

void AppDelegate::showWelcome()
{
    if (m_library)
        merrowby::showWelcome(*m_library, m_windows, welcomeServices());
}

void AppDelegate::greet(bool asked)
{
    if (asked) {
        showWelcome();
        return;
    }
    if (m_library && hasDisplay() && !WelcomeWindow::Services::sandboxRun())
        showWelcomeIfNeeded(*m_library, m_windows, welcomeServices());
}

} // namespace merrowby
