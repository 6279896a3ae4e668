#pragma once

// A site caller for the end-to-end flows' tests: every call is kept, and each is answered by the
// test's handler (an unanswered call is a 500 with no JSON). Runs synchronously inside the task.

#include "core/messaging/E2ESite.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

struct FakeSite {
    struct Call {
        QString path;
        QString method;
        std::optional<JSONValue> body;
    };
    using Handler = std::function<E2ESync::SiteAnswer(const Call&)>;

    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
    std::shared_ptr<Handler> handler = std::make_shared<Handler>();

    E2ESync::SiteCaller caller() const
    {
        return [calls = calls, handler = handler](QString path, QString method,
                                                  std::optional<JSONValue> body) -> QCoro::Task<E2ESync::SiteAnswer> {
            Call call{std::move(path), std::move(method), std::move(body)};
            calls->append(call);
            co_return *handler ? (*handler)(call) : E2ESync::SiteAnswer{500, JSONValue()};
        };
    }

    // "GET devices/me", ... in the order they were made.
    QStringList trace() const
    {
        QStringList out;
        for (const Call& call : *calls)
            out.append(call.method + u' ' + call.path);
        return out;
    }
};

inline E2ESync::SiteAnswer answer(int status, const char* json = nullptr)
{
    return {status, json ? JSONValue::parse(QByteArray(json)).value() : JSONValue()};
}

} // namespace merrowby
