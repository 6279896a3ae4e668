// The engine's cost of one step up to its capability: the step entry finds the kind's row,
// checks it is built, hands the step to its family, which checks the permission, reads the
// value and calls its service, here one that answers at once. Each kind below is a different
// family; the figure per step is the overhead (target: under 2 µs). No activity log, as in a
// run whose app has none, so the disk isn't timed.

#include "bench/TaskLoop.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/services/IntelligenceService.h"
#include "core/services/NotificationService.h"
#include "core/services/PersonalDataService.h"
#include "core/services/StateService.h"
#include "core/services/SystemService.h"
#include "core/services/WindowService.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>

namespace merrowby {

namespace {

class NoState : public StateService {
public:
    QCoro::Task<void> set(QString, JSONValue) override { co_return; }
    QCoro::Task<void> refresh(QString) override { co_return; }
};

class NoNotifications : public NotificationService {
public:
    QCoro::Task<void> notify(QString, QString) override { co_return; }
};

class AtOnceReminders : public PersonalDataService {
public:
    QCoro::Task<JSONValue> addReminder(JSONValue) override { co_return JSONValue(QStringLiteral("id")); }
    QCoro::Task<void> completeReminder(JSONValue) override { co_return; }
};

class AtOnceModel : public IntelligenceService {
public:
    QCoro::Task<QString> translate(Translate::Request, CancelToken) override { co_return QStringLiteral("Bonjour"); }

protected:
    QCoro::Task<QString> respond(OnDeviceAI::Request, CancelToken) override { co_return QStringLiteral("Hi"); }
};

class AtOnceSheet : public WindowService {
public:
    QCoro::Task<bool> share(ShareItem) override { co_return true; }
};

// A change that changed nothing: nothing is logged or told.
class AtOnceSystem : public SystemService {
public:
    QCoro::Task<SystemControls::Change> apply(QString step, JSONValue) override
    {
        co_return SystemControls::Change{step, JSONValue(), JSONValue()};
    }
};

const struct {
    const char* kind;
    const char* step;
} steps[] = {
    {"set", R"({"set": {"count": 1}})"},
    {"reminders.done", R"({"reminders.done": {"id": "$args.id"}})"},
    {"share", R"({"share": {"text": "$args.id"}})"},
    {"media.play", R"({"media.play": true})"},
    {"ai.generate", R"({"ai.generate": "Say hi to {$args.id}"})"},
    {"translate", R"({"translate": "Hello", "from": "en", "to": "fr"})"},
};

void BM_StepDispatch(benchmark::State& state)
{
    const auto& chosen = steps[state.range(0)];
    const JSONValue step = *JSONValue::parse(QByteArray(chosen.step));
    const QStringList permissions{"reminders.write", "share", "media.control", "ai.generate", "translate"};
    GrantSubject grants(QStringLiteral("bench"), permissions, permissions, std::nullopt, Origin::user());
    ActionHost host(JSONValue(JSONObject()), std::move(grants), Scope(), std::make_shared<NoState>(),
                    std::make_shared<NoNotifications>(), nullptr, std::nullopt);
    host.personal = std::make_shared<AtOnceReminders>();
    host.intelligence = std::make_shared<AtOnceModel>();
    host.windows = std::make_shared<AtOnceSheet>();
    host.system = std::make_shared<AtOnceSystem>();
    Scope scope = host.scope.with({{"args", JSONValue{{"id", "r1"}}}});
    // Every service answers at once, so the run ends before the call returns: no event loop is
    // timed with it.
    TaskLoop::application();
    bool ended = false;
    const auto once = [&]() -> QCoro::Task<void> {
        std::optional<JSONValue> result = co_await ActionRunner::runStep(step, scope, host, CancelToken());
        benchmark::DoNotOptimize(result);
        ended = true;
    };
    for (auto _ : state) {
        ended = false;
        QCoro::Task<void> run = once();
        if (!ended)
            return state.SkipWithError("the step waited");
    }
    state.SetLabel(chosen.kind);
}
BENCHMARK(BM_StepDispatch)->DenseRange(0, int(std::size(steps)) - 1);

} // namespace
} // namespace merrowby
