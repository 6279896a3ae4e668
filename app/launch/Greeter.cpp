/*
 * Fills in the callbacks the welcome window works through and decides at launch whether that
 * window appears. Both show() and greet() build a new set with services(), so a card source list
 * set before a showing is the one used. The callbacks capture the program's objects, not the
 * Greeter, so those objects must outlive the callbacks.
 */
#include "app/launch/Greeter.h"

#include "app/agent/InstallFlow.h"
#include "app/cardsources/CardSourceList.h"
#include "app/launch/LaunchDisplay_p.h"
#include "app/launch/ProgramWindows.h"
#include "app/launch/ShellOperations.h"
#include "app/mcp/ClientName.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "app/windows/SettingsPanes.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WelcomeWindow.h"
#include "core/shell/DevPaths.h"

#include <utility>

namespace merrowby {

Greeter::Greeter(Parts parts) : m_parts(std::move(parts)) {}

WelcomeWindow::Services Greeter::services()
{
    WelcomeWindow::Services services;
    services.settingsPath = m_parts.settingsPath;
    services.builtInFolder = DevPaths::examplesFolder();
    services.sandboxed = WelcomeWindow::Services::sandboxRun();
    services.cardSources = m_cardSources ? m_cardSources : &CardSourceList::shared();
    // The one install flow, as create_app runs it but never replacing an app: the sheet asks on
    // behalf of the starter's source, and the add waits for the answer.
    Program& program = m_parts.program;
    // The coroutine reads the captured program before it suspends; afterwards it needs just the
    // answer, held in its own frame.
    services.install = [&program](JSONValue arguments, WelcomeModel::Requester requester) -> QCoro::Task<JSONValue> {
        auto client = std::make_shared<ClientName>(ClientName::Fixed{requester.id, requester.display});
        const MCPTools::ToolAnswer answer =
            co_await MCPTools::installApp(program, std::move(arguments), std::move(client), false, std::nullopt, {});
        co_return answer.result;
    };
    services.installing = [&program](const QString& id) { return program.approvals.contains(id); };
    services.bridge = SettingsWindow::bridgePath({});
    RelayClient* relay = &m_parts.relay;
    services.relayConnected = [relay] { return relay->isConnected(); };
    services.signIn = [relay] { relay->connect(); };
    // The connection ends when context or the relay is destroyed, so changed isn't called for an
    // owner that has gone.
    services.watchRelay = [relay](QObject* context, std::function<void()> changed) {
        QObject::connect(relay, &RelayClient::connectedChanged, context, std::move(changed));
    };
    ProgramWindows& windows = m_parts.programWindows;
    services.openSettings = [&windows] { windows.openSettings(SettingsWindow::Tab::General); };
    ShellOperations& shell = m_parts.shell;
    // The shell is held by reference and its member tested at the press, so a status menu set
    // after this point still opens; an unset one does nothing.
    services.showInMenu = [&shell](const QString& id) {
        if (shell.openStatusMenu)
            shell.openStatusMenu(id);
    };
    return services;
}

void Greeter::show()
{
    merrowby::showWelcome(m_parts.library, m_parts.windows, services());
}

void Greeter::greet(bool asked)
{
    // An explicit request skips the display and sandbox tests below. Unasked on the "offscreen"
    // platform, hasDisplay() is false and services() isn't even called.
    if (asked) {
        show();
        return;
    }
    if (LaunchDisplay::hasDisplay() && !WelcomeWindow::Services::sandboxRun())
        showWelcomeIfNeeded(m_parts.library, m_parts.windows, services());
}

} // namespace merrowby
