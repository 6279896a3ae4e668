#include "app/launch/AppDelegate.h"

#include "app/agent/MCPTools.h"
#include "app/server/Logging.h"
#include "app/server/MCPServer.h"
#include "core/network/Secrets.h"

#include <QtGlobal>

namespace merrowby {

AppDelegate::AppDelegate(StoreFiles store) : m_store(std::move(store)) {}

AppDelegate::~AppDelegate() = default;

StoreFiles AppDelegate::defaultStore()
{
    const auto read = [](const QString& service, const QString& account) {
        const Secrets::KeychainValue item = Secrets::keychainRead(service, account);
        switch (item.kind) {
        case Secrets::KeychainValue::Kind::text:
            return Integrity::Lookup::found(item.text.toUtf8());
        case Secrets::KeychainValue::Kind::missing:
            return Integrity::Lookup::missing();
        case Secrets::KeychainValue::Kind::unreadable:
            break;
        }
        return Integrity::Lookup::unavailable();
    };
    const auto write = [](const QString& service, const QString& account, const QString& value, const QString& label) {
        try {
            Secrets::keychainWrite(service, account, value, label);
            return true;
        } catch (const ConnectionFailure&) {
            return false;
        }
    };
    return StoreFiles(StoreFiles::defaultRoot(), Integrity::keychain(read, write));
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The tools reach the store through this until the library of installed apps exists.
    MCPTools::setStoreRoot(m_store.root);
    startMCPServer();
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
