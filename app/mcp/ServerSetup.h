#pragma once

// What a session's MCP server object is made of: the name, version and instructions it announces
// in its answer to "initialize", and the two request handlers it carries (tool list, tool call).
// The program's tools fill it (MCPTools::makeServer); the MCP layer in this folder serves it.

#include "core/async/Cancellation.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

namespace MCP {

// The answer to a tools/call request: exactly one text content item and the error flag.
struct ToolResult {
    QString text;
    bool isError = false;
};

struct ServerSetup {
    QString name;
    QString version;
    QString instructions;
    // The tool definitions of tools/list, in order (objects with name, description, inputSchema…).
    std::function<JSONArray()> listTools;
    // A tools/call request: the tool name and its arguments (absent when the request had none).
    // Never throws; the token is cancelled when the client cancels the call or the session ends.
    std::function<QCoro::Task<ToolResult>(QString name, std::optional<JSONValue> arguments, CancelToken cancel)>
        callTool;
};

} // namespace MCP
} // namespace merrowby
