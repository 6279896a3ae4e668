// The steps that run other steps: "if" chooses a list by a condition, "each" runs a list once
// per item as a batch; and "job.cancel", which stops a running job of the same app.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/services/JobService.h"

#include <algorithm>

namespace merrowby {

namespace ActionSteps {

namespace {

// The member of the step under `key` when it is a list; the empty list otherwise.
JSONArray stepList(const JSONValue& step, const QString& key)
{
    const JSONValue* member = step.member(key);
    const JSONArray* list = member ? member->arrayValue() : nullptr;
    return list ? *list : JSONArray();
}

// The batch cap: a whole "max" held between 1 and the hard cap, else the default bound.
qint64 eachCap(const JSONValue& step)
{
    const std::optional<int64_t> max = step[QStringLiteral("max")].intValue();
    if (!max)
        return ActionRunner::eachBound;
    return std::clamp<qint64>(*max, 1, ActionRunner::eachBoundCap);
}

Result each(StepCall& call)
{
    const JSONValue resolved = call.resolve(call.main);
    const JSONArray items = resolved.arrayValue() ? *resolved.arrayValue() : JSONArray();
    const qint64 cap = eachCap(call.step);
    const JSONArray steps = stepList(call.step, QStringLiteral("do"));
    const qint64 length = qint64(items.size());
    const int total = int(std::min(cap, length));
    const qint64 skipped = std::max<qint64>(length - cap, 0);

    co_await call.host.jobs->progress(0, total);

    qint64 done = 0;
    JSONArray failed;
    for (int index = 0; index < total; ++index) {
        call.cancel.throwIfCancelled();
        Scope itemScope =
            call.scope.with({{QStringLiteral("item"), items[size_t(index)]}, {QStringLiteral("index"), index}});

        // A refusal or a cancellation stops the batch; any other error is one failed item.
        std::optional<QString> error;
        try {
            co_await ActionRunner::runSteps(steps, itemScope, call.host, call.cancel);
        } catch (const GrantDenied&) {
            throw;
        } catch (const ActionCancelled&) {
            throw;
        } catch (const TaskCancelled&) {
            throw;
        } catch (const ActionFailure& failure) {
            error = failure.message;
        } catch (const std::exception& other) {
            error = QString::fromUtf8(other.what());
        }
        if (error) {
            failed.push_back(JSONValue{{QStringLiteral("index"), index}, {QStringLiteral("error"), *error}});
            call.log(QStringLiteral("each.failed"), JSONValue{{QStringLiteral("index"), index}});
        } else {
            ++done;
        }

        // Keep what the item's steps wrote (state, "as" results) for the next item and the
        // steps after the loop; the loop's own names stay behind.
        JSONObject carried = itemScope.roots();
        carried.remove(QStringLiteral("item"));
        carried.remove(QStringLiteral("index"));
        call.scope = call.scope.with(std::move(carried));

        co_await call.host.jobs->progress(index + 1, total);
    }

    co_return JSONValue{{QStringLiteral("done"), done},
                        {QStringLiteral("failed"), JSONValue(std::move(failed))},
                        {QStringLiteral("skipped"), skipped}};
}

Result cancelJob(StepCall& call)
{
    // The name as written: bindings are not evaluated, so it is always a literal action name.
    const QString name = call.main.stringValue().value_or(QString());
    const bool wasRunning = co_await call.host.jobs->cancel(name);
    call.log(QStringLiteral("job.cancel"), JSONValue{{QStringLiteral("was_running"), wasRunning}}, name);
    co_return std::nullopt;
}

} // namespace

Result branch(StepCall& call)
{
    const bool truth = call.resolve(call.main).isTruthy();
    // Only the chosen list is read; the other one is never resolved.
    JSONArray steps = stepList(call.step, truth ? QStringLiteral("then") : QStringLiteral("else"));
    co_await ActionRunner::runSteps(std::move(steps), call.scope, call.host, call.cancel);
    co_return std::nullopt;
}

Result loop(StepCall& call)
{
    if (call.kind == QStringLiteral("job.cancel"))
        return cancelJob(call);
    return each(call);
}

} // namespace ActionSteps
} // namespace merrowby
