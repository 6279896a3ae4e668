#include "core/async/BootClock.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/FieldChrome_p.h"
#include "core/cards/FieldPart_p.h"
#include "core/cards/RowKeys_p.h"
#include "core/expr/Bindings.h"

#include <QTimer>

#include <cmath>
#include <limits>

namespace merrowby {

namespace FieldTasks {

namespace {

Scheduler& installed()
{
    static Scheduler scheduler;
    return scheduler;
}

// A boot-clock timer whose firing runs `fire` on the next turn of the event loop, so the work
// may drop or replace the timer itself; a task dropped meanwhile does nothing.
struct BootTask {
    std::function<void()> fire;
    std::unique_ptr<BootClock::Timer> timer;
};

} // namespace

Handle schedule(double seconds, std::function<void()> fire)
{
    if (installed())
        return installed()(seconds, std::move(fire));
    auto task = std::make_shared<BootTask>();
    task->fire = std::move(fire);
    std::weak_ptr<BootTask> weak = task;
    task->timer = std::make_unique<BootClock::Timer>(seconds, [weak] {
        QTimer::singleShot(0, [weak] {
            if (const auto held = weak.lock(); held && held->fire) {
                const auto fire = std::move(held->fire);
                held->fire = nullptr;
                fire();
            }
        });
    });
    return task;
}

void setScheduler(Scheduler scheduler)
{
    installed() = std::move(scheduler);
}

} // namespace FieldTasks

namespace {

using view::View;

JSONValue evaluateOrNull(const QString& text, const Scope& scope)
{
    return Bindings::evaluate(text, scope);
}

bool runningNow(const QString& action, const Scope& scope)
{
    return evaluateOrNull(QStringLiteral("$running.") + action, scope).isTruthy();
}

std::optional<double> literalNumber(const JSONObject& part, const QString& key)
{
    const JSONValue* value = part.find(key);
    if (!value)
        return std::nullopt;
    const std::optional<double> number = value->numberValue();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

} // namespace

// ---- readings ------------------------------------------------------------------------------

QString FieldPart::fieldType() const
{
    return part.value(QStringLiteral("type")).stringValue().value_or(QStringLiteral("text"));
}

QString FieldPart::label() const
{
    return context.text(part.find(QStringLiteral("field")));
}

std::optional<QString> FieldPart::placeholder() const
{
    const JSONValue* value = part.find(QStringLiteral("placeholder"));
    if (!value)
        return std::nullopt;
    return context.text(value);
}

std::optional<QString> FieldPart::changeAction() const
{
    return part.value(QStringLiteral("on_change")).stringValue();
}

std::optional<QString> FieldPart::submitAction() const
{
    return part.value(QStringLiteral("on_submit")).stringValue();
}

std::optional<Binding> FieldPart::binding() const
{
    const std::optional<QString> text = part.value(QStringLiteral("bind")).stringValue();
    if (!text)
        return std::nullopt;
    const Bindings::ParseResult parsed = Bindings::parse(*text);
    if (!parsed)
        return std::nullopt;
    if (const Binding* binding = std::get_if<Binding>(&parsed.expression->value))
        return *binding;
    return std::nullopt;
}

JSONValue FieldPart::readValue() const
{
    if (const std::optional<Binding> bound = binding())
        return Bindings::lookup(*bound, context.scope);
    if (const JSONValue* value = part.find(QStringLiteral("value"))) {
        const std::optional<QString> text = value->stringValue();
        if (!text)
            return *value;
        const Bindings::ParseResult parsed = Bindings::parse(*text);
        if (parsed)
            return Bindings::resolve(*parsed.expression, context.scope);
    }
    return JSONValue();
}

JSONValue FieldPart::shownValue() const
{
    return state->shown ? *state->shown : readValue();
}

bool FieldPart::actionRunning() const
{
    const std::optional<QString> action = changeAction();
    return action && runningNow(*action, context.scope);
}

bool FieldPart::disabled() const
{
    if (const std::optional<QString> action = changeAction(); action && context.unavailable.contains(*action))
        return true;
    const JSONValue* value = part.find(QStringLiteral("disabled"));
    if (!value)
        return false;
    if (const std::optional<QString> text = value->stringValue())
        return evaluateOrNull(*text, context.scope).isTruthy();
    return value->isTruthy();
}

// ---- changes -------------------------------------------------------------------------------

void FieldPart::redraw() const
{
    if (state->redraw)
        state->redraw();
}

void FieldPart::write(const JSONValue& value) const
{
    if (const std::optional<Binding> bound = binding()) {
        if (context.onWrite)
            context.onWrite(bound->root, bound->path, value);
        return;
    }
    state->shown = value;
    state->settle.reset();
    redraw();
}

void FieldPart::commit(const JSONValue& value) const
{
    const JSONValue old = shownValue();
    if (value == old)
        return;
    write(value);
    if (changeAction())
        deliver(FieldChange{QUuid::createUuid(), value, old});
}

void FieldPart::deliver(const FieldChange& change) const
{
    const std::optional<QString> action = changeAction();
    if (!action)
        return;
    const JSONObject args{{QStringLiteral("value"), change.value}, {QStringLiteral("previous"), change.previous}};
    if (context.onChange)
        context.onChange(*action, args);
    else if (context.onAction)
        context.onAction(*action, args);
    if (!binding())
        settle(settleAfterChange);
}

void FieldPart::settle(double seconds) const
{
    std::weak_ptr<FieldState> weak = state;
    state->settle = FieldTasks::schedule(seconds, [weak] {
        const auto held = weak.lock();
        if (!held || held->dragging)
            return;
        held->settle.reset();
        held->shown.reset();
        if (held->redraw)
            held->redraw();
    });
}

void FieldPart::flushTyping() const
{
    state->typing.reset();
    state->settle.reset();
    if (!state->typingStart)
        return;
    const JSONValue previous = *state->typingStart;
    state->typingStart.reset();
    deliver(FieldChange{QUuid::createUuid(), shownValue(), previous});
}

void FieldPart::observe() const
{
    const JSONValue read = readValue();
    if (state->lastRead && !(*state->lastRead == read) && !state->dragging)
        state->shown.reset();
    state->lastRead = read;
    const bool running = actionRunning();
    if (state->lastRunning == true && !running && state->shown)
        settle(settleAfterRun);
    state->lastRunning = running;
}

// ---- typed input ---------------------------------------------------------------------------

void FieldPart::edit(const JSONValue& value, bool now) const
{
    const JSONValue old = shownValue();
    if (value == old)
        return;
    if (!state->typingStart)
        state->typingStart = old;
    write(value);
    if (!changeAction()) {
        state->typingStart.reset();
        return;
    }
    state->typing.reset();
    if (now) {
        const JSONValue previous = *state->typingStart;
        state->typingStart.reset();
        deliver(FieldChange{QUuid::createUuid(), value, previous});
        return;
    }
    // The debounce delivers through the field as drawn last, which holds the newest context.
    state->drawn = FieldState::Drawn{part, context};
    std::weak_ptr<FieldState> weak = state;
    state->typing = FieldTasks::schedule(typingDelay, [weak, value] {
        const auto held = weak.lock();
        if (!held || !held->drawn)
            return;
        held->typing.reset();
        const JSONValue previous = held->typingStart ? *held->typingStart : JSONValue();
        held->typingStart.reset();
        FieldPart current{held->drawn->part, held->drawn->context};
        current.state = held;
        current.deliver(FieldChange{QUuid::createUuid(), value, previous});
    });
}

void FieldPart::submit() const
{
    if (fieldType() == QLatin1String("search") && rowKeys && rowKeys->active()) {
        rowKeys->pick();
        return;
    }
    const std::optional<QString> action = submitAction();
    if (!action || runningNow(*action, context.scope))
        return;
    if (context.onAction)
        context.onAction(*action, JSONObject{});
}

bool FieldPart::moveRow(int step, bool shift) const
{
    if (!rowKeys || !rowKeys->active())
        return false;
    rowKeys->move(step, shift);
    return true;
}

void FieldPart::claimFocus() const
{
    if (!focusesSearch || !rowKeys || rowKeys->focusClaimed())
        return;
    rowKeys->setFocusClaimed(true);
    state->editing = true;
    redraw();
}

// ---- choice and range ----------------------------------------------------------------------

std::vector<FieldOption> FieldPart::options() const
{
    JSONValue value;
    if (const JSONValue* raw = part.find(QStringLiteral("options"))) {
        if (const std::optional<QString> text = raw->stringValue())
            value = evaluateOrNull(*text, context.scope);
        else
            value = *raw;
    }
    const Scope scope = context.scope;
    return FieldOption::list(value, [scope](const JSONValue& label) { return CardContext::text(&label, scope); });
}

std::optional<JSONValue> FieldPart::choice() const
{
    return FieldOption::match(shownValue(), options());
}

void FieldPart::choose(const std::optional<JSONValue>& value) const
{
    if (value)
        commit(*value);
}

void FieldPart::flip() const
{
    commit(JSONValue(!shownValue().isTruthy()));
}

FieldPart::SliderRange FieldPart::sliderRange() const
{
    SliderRange range;
    range.min = literalNumber(part, QStringLiteral("min")).value_or(0);
    range.max = literalNumber(part, QStringLiteral("max")).value_or(1);
    if (!(range.max > range.min + 1e-9))
        range.max = range.min + 1e-9;
    if (const std::optional<double> step = literalNumber(part, QStringLiteral("step"));
        step && *step > 0 && *step <= range.max - range.min)
        range.step = step;
    return range;
}

double FieldPart::sliderValue() const
{
    const SliderRange range = sliderRange();
    const std::optional<double> number = shownValue().numberValue();
    if (!number || !std::isfinite(*number))
        return range.min;
    return std::clamp(*number, range.min, range.max);
}

void FieldPart::slide(double to) const
{
    const SliderRange range = sliderRange();
    if (!std::isfinite(to))
        return;
    to = std::clamp(to, range.min, range.max);
    const JSONValue old = state->lastSlid ? *state->lastSlid : shownValue();
    if (const std::optional<double> number = old.numberValue(); number && *number == to)
        return;
    const JSONValue value(to);
    state->lastSlid = value;
    write(value);
    if (!changeAction())
        return;
    const bool live = part.value(QStringLiteral("live")).boolValue() == true;
    if (!state->dragging || live)
        deliver(FieldChange{QUuid::createUuid(), value, old});
}

void FieldPart::sliding(bool began) const
{
    if (began) {
        state->dragging = true;
        state->dragStart = shownValue();
        state->lastSlid = shownValue();
        return;
    }
    state->dragging = false;
    const JSONValue start = state->dragStart ? *state->dragStart : shownValue();
    const JSONValue end = state->lastSlid ? *state->lastSlid : shownValue();
    state->dragStart.reset();
    state->lastSlid.reset();
    const bool live = part.value(QStringLiteral("live")).boolValue() == true;
    if (changeAction() && !live && !(end == start)) {
        deliver(FieldChange{QUuid::createUuid(), end, start});
        return;
    }
    if (state->shown && !actionRunning())
        settle(settleAfterRun);
}

FieldPart::StepperRange FieldPart::stepperRange() const
{
    StepperRange range;
    if (const std::optional<double> step = literalNumber(part, QStringLiteral("step")); step && *step > 0)
        range.step = *step;
    range.min = literalNumber(part, QStringLiteral("min"));
    range.max = literalNumber(part, QStringLiteral("max"));
    return range;
}

double FieldPart::stepperValue() const
{
    const StepperRange range = stepperRange();
    const double low = range.min.value_or(std::numeric_limits<double>::lowest());
    const double high = range.max.value_or(std::numeric_limits<double>::max());
    const std::optional<double> number = shownValue().numberValue();
    if (!number)
        return std::clamp(range.min.value_or(0.0), low, std::max(low, high));
    if (!std::isfinite(*number))
        return low;
    return std::clamp(*number, low, std::max(low, high));
}

void FieldPart::increment(int direction) const
{
    const StepperRange range = stepperRange();
    const double current = stepperValue();
    if (direction > 0 && range.max && !(current < *range.max - 1e-9))
        return;
    if (direction < 0 && range.min && !(current > *range.min + 1e-9))
        return;
    const double next = FieldValues::stepped(current, direction > 0 ? range.step : -range.step, range.min, range.max);
    if (!std::isfinite(next))
        return;
    commit(JSONValue(next));
}

QString FieldPart::unitText() const
{
    const JSONValue* unit = part.find(QStringLiteral("unit"));
    return unit ? context.text(unit) : QString();
}

} // namespace merrowby
