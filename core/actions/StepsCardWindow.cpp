// The steps that change what the person sees of the app right now: a toast, a card screen
// pushed onto or popped off the app's card stack, and the app's pop-out window. They act only
// when a person's click started the run; any other run skips them and records the skip as
// "<kind>.skipped". The desktop puts an opened card on core/shell's CardStacks, which every
// surface drawing the app's card follows. They go through the host's `windows`. A
// canvas cleared (StepsCanvas.cpp) is cleared whoever started the run.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/Origin.h"
#include "core/platform/SystemControls.h"
#include "core/services/WindowService.h"

namespace merrowby {

namespace ActionSteps {

namespace {

// A window step runs only from the person's own tap; any other run skips it, in the log.
bool skippedUnlessTapped(const StepCall& call)
{
    if (call.host.grants.via == Origin::user())
        return false;
    call.log(call.kind + QStringLiteral(".skipped"), JSONValue{{"reason", "not_from_a_tap"}});
    return true;
}

Result toast(StepCall& call)
{
    ToastNote note = ToastNote::from(call.resolve(call.main));
    if (skippedUnlessTapped(call))
        co_return std::nullopt;
    // Held by the task, so the windows outlive the wait.
    const std::shared_ptr<WindowService> windows = call.host.windows;
    co_await windows->toast(std::move(note));
    co_return std::nullopt;
}

Result openCard(StepCall& call)
{
    if (skippedUnlessTapped(call))
        co_return std::nullopt;
    CardScreen screen;
    screen.id = QUuid::createUuid();
    // The card's name as written; whether the document has it is the surface's concern.
    screen.card = call.main.stringValue().value_or(QString());
    const JSONValue* args = call.step.member(QStringLiteral("args"));
    const JSONValue params = args ? call.resolve(*args) : JSONValue(JSONObject());
    if (const JSONObject* object = params.objectValue())
        screen.params = *object;
    const std::shared_ptr<WindowService> windows = call.host.windows;
    co_await windows->openCard(std::move(screen));
    co_return std::nullopt;
}

Result closeCard(StepCall& call)
{
    if (skippedUnlessTapped(call))
        co_return std::nullopt;
    const std::shared_ptr<WindowService> windows = call.host.windows;
    co_await windows->closeCard();
    co_return std::nullopt;
}

Result popOut(StepCall& call)
{
    if (skippedUnlessTapped(call))
        co_return std::nullopt;
    const JSONValue value = call.resolve(call.main);
    std::optional<bool> open;
    const std::optional<QString> text = value.stringValue();
    if (!text || text->compare(QLatin1String("toggle"), Qt::CaseInsensitive) != 0) {
        open = SystemControls::onOff(value);
        if (!open) {
            const QString plain = value.plainText();
            throw ActionFailure(QStringLiteral("pop_out takes true, false or \"toggle\", not ")
                                + (plain.isEmpty() ? QStringLiteral("nothing") : plain));
        }
    }
    const std::shared_ptr<WindowService> windows = call.host.windows;
    co_await windows->popOut(open);
    co_return std::nullopt;
}

} // namespace

Result cardWindow(StepCall& call)
{
    if (call.kind == u"toast")
        return toast(call);
    if (call.kind == u"open_card")
        return openCard(call);
    if (call.kind == u"close_card")
        return closeCard(call);
    if (call.kind == u"pop_out")
        return popOut(call);
    if (call.kind == u"canvas.clear")
        return canvasClear(call);
    throw ActionRunner::notInThisBuild(call.kind);
}

} // namespace ActionSteps
} // namespace merrowby
