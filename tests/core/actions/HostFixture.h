#pragma once

// A host built the way a platform with nothing but state, notifications and refresh builds it,
// recording what the engine asks of it, with an activity log in a temporary folder.

#include "core/actions/ActionHost.h"
#include "core/grants/EventLog.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace merrowby {

struct HostRecorder {
    std::vector<std::pair<QString, JSONValue>> stateWrites;
    QStringList refreshed;
};

inline ActionHost makeHost(JSONValue document, HostRecorder& recorder, std::optional<EventLog> log = std::nullopt,
                           JSONObject roots = {}, std::optional<QString> via = QStringLiteral("user"))
{
    GrantSubject grants(QStringLiteral("notes"), {}, {}, std::move(log), std::move(via));
    Scope scope(std::move(roots), QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
    return ActionHost(
        std::move(document), std::move(grants), std::move(scope),
        [&recorder](QString key, JSONValue value) -> QCoro::Task<void> {
            recorder.stateWrites.emplace_back(std::move(key), std::move(value));
            co_return;
        },
        [](QString, QString) -> QCoro::Task<void> { co_return; },
        [&recorder](QString source) -> QCoro::Task<void> {
            recorder.refreshed.append(std::move(source));
            co_return;
        },
        nullptr, std::nullopt);
}

// The records of today's day file, as "type" texts and their data.
inline std::vector<JSONValue> loggedToday(const EventLog& log)
{
    return log.read(QDateTime::currentDateTime());
}
} // namespace merrowby
