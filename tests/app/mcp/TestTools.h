#pragma once

// The tools of the MCP tests: "echo" answers at once with its arguments ("bad" the same with
// the error flag), "fail" throws, "big" answers with as many letters as its "bytes" say, and
// "wait" answers only when the test lets it go or its call is cancelled.

#include "app/mcp/ServerSetup.h"

#include <QList>

#include <stdexcept>

namespace merrowby {

namespace TestTools {

struct Tools {
    struct Waiting {
        CancelToken cancel;
        Wakeup release;
    };
    QList<Waiting> waiting;
    QList<std::optional<JSONValue>> arguments;

    MCP::ServerSetup setup(const QString& name = QStringLiteral("merrowby"))
    {
        MCP::ServerSetup setup;
        setup.name = name;
        setup.version = QStringLiteral("1.2");
        setup.instructions = QStringLiteral("Read the guide first.");
        setup.listTools = [] {
            return JSONArray{JSONValue{
                {QStringLiteral("name"), QStringLiteral("echo")},
                {QStringLiteral("inputSchema"), JSONValue{{QStringLiteral("type"), QStringLiteral("object")}}}}};
        };
        setup.callTool = [this](QString tool, std::optional<JSONValue> args, CancelToken cancel) {
            return call(this, std::move(tool), std::move(args), std::move(cancel));
        };
        return setup;
    }

    static QCoro::Task<MCP::ToolResult> call(Tools* self, QString name, std::optional<JSONValue> args,
                                             CancelToken cancel)
    {
        self->arguments.append(args);
        if (name == QLatin1String("fail"))
            throw std::runtime_error("the tool broke");
        if (name == QLatin1String("big"))
            co_return MCP::ToolResult{QString(int((*args)[QStringLiteral("bytes")].numberValue().value_or(0)), u'x'),
                                      false};
        if (name == QLatin1String("wait")) {
            Wakeup release;
            self->waiting.append({cancel, release});
            const CancelToken::Registration registration = cancel.onCancel([release] { release.fire(); });
            co_await release;
            co_return MCP::ToolResult{cancel.isCancelled() ? QStringLiteral("cancelled") : QStringLiteral("done"),
                                      false};
        }
        co_return MCP::ToolResult{args ? QString::fromUtf8(args->encoded()) : QStringLiteral("none"),
                                  name == QLatin1String("bad")};
    }
};

} // namespace TestTools
} // namespace merrowby
