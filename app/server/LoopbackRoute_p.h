#pragma once

// The route of the main loopback endpoint: "/mcp" to the MCP sessions, "GET /proof" to the
// loopback proof, "/inbox/<app>/<inbox>" to the inbox endpoint, every other path 404.

#include "app/mcp/HTTP.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

struct LoopbackRoutes {
    // Every "/mcp" request, whatever its method.
    std::function<QCoro::Task<MCP::HTTPResponse>(MCP::HTTPRequest request)> mcp;
    // The proof for a nonce; none when the nonce is malformed.
    std::function<std::optional<QString>(const QString& nonce)> proof;
    // "/inbox/<app>/<inbox>", whatever its method.
    std::function<QCoro::Task<MCP::HTTPResponse>(QString app, QString inbox, MCP::HTTPRequest request)> inbox;
};

QCoro::Task<MCP::HTTPResponse> routeLoopbackRequest(QString path, MCP::HTTPRequest request, LoopbackRoutes routes);

// 404 "Not Found" as every unknown path gets it.
MCP::HTTPResponse notFoundResponse();
} // namespace merrowby
