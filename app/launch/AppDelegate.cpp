#include "app/launch/AppDelegate.h"

#include "app/agent/MCPTools.h"
#include "app/server/Logging.h"
#include "app/server/MCPServer.h"
#include "app/watch/DesktopWatches.h"
#include "app/windows/QuestionPanel.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/process/Sandbox.h"

#include <QDir>
#include <QGuiApplication>
#include <QSettings>
#include <QtGlobal>

namespace merrowby {

AppDelegate::AppDelegate(StoreFiles store) : m_store(std::move(store)) {}

AppDelegate::~AppDelegate() = default;

StoreFiles AppDelegate::defaultStore()
{
    return StoreFiles(StoreFiles::defaultRoot(), Integrity::keyring());
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The validator and the surfaces ask the platform layer about Sync to My Devices; the
    // messaging rules answer from here on.
    DeviceSyncRules::install();
    // The tools reach the store through this until the library of installed apps exists.
    MCPTools::setStoreRoot(m_store.root);
    // With a screen, agents' questions open the question panel; without one show_ui says so.
    if (qGuiApp)
        MCPTools::setQuestionAsker(&QuestionPanel::ask);
    startSandboxChoice();
    // Nothing is observed until a source subscribes; this only says how this desktop observes.
    DesktopWatches::install();
    startMCPServer();
}

void AppDelegate::startSandboxChoice()
{
    const QString denied = m_store.root;
    const std::optional<SandboxBackend> prefer = SandboxBackends::fromRawValue(
        QSettings(QStringLiteral("Merrowby"), QStringLiteral("Merrowby")).value(QStringLiteral("sandbox")).toString());
    // Linux has no launcher programs: the choice is bubblewrap or nothing.
    m_sandbox = std::make_shared<SandboxChoice>([denied, prefer]() -> QCoro::Task<SandboxBackend> {
        co_return co_await Sandbox::selfTest(denied, std::nullopt, prefer, QDir::homePath());
    });
}

void AppDelegate::startMCPServer()
{
    m_mcp = std::make_shared<MCPServer>(m_store.config(), &MCPTools::makeServer);
    // Both go to standard error (or the log file of a copy the bridge started): where it listens
    // is what a person starting the program from a terminal looks for first.
    if (const Result<> started = m_mcp->start(); !started)
        qCWarning(lcMCP, "Merrowby MCP: couldn't start: %s", qUtf8Printable(started.error()));
    else
        qCInfo(lcMCP, "Merrowby MCP: agents reach Merrowby at http://127.0.0.1:%u/mcp", unsigned(m_mcp->port()));
}
} // namespace merrowby
