/*
 * Compares a request's path in a fixed order and either awaits a handler from the routes it was
 * given or builds the answer itself. It keeps no state between requests, and whatever no test
 * takes falls through to the shared 404.
 */
#include "app/server/LoopbackRoute_p.h"
#include "core/json/JSONValue.h"
#include "core/messaging/LoopbackProof.h"

namespace merrowby {

MCP::HTTPResponse notFoundResponse()
{
    return MCP::HTTPResponse::makeError(404, MCP::Error::invalidRequest(QStringLiteral("Not Found")));
}

QCoro::Task<MCP::HTTPResponse> routeLoopbackRequest(QString path, MCP::HTTPRequest request, LoopbackRoutes routes)
{
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);

    if (path == QLatin1String("/mcp"))
        co_return co_await routes.mcp(std::move(request));

    // Another method on this path fails the test and, its path having a single piece, ends as 404
    // rather than 405.
    if (path == QLatin1String(LoopbackProof::path) && request.method.toUpper() == QLatin1String("GET")) {
        const QString header = QString::fromLatin1(LoopbackProof::header);
        const std::optional<QString> proof = routes.proof(request.header(header).value_or(QString()));
        if (!proof)
            co_return MCP::HTTPResponse::makeError(
                400, MCP::Error::invalidRequest(QStringLiteral("Bad Request: %1 is 64 hex characters").arg(header)));
        co_return MCP::HTTPResponse::makeData(JSONValue{{QStringLiteral("proof"), *proof}}.encoded(),
                                              {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}});
    }

    // Empty pieces were dropped, so "/inbox//a/b/" also matches, while "/inbox/a" has two pieces
    // and gets 404.
    if (pieces.size() == 3 && pieces[0] == QLatin1String("inbox"))
        co_return co_await routes.inbox(pieces[1], pieces[2], std::move(request));

    co_return notFoundResponse();
}
} // namespace merrowby
