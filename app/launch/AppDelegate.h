#pragma once

// The program's spine: it owns what the launch brings up and runs the launch steps in their
// fixed order. The steps whose subsystems exist so far are the store, the loopback
// configuration in it and the agent endpoint; the program then serves agents for as long as
// it runs, with or without a display.

#include "core/store/StoreFiles.h"

#include <memory>

namespace merrowby {

class MCPServer;
class SandboxChoice;

class AppDelegate {
public:
    // Nothing runs before applicationDidFinishLaunching.
    explicit AppDelegate(StoreFiles store);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The store of the running program: $XDG_DATA_HOME/Merrowby, its protected files checked
    // with the integrity key kept in the user's keyring.
    static StoreFiles defaultStore();

    // The launch sequence; run once, on the thread of the event loop.
    void applicationDidFinishLaunching();

    // Reads "config.json" (made with a new token when missing), makes the agent endpoint from
    // it and starts listening. A failure to listen is logged as "Merrowby MCP: couldn't
    // start: " and the reason; the program runs on without the endpoint and `mcp` stays set.
    void startMCPServer();

    // Starts the one decision of the sandbox backend: the self-test with the store as the folder
    // a confined run must not read, and the user default "sandbox" as the preference.
    void startSandboxChoice();

    const StoreFiles& store() const { return m_store; }
    // What every app's sandboxed runs wait for; none before the launch.
    const std::shared_ptr<SandboxChoice>& sandbox() const { return m_sandbox; }
    // The agent endpoint; none before the launch.
    const std::shared_ptr<MCPServer>& mcp() const { return m_mcp; }

private:
    StoreFiles m_store;
    std::shared_ptr<MCPServer> m_mcp;
    std::shared_ptr<SandboxChoice> m_sandbox;
};
} // namespace merrowby
