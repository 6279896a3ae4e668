#include "core/actions/Jobs.h"

#include "core/actions/ActionHost.h"
#include "core/async/ActionErrors.h"
#include "core/permissions/Permission.h"
#include "core/services/NotificationService.h"
#include "core/text/Unicode.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace merrowby {

namespace {

// Records, the run map and the tasks belong to the main thread.
void assertMainThread()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

// Unix seconds of a moment in milliseconds, to the nearest second, halves away from zero.
JSONValue unixSeconds(qint64 msecs)
{
    return JSONValue(std::round(double(msecs) / 1000.0));
}

// The body's value or how it failed; a cancelled token wins over whatever the body did.
QCoro::Task<Jobs::End> settle(Jobs::Body body, CancelToken token)
{
    Jobs::End end;
    try {
        end = Jobs::End::done(co_await body(token));
    } catch (const TaskCancelled&) {
        end = Jobs::End::cancelled();
    } catch (const ActionCancelled&) {
        end = Jobs::End::cancelled();
    } catch (const ActionFailure& failure) {
        end = Jobs::End::failed(failure.message, failure.code);
    } catch (const std::exception& error) {
        end = Jobs::End::failed(QString::fromUtf8(error.what()), errorCode(error));
    } catch (...) {
        // Nothing to describe it by; the run must still end as a failure, not escape.
        end = Jobs::End::failed(QStringLiteral("Unknown error"));
    }
    if (token.isCancelled())
        end = Jobs::End::cancelled();
    co_return end;
}

// The first `count` grapheme clusters of a text.
QString prefix(const QString& text, qsizetype count)
{
    const std::vector<qsizetype> boundaries = Unicode::graphemeBoundaries(text);
    if (qsizetype(boundaries.size()) <= count + 1)
        return text;
    return text.left(boundaries[size_t(count)]);
}

// An action as the person reads it: "_" as spaces, first character upper-cased.
QString displayName(const QString& action)
{
    QString name = action;
    name.replace(u'_', u' ');
    if (name.isEmpty())
        return name;
    const qsizetype first = Unicode::graphemeBoundaries(name)[1];
    return Unicode::toUpper(name.left(first)) + name.mid(first);
}

bool includes(const std::vector<Permission>& permissions, const Permission& permission)
{
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

} // namespace

Jobs& Jobs::shared()
{
    static Jobs* const registry = new Jobs; // lives as long as the process
    return *registry;
}

const Jobs::States& Jobs::states() const
{
    assertMainThread();
    return m_states.value();
}

QPropertyNotifier Jobs::onChanged(std::function<void()> callback)
{
    assertMainThread();
    return m_states.addNotifier(std::move(callback));
}

std::optional<JSONValue> Jobs::root(const JSONValue& document, const QString& app) const
{
    const QStringList jobs = names(document);
    if (jobs.isEmpty())
        return std::nullopt;
    // Read through the property even when the app has no records, so the read is tracked.
    const States& all = states();
    const auto stored = all.constFind(app);
    JSONObject records;
    for (const QString& name : jobs) {
        if (stored != all.constEnd()) {
            const auto record = stored->constFind(name);
            if (record != stored->constEnd()) {
                records.insert(name, *record);
                continue;
            }
        }
        records.insert(name, idle());
    }
    return JSONValue(std::move(records));
}

QString Jobs::key(const QString& app, const QString& action)
{
    return app + u'/' + action;
}

void Jobs::store(const QString& app, const QString& action, JSONValue record)
{
    States states = m_states.value();
    states[app].insert(action, std::move(record));
    m_states.setValue(std::move(states));
}

QCoro::Task<Jobs::End> Jobs::run(QString app, QString action, QDateTime now, Body body)
{
    assertMainThread();
    const QString runKey = key(app, action);

    // A new run starts from the idle fields: nothing of an earlier run's outcome stays.
    JSONObject started = *idle().objectValue();
    started.insert(QStringLiteral("status"), QStringLiteral("running"));
    started.insert(QStringLiteral("started"), unixSeconds(now.toMSecsSinceEpoch()));
    store(app, action, JSONValue(started));

    // Registered before the body starts, so the body may already report progress or be
    // cancelled. A run still going on under this key is replaced, not stopped.
    CancelToken token;
    const QUuid run = QUuid::createUuid();
    m_tasks.insert(runKey, token);
    m_runs.insert(runKey, run);

    const End end = co_await settle(std::move(body), token);

    const auto newest = m_runs.constFind(runKey);
    if (newest == m_runs.constEnd() || *newest != run)
        co_return end; // replaced by a newer run, or the app was reset

    m_tasks.remove(runKey);
    m_runs.remove(runKey);
    JSONObject record = started;
    const auto stored = m_states.value().constFind(app);
    if (stored != m_states.value().constEnd()) {
        const auto current = stored->constFind(action);
        if (current != stored->constEnd() && current->objectValue())
            record = *current->objectValue();
    }
    record.insert(QStringLiteral("ended"), unixSeconds(QDateTime::currentMSecsSinceEpoch()));
    switch (end.kind) {
    case End::Kind::Done: {
        record.insert(QStringLiteral("status"), QStringLiteral("done"));
        const std::optional<double> total = record.value(QStringLiteral("total")).numberValue();
        if (total && *total > 0)
            record.insert(QStringLiteral("progress"), 1);
        break;
    }
    case End::Kind::Cancelled:
        record.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        break;
    case End::Kind::Failed:
        record.insert(QStringLiteral("status"), QStringLiteral("failed"));
        record.insert(QStringLiteral("error"), end.message);
        break;
    }
    store(app, action, JSONValue(std::move(record)));
    co_return end;
}

void Jobs::progress(const QString& app, const QString& action, int done, int total)
{
    assertMainThread();
    const States& states = m_states.value();
    const auto stored = states.constFind(app);
    if (stored == states.constEnd())
        return;
    const auto current = stored->constFind(action);
    if (current == stored->constEnd() || !current->objectValue()
        || current->objectValue()->value(QStringLiteral("status")) != JSONValue("running"))
        return;
    JSONObject record = *current->objectValue();
    record.insert(QStringLiteral("done"), done);
    record.insert(QStringLiteral("total"), total);
    // Not clamped: more done than in all shows as more than the whole.
    record.insert(QStringLiteral("progress"), total > 0 ? JSONValue(double(done) / double(total)) : JSONValue());
    store(app, action, JSONValue(std::move(record)));
}

bool Jobs::cancel(const QString& app, const QString& action)
{
    assertMainThread();
    const auto task = m_tasks.constFind(key(app, action));
    if (task == m_tasks.constEnd())
        return false;
    task->cancel();
    return true;
}

void Jobs::reset(const QString& app)
{
    assertMainThread();
    const QString start = app + u'/';
    std::vector<CancelToken> stopping;
    for (auto task = m_tasks.begin(); task != m_tasks.end();) {
        if (task.key().startsWith(start)) {
            stopping.push_back(task.value());
            m_runs.remove(task.key());
            task = m_tasks.erase(task);
        } else {
            ++task;
        }
    }
    // Forgotten first, then stopped: a cancel callback that calls back in sees no stale entry.
    for (const CancelToken& token : stopping)
        token.cancel();
    States states = m_states.value();
    if (states.remove(app))
        m_states.setValue(std::move(states));
}

QCoro::Task<void> Jobs::announce(QString action, End end, const ActionHost& host, bool quiet)
{
    if (quiet || end.kind == End::Kind::Cancelled)
        co_return;
    const Permission notify(Permission::Kind::Notify);
    if (!includes(host.grants.declared, notify) || !includes(host.grants.granted, notify))
        co_return;

    QString body = displayName(action);
    if (end.kind == End::Kind::Done)
        body += QStringLiteral(" finished");
    else
        body += QStringLiteral(" failed: ") + end.message;
    body = prefix(body, maxNoticeBody);

    const JSONValue* name = host.document.member(QStringLiteral("name"));
    const QString title = name && name->isString() ? *name->stringValue() : host.grants.app;

    try {
        co_await host.notifications->notify(title, body);
    } catch (...) {
        // The job has ended either way; a notice that can't be shown changes nothing.
    }
}
} // namespace merrowby
