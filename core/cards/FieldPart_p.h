#pragma once

// The part of kind "field": one input control bound to a state key ("bind") or showing a value
// read from anywhere ("value") and reporting changes to an action ("on_change"). Every keystroke
// and every pick is written back through the context's onWrite at once; the action hears of a
// change at once for picks, once per typing burst (0.5 s after the last key) for typed text,
// and once at the end of a slider drag.
//
// What the field remembers between draws lives in a FieldState kept as view-owned state: the
// value shown while a value field's change is pending, the pending typing burst, the slider's
// drag, and two timed tasks. The tasks hold only a weak handle on the state: a field that has
// gone is never resumed, and a burst still pending when it goes is delivered then.
//
//   view::View v = FieldPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/cards/FieldValues_p.h"
#include "core/json/JSONValue.h"
#include "core/syntax/Expression.h"
#include "core/view/View.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class RowKeys;

// The field's timed tasks. A task is a handle: dropping it cancels the task, and a task whose
// handle is gone does nothing after its wait. Tests put a clock of their own in place.
namespace FieldTasks {
using Handle = std::shared_ptr<void>;
using Scheduler = std::function<Handle(double seconds, std::function<void()> fire)>;
// Runs `fire` on this thread's event loop after `seconds` of boot time, unless the handle is
// dropped first.
Handle schedule(double seconds, std::function<void()> fire);
// Replaces the scheduler (none: the boot clock again).
void setScheduler(Scheduler scheduler);
} // namespace FieldTasks

// The state of one field on screen.
struct FieldState {
    std::optional<JSONValue> shown;
    bool dragging = false;
    std::optional<JSONValue> dragStart;
    std::optional<JSONValue> lastSlid;
    std::optional<JSONValue> typingStart;
    FieldTasks::Handle typing;
    FieldTasks::Handle settle;
    bool editing = false;
    std::optional<QString> numberDraft; // the number field's text while it has the focus
    // What the last draw read, so that a change of it can be noticed.
    std::optional<JSONValue> lastRead;
    std::optional<bool> lastRunning;
    std::function<void()> redraw; // asks the host to draw the card again
    // The part and context of the last draw, which timed work delivers through.
    struct Drawn {
        JSONObject part;
        CardContext context;
    };
    std::optional<Drawn> drawn;
};

struct FieldPart {
    FieldPart(JSONObject part, CardContext context) : part(std::move(part)), context(std::move(context)) {}

    JSONObject part;
    CardContext context;
    bool labelHidden = false;
    bool cellTrailing = false;
    std::shared_ptr<RowKeys> rowKeys;
    bool focusesSearch = false;
    std::shared_ptr<FieldState> state = std::make_shared<FieldState>();

    // The view: the control built with the environment and its view-owned state.
    view::View body() const;
    // The control as drawn with this field's state (for tests and for body()).
    view::View content() const;

    // ---- readings ----
    QString fieldType() const; // "type" when a text, else "text"
    QString label() const;     // "field" through the context's text
    std::optional<QString> placeholder() const;
    std::optional<QString> changeAction() const;
    // "on_submit": a field without it leaves Return to the card.
    std::optional<QString> submitAction() const;
    std::optional<Binding> binding() const; // "bind" when it is one whole binding
    JSONValue readValue() const;
    JSONValue shownValue() const;
    bool actionRunning() const;
    bool disabled() const;

    // ---- changes ----
    void write(const JSONValue& value) const;
    void commit(const JSONValue& value) const;
    void deliver(const FieldChange& change) const;
    void settle(double seconds) const;
    void flushTyping() const;
    // Called on every draw: notices a new read value or an action that stopped.
    void observe() const;

    // ---- typed input ----
    void edit(const JSONValue& value, bool now) const;
    // A text control's new text: an edit unless it is the text shown.
    void type(const QString& typed) const;
    void submit() const;
    bool moveRow(int step, bool shift) const;
    void claimFocus() const;

    // ---- choice and range ----
    std::vector<FieldOption> options() const;
    std::optional<JSONValue> choice() const;
    void choose(const std::optional<JSONValue>& value) const;
    void flip() const;
    void slide(double to) const;
    void sliding(bool began) const;
    struct SliderRange {
        double min = 0, max = 1;
        std::optional<double> step;
    };
    SliderRange sliderRange() const;
    double sliderValue() const;
    struct StepperRange {
        double step = 1;
        std::optional<double> min, max;
    };
    StepperRange stepperRange() const;
    double stepperValue() const;
    void increment(int direction) const;
    QString unitText() const;

    // ---- date and time, in the scope's zone and clock ----
    // The moment of a date field's finite number of seconds since 1970, else none; 0, the
    // value a number key holds until something is stored in it, is none too.
    std::optional<QDateTime> storedDate() const;
    // The hour and minute of a time field's clock text, else none.
    std::optional<std::pair<int, int>> storedTime() const;
    // The moment the pickers show: the stored one, else now.
    QDateTime dateValue() const;
    QDateTime timeValue() const;                      // today at the stored hour and minute
    void setDateValue(const QDateTime& moment) const; // commits its whole seconds, rounded down
    void setTimeValue(const QDateTime& moment) const; // commits its "HH:MM"
    void setDate() const;                             // the "Set" of a date field: today, or now to five minutes
    void setTime() const;                             // the "Set" of a time field: now to five minutes
    // The bounds a date picker keeps to, seconds since 1970: a min after the max leaves the min.
    struct DateRange {
        std::optional<qint64> min, max;
        bool holds(qint64 seconds) const { return (!min || seconds >= *min) && (!max || seconds <= *max); }
    };
    DateRange dateRange() const;

    static constexpr double typingDelay = 0.5;
    static constexpr double settleAfterChange = 4;
    static constexpr double settleAfterRun = 2;
    static constexpr double captionSize = 11;
    static constexpr double swatchSize = 18;
    static constexpr int setRounding = 5; // minutes the "Set" buttons round now down to

private:
    void redraw() const;
    view::View control() const;
    view::View labelled(const view::View& control) const;
    view::View textField() const;
    view::View searchBox() const;
    view::View toggle() const;
    view::View select() const;
    view::View segmented() const;
    view::View slider() const;
    view::View stepper() const;
    view::View colorSwatches() const;
    view::View dateField() const;
    view::View timeField() const;
    view::View setButton(std::function<void()> action) const;
};
} // namespace merrowby
