#pragma once

// Recording fakes of the services a test gives a host, and a host built the way a platform
// with nothing but state and notifications builds it, with an activity log in a temporary
// folder. A test that needs a service to act differently subclasses its fake.

#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/async/ActionErrors.h"
#include "core/grants/EventLog.h"
#include "core/services/AuthService.h"
#include "core/services/JobService.h"
#include "core/services/NotificationService.h"
#include "core/services/StateService.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace merrowby {

// Every state write and refresh, in order.
class RecordingState : public StateService {
public:
    std::vector<std::pair<QString, JSONValue>> writes;
    QStringList refreshed;

    QCoro::Task<void> set(QString key, JSONValue value) override
    {
        writes.emplace_back(std::move(key), std::move(value));
        co_return;
    }

    QCoro::Task<void> refresh(QString source) override
    {
        refreshed.append(std::move(source));
        co_return;
    }
};

// Every notification shown now; with `fails`, each one fails after it is recorded.
class RecordingNotifications : public NotificationService {
public:
    std::vector<std::pair<QString, QString>> sent; // (title, body)
    bool fails = false;

    QCoro::Task<void> notify(QString title, QString body) override
    {
        sent.emplace_back(std::move(title), std::move(body));
        if (fails)
            throw ActionFailure("No notification service");
        co_return;
    }
};

// Every progress report and every job asked to stop; a job named in `running` was running.
class RecordingJobs : public JobService {
public:
    std::vector<std::pair<int, int>> reports; // (done, total)
    QStringList asked;
    QStringList running;

    QCoro::Task<void> progress(int done, int total) override
    {
        reports.emplace_back(done, total);
        co_return;
    }

    QCoro::Task<bool> cancel(QString action) override
    {
        asked.append(action);
        co_return running.contains(action);
    }
};

// Answers the device-owner check with `answer`, keeping every reason shown.
class RecordingAuth : public AuthService {
public:
    QStringList reasons;
    bool answer = false;

    QCoro::Task<bool> confirm(QString reason) override
    {
        reasons.append(std::move(reason));
        co_return answer;
    }
};

inline ActionHost makeHost(JSONValue document, std::shared_ptr<StateService> state,
                           std::optional<EventLog> log = std::nullopt, JSONObject roots = {},
                           std::optional<Origin> via = Origin::user())
{
    GrantSubject grants(QStringLiteral("notes"), {}, {}, std::move(log), std::move(via));
    Scope scope(std::move(roots), QLocale::c(), QTimeZone::utc(),
                QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
    return ActionHost(std::move(document), std::move(grants), std::move(scope), std::move(state),
                      std::make_shared<RecordingNotifications>(), nullptr, std::nullopt);
}

// The records of today's day file, as "type" texts and their data.
inline std::vector<JSONValue> loggedToday(const EventLog& log)
{
    return log.read(QDateTime::currentDateTime());
}

// Runs one step, written as JSON, in the scope to its end; what it gives.
inline std::optional<JSONValue> runStep(const char* step, Scope& scope, const ActionHost& host)
{
    return TestLoop::run([&] { return ActionRunner::runStep(TestJson::json(step), scope, host, CancelToken()); });
}

// The sentence of the failure a run ends with; "ran" when it ends without one.
template <typename Run>
QString failureOf(Run run)
{
    try {
        run();
    } catch (const Error& error) {
        return error.message;
    }
    return QStringLiteral("ran");
}

// The data of today's records of the type, in the order they were logged.
inline std::vector<JSONValue> loggedData(const EventLog& log, const char* type)
{
    std::vector<JSONValue> out;
    for (const JSONValue& record : loggedToday(log))
        if (record["type"] == JSONValue(type))
            out.push_back(record["data"]);
    return out;
}
} // namespace merrowby
