#pragma once

// Long-running jobs: actions whose declaration carries "job": true. One registry for the whole
// process keeps the last record of every job per app and action, the cancel handle of each
// running job and the id of its newest run, so that a run replaced by a newer one, or forgotten
// by a reset, never writes over what came after it. Cards read the records through the scope
// root "job".
//
// Everything but the static members belongs to the main thread.

#include "core/async/Cancellation.h"
#include "core/base/Error.h"
#include "core/expr/JobDeclarations.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QProperty>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace merrowby {

struct ActionHost;

// The pure declaration readers (isJob, names, idle) come from JobDeclarations.
class Jobs : public JobDeclarations {
public:
    // app id -> action name -> job record
    using States = QHash<QString, QHash<QString, JSONValue>>;
    // The job's work: awaits the action and yields its result; watches the token it is given.
    using Body = std::function<QCoro::Task<JSONValue>(CancelToken)>;

    // How one run ended.
    struct End {
        enum class Kind { Done, Failed, Cancelled };
        Kind kind = Kind::Cancelled;
        JSONValue value;                  // Done: what the action returned
        QString message;                  // Failed: the failure's text
        ErrorCode code = ErrorCode::None; // Failed: the failure's code

        static End done(JSONValue value) { return {Kind::Done, std::move(value), {}}; }
        static End failed(QString message, ErrorCode code = ErrorCode::None)
        {
            return {Kind::Failed, {}, std::move(message), code};
        }
        static End cancelled() { return {}; }

        friend bool operator==(const End&, const End&) = default;
    };

    // The longest notification body, in characters.
    static constexpr qsizetype maxNoticeBody = 200;

    // The registry of this process, made on first use.
    static Jobs& shared();

    // The last known record of every job. A read inside a Qt property binding is tracked, so
    // the binding is evaluated again when a record changes.
    const States& states() const;

    // Calls `callback` after every change of the records, while the notifier lives.
    [[nodiscard]] QPropertyNotifier onChanged(std::function<void()> callback);

    // The "job" scope root of an app: one record per job of the document (idle when it never
    // ran); none when the document declares no job. Tracked like states().
    std::optional<JSONValue> root(const JSONValue& document, const QString& app) const;

    // Runs `body` as the job `action` of `app` started at `now`: records it running, awaits it
    // and records how it ended, unless a newer run of the job or a reset of the app came in
    // between. Never throws: a failure of the body is the Failed outcome.
    QCoro::Task<End> run(QString app, QString action, QDateTime now, Body body);

    // Progress of a running job: `done` of `total` items. Ignored when the job is not running.
    void progress(const QString& app, const QString& action, int done, int total);

    // Asks the job's run to stop; false when no run of it is registered. The record turns
    // "cancelled" when the run ends.
    bool cancel(const QString& app, const QString& action);

    // Stops and forgets every job of the app and removes its records (an app that stops).
    void reset(const QString& app);

    // Tells the person how a job ended, through the host's notification service: not when
    // `quiet`, not for a cancelled job, not without the "notify" permission declared and
    // granted. A failing notification is ignored. The host must outlive the returned task.
    static QCoro::Task<void> announce(QString action, End end, const ActionHost& host, bool quiet);

private:
    Jobs() = default;

    // The key of a job's run: the app id, "/" and the action name.
    static QString key(const QString& app, const QString& action);
    void store(const QString& app, const QString& action, JSONValue record);

    QProperty<States> m_states;
    QHash<QString, CancelToken> m_tasks;
    QHash<QString, QUuid> m_runs;
};
} // namespace merrowby
