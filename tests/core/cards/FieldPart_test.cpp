// The field part: where its value comes from, how a change is written and when it reaches the
// change action, the pending value of a value field and its settling, typing bursts, the
// controls of each type, disabling and the note under a field.

#include "core/cards/CardEnvironment_p.h"
#include "core/cards/FieldPart_p.h"
#include "core/cards/RowKeys_p.h"
#include "core/view/Inspect.h"
#include "tests/core/cards/CardTesting.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace merrowby {

namespace {

// Drives field parts made from JSON literals through a card context that records writes and
// actions, with a clock moved by hand, and checks what is stored, delivered and drawn. A write to
// a whole key goes back into the roots, so the next field drawn reads it, while the field state
// outlives each draw. This helper parses the literals; it dereferences both results unchecked, so
// the text must be valid JSON with an object at the top.
JSONObject object(const char* text)
{
    return *JSONValue::parse(QByteArray(text))->objectValue();
}

// Timed tasks run when the test moves time on.
struct ManualClock {
    struct Task {
        double at;
        std::function<void()> fire;
        // Weak on purpose: the scheduling side owns the handle, and a task whose handle has been
        // dropped counts as cancelled.
        std::weak_ptr<int> alive;
    };
    double now = 0;
    std::vector<Task> tasks;

    // Hands the only strong reference to the caller. Were the task to keep one as well, the handle
    // could never expire and dropping it would cancel nothing.
    FieldTasks::Handle schedule(double seconds, std::function<void()> fire)
    {
        auto handle = std::make_shared<int>(0);
        tasks.push_back({now + seconds, std::move(fire), handle});
        return handle;
    }
    // Moves time to now + seconds and runs what falls due on the way. The search starts again
    // after each task, because a task may schedule another that is due within the same step. A
    // task set for 4 s stays put after advance(3.9) and runs in a following advance(0.2), which
    // ends at 4.1.
    void advance(double seconds)
    {
        const double until = now + seconds;
        for (;;) {
            auto due = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.at <= until; });
            if (due == tasks.end())
                break;
            // Copied out and erased before it runs: the callback may schedule again, which can
            // reallocate the vector and leave the iterator dangling.
            Task task = *due;
            tasks.erase(due);
            // Time stands at the task's own moment while it runs, so a delay it asks for counts
            // from there and not from the end of the step.
            now = task.at;
            if (!task.alive.expired())
                task.fire();
        }
        now = until;
    }
    // Cancelled tasks stay in the vector until their time comes, so the size would count too many;
    // only tasks with a live handle are waiting.
    int pending() const
    {
        return int(std::count_if(tasks.begin(), tasks.end(), [](const Task& t) { return !t.alive.expired(); }));
    }
};

// One call of the context's onWrite. The path leads below the key and is empty when the whole key
// is written.
struct Write {
    QString key;
    QStringList path;
    JSONValue value;
};

// A card holding one field, with a state that writes change and actions that are recorded.
class FieldTest : public ::testing::Test {
protected:
    // The scheduler is set for FieldTasks as a whole and captures this fixture, so every delay a
    // field asks for lands on the manual clock.
    void SetUp() override
    {
        FieldTasks::setScheduler([this](double s, std::function<void()> f) { return clock.schedule(s, std::move(f)); });
    }
    // The scheduler set above points at this fixture's clock, so it must be taken out before the
    // fixture is destroyed.
    void TearDown() override { FieldTasks::setScheduler({}); }

    CardContext context()
    {
        CardContext c = CardTesting::context(calls, CardTesting::scopeWith(roots));
        c.onWrite = [this](const QString& key, const QStringList& path, const JSONValue& value) {
            writes.push_back({key, path, value});
            // A nested write is only recorded. After a commit to "$prefs.on" the roots still hold
            // the old prefs, while a commit to "$name" is read back by the next field drawn.
            if (path.isEmpty())
                roots.insert(key, value);
        };
        c.unavailable = unavailable;
        c.errors = errors;
        return c;
    }
    // The field as drawn now, keeping its state across draws.
    FieldPart field(const char* part)
    {
        // Each call makes a new FieldPart, as a redraw would, from the roots of this moment. What
        // has to last between draws, such as a pending value or a typing burst, lives in the
        // shared state.
        FieldPart f(object(part), context());
        f.state = state;
        // Must follow the assignment of the state: this is the step that lets the kept state
        // notice a reading or a running action that has changed since the last draw.
        f.observe();
        return f;
    }
    std::vector<std::pair<QString, JSONObject>>& actions() { return calls->actions; }

    ManualClock clock;
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    JSONObject roots;
    QHash<QString, QString> unavailable, errors;
    std::vector<Write> writes;
    std::shared_ptr<FieldState> state = std::make_shared<FieldState>();
};

// The parameters a change action is expected to get: the new value and the one before the change,
// or before the whole burst or drag.
JSONObject change(const JSONValue& value, const JSONValue& previous)
{
    return JSONObject{{"value", value}, {"previous", previous}};
}

} // namespace

TEST_F(FieldTest, ReadingsComeFromTheBindingOrTheValue)
{
    roots = object(R"({"name": "Ada", "prefs": {"size": 3}, "tpl": "x"})");
    struct Case {
        const char* part;
        JSONValue read;
        bool bound;
    };
    // A binding is a single reference, and its pipes don't touch the reading: "$name | upper"
    // gives Ada, not ADA. A missing key is still a binding and reads null. Text around the
    // reference, as in "Hi $name", makes it no binding, and the field falls back to its value,
    // which may itself be a reference.
    const Case cases[] = {
        {R"({"field": "N", "bind": "$name"})", JSONValue(QStringLiteral("Ada")), true},
        {R"({"field": "N", "bind": "$prefs.size"})", JSONValue(3), true},
        {R"({"field": "N", "bind": "$name | upper"})", JSONValue(QStringLiteral("Ada")), true},
        {R"({"field": "N", "bind": "$missing"})", JSONValue(), true},
        {R"({"field": "N", "bind": "Hi $name", "value": 7})", JSONValue(7), false},
        {R"({"field": "N", "bind": "plain", "value": "$name"})", JSONValue(QStringLiteral("Ada")), false},
        {R"({"field": "N", "value": "$name | "})", JSONValue(), false},
        {R"({"field": "N", "bind": 5})", JSONValue(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const FieldPart f(object(c.part), context());
        EXPECT_EQ(f.readValue(), c.read);
        EXPECT_EQ(f.binding().has_value(), c.bound);
    }
    // Neither a null label nor a type that isn't text is an error: the label is drawn as a dash
    // and the type falls back to a text field.
    EXPECT_EQ(FieldPart(object(R"({"field": null})"), context()).label(), "—");
    EXPECT_EQ(FieldPart(object(R"({"field": "x", "type": 3})"), context()).fieldType(), "text");
}

TEST_F(FieldTest, ABoundFieldWritesItsKeyAndPathWithoutPipes)
{
    roots = object(R"({"prefs": {"on": false}})");
    // The pipe counts neither for reading nor for writing. Were "not" applied to the reading,
    // false would already show as true and this commit would be no change; were it applied to the
    // write, false would be stored.
    field(R"({"field": "On", "type": "toggle", "bind": "$prefs.on | not"})").commit(JSONValue(true));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].key, "prefs");
    EXPECT_EQ(writes[0].path, QStringList({"on"}));
    EXPECT_EQ(writes[0].value, JSONValue(true));
    EXPECT_TRUE(actions().empty()) << "no on_change: nothing else is called";
    EXPECT_FALSE(state->shown) << "a bound field never keeps a pending value";
    // With no pending value there is nothing to settle, so no timer may be left waiting.
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(FieldTest, CommittingTheShownValueDoesNothing)
{
    roots = object(R"({"pick": 2})");
    const FieldPart f = field(R"({"field": "P", "type": "select", "bind": "$pick", "on_change": "picked"})");
    // Numbers compare by value: 2.0 is the 2 that the key holds, so this is no change.
    f.commit(JSONValue(2.0));
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(actions().empty());
    // A real change does both: it writes the key and calls the action, which gets the old 2 beside
    // the new 3.
    f.commit(JSONValue(3));
    ASSERT_EQ(actions().size(), 1u);
    EXPECT_EQ(actions()[0].first, "picked");
    EXPECT_EQ(actions()[0].second, change(JSONValue(3), JSONValue(2)));
}

TEST_F(FieldTest, AValueFieldShowsTheChangeUntilTheReadingFollowsOrItSettles)
{
    roots = object(R"({"reading": false})");
    const char* part = R"({"field": "Lamp", "type": "toggle", "value": "$reading", "on_change": "lamp"})";
    // Nothing is bound here, so there is no key to write. The action alone carries the change, and
    // the state shows true until the reading says the same or time runs out.
    field(part).commit(JSONValue(true));
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(field(part).shownValue(), JSONValue(true)) << "shown while the outside catches up";
    ASSERT_EQ(actions().size(), 1u);
    // 3.9 and then 0.2 more reach 4.1, so the two checks stand just before and just after the 4 s
    // limit.
    clock.advance(3.9);
    EXPECT_EQ(field(part).shownValue(), JSONValue(true));
    clock.advance(0.2);
    EXPECT_EQ(field(part).shownValue(), JSONValue(false)) << "refused or failed: back after 4 s";

    // The reading follows: the pending value goes at once.
    field(part).commit(JSONValue(true));
    roots.insert("reading", true);
    // No time passes here. Drawing the field observes the reading, which now equals the pending
    // value, and that alone drops it.
    EXPECT_FALSE(field(part).state->shown);

    // The action ran and stopped: settle 2 s after it stopped.
    roots.insert("reading", false);
    // Drawn once so that the state sees the reading back at false before the next change starts.
    field(part);
    field(part).commit(JSONValue(true));
    roots.insert("running", JSONValue(JSONObject{{"lamp", true}}));
    // The action has to be seen running in one draw before a later draw can see that it stopped;
    // without this draw the 2 s wait would have no start.
    field(part);
    clock.advance(1);
    roots.insert("running", JSONValue(JSONObject{}));
    field(part);
    // 1 + 1.9 + 0.2 makes 3.1 s since the commit, still under the 4 s limit, so it must be the
    // shorter wait after the stop that clears the value.
    clock.advance(1.9);
    EXPECT_TRUE(state->shown);
    clock.advance(0.2);
    EXPECT_FALSE(state->shown);
}

TEST_F(FieldTest, TypingWritesEveryKeyAndDeliversOneChangePerBurst)
{
    roots = object(R"({"name": "Bo"})");
    const char* part = R"({"field": "Name", "bind": "$name", "on_change": "renamed"})";
    for (const char* typed : {"Bob", "Bobb", "Bobby"}) {
        // The second argument is false for ordinary typing, which waits for a pause before it
        // calls the action, and true for an edit that is delivered at once.
        field(part).edit(JSONValue(QString::fromUtf8(typed)), false);
        clock.advance(0.3);
    }
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].value, JSONValue(QStringLiteral("Bobby")));
    EXPECT_TRUE(actions().empty());
    // The last key came at 0.6 s and the loop ended at 0.9 without a call, so each key starts the
    // wait anew. This step brings the pause to 0.55 s, which is long enough. The action then gets
    // Bo, the text before the first key, and not Bobb.
    clock.advance(0.25);
    ASSERT_EQ(actions().size(), 1u);
    EXPECT_EQ(actions()[0].second, change(JSONValue(QStringLiteral("Bobby")), JSONValue(QStringLiteral("Bo"))));
    // The start of the burst is forgotten once it is delivered, or the next burst would report Bo
    // as its previous value too.
    EXPECT_FALSE(state->typingStart);

    // Retyping what is shown does nothing; a number in the key becomes a text.
    roots.insert("name", 5);
    // The comparison is with the text as shown: the number 5 shows as "5", so typing that is no
    // change and the key keeps its number.
    field(part).type("5");
    EXPECT_EQ(writes.size(), 3u) << "retyping the shown text writes nothing";
    field(part).type("56");
    EXPECT_EQ(writes.back().value, JSONValue(QStringLiteral("56")));
}

TEST_F(FieldTest, APendingBurstIsDeliveredWhenTheFieldGoesAndAGoneFieldIsNeverResumed)
{
    roots = object(R"({"note": ""})");
    const char* part = R"({"field": "Note", "bind": "$note", "on_change": "noted"})";
    field(part).edit(JSONValue(QStringLiteral("hi")), false);
    // Leaving the field must not lose the last words typed: the flush delivers the burst now and
    // also ends its timer, which the step of 1 s below confirms.
    field(part).flushTyping();
    ASSERT_EQ(actions().size(), 1u);
    EXPECT_EQ(actions()[0].second, change(JSONValue(QStringLiteral("hi")), JSONValue(QString())));
    clock.advance(1);
    EXPECT_EQ(actions().size(), 1u) << "the debounce was cancelled";

    // A field whose state is gone delivers nothing later.
    field(part).edit(JSONValue(QStringLiteral("hey")), false);
    // The fields above are temporaries and the fixture keeps the state between them, so letting go
    // of it here stands for a field that has left the card. The waiting task must then deliver
    // nothing.
    state.reset();
    clock.advance(1);
    EXPECT_EQ(actions().size(), 1u);
}

TEST_F(FieldTest, ClearDeliversAtOnceFromTheTextBeforeTheBurst)
{
    roots = object(R"({"q": "ab"})");
    const char* part = R"({"field": "Find", "type": "search", "bind": "$q", "on_change": "find"})";
    field(part).edit(JSONValue(QStringLiteral("abc")), false);
    // The clearing edit belongs to the burst that is already open, so previous is "ab", the text
    // before "abc" was typed. It also has to end that burst's timer, or the step of 1 s would
    // bring a second call.
    field(part).edit(JSONValue(QString()), true);
    ASSERT_EQ(actions().size(), 1u);
    EXPECT_EQ(actions()[0].second, change(JSONValue(QString()), JSONValue(QStringLiteral("ab"))));
    clock.advance(1);
    EXPECT_EQ(actions().size(), 1u);
}

TEST_F(FieldTest, AHostWithOnChangeGetsChangesThere)
{
    std::vector<QString> changed;
    roots = object(R"({"on": false})");
    CardContext c = context();
    // With onChange set, change actions go there and the ordinary action path stays untouched, so
    // one change is never delivered twice.
    c.onChange = [&](const QString& action, const JSONObject&) { changed.push_back(action); };
    FieldPart f(object(R"({"field": "x", "type": "toggle", "bind": "$on", "on_change": "flip"})"), c);
    f.state = state;
    f.flip();
    EXPECT_EQ(changed, std::vector<QString>({"flip"}));
    EXPECT_TRUE(actions().empty());
}

TEST_F(FieldTest, WritesReachOnlyDeclaredStateKeys)
{
    const JSONValue document = *JSONValue::parse(QByteArray(R"({"state": {"name": {"type": "text"}}})"));
    int stored = 0;
    CardContext c = context();
    // The wrapper lets a write through only when its key is declared under the document's state.
    // Here "name" is and "running" isn't, so one of the two edits arrives. This matters for
    // "running", from which fields read which actions are at work: a field bound to it could
    // otherwise fake that.
    c.onWrite = CardContext::declaredStateOnly(document, [&](auto&&...) { ++stored; });
    for (const char* part : {R"({"field": "a", "bind": "$name"})", R"({"field": "b", "bind": "$running"})"}) {
        FieldPart f(object(part), c);
        f.edit(JSONValue(QStringLiteral("x")), false);
    }
    EXPECT_EQ(stored, 1);
}

TEST_F(FieldTest, SubmitRunsTheActionUnlessItRunsOrTheRowsTakeReturn)
{
    roots = object(R"({"running": {"busy": true}})");
    // Of these three only the first is sent: "busy" is marked as running in the roots, and the
    // number 4 names no action.
    field(R"({"field": "x", "on_submit": "send"})").submit();
    field(R"({"field": "x", "on_submit": "busy"})").submit();
    field(R"({"field": "x", "on_submit": 4})").submit();
    ASSERT_EQ(actions().size(), 1u);
    EXPECT_EQ(actions()[0].first, "send");

    auto keys = std::make_shared<RowKeys>();
    keys->claim("list", 3);
    FieldPart search = field(R"({"field": "x", "type": "search", "on_submit": "send"})");
    search.rowKeys = keys;
    // With the rows claimed and a move made among them, Return belongs to the rows: it counts as a
    // pick, and the list of actions stays at the one call from above.
    keys->move(1, false);
    search.submit();
    EXPECT_EQ(keys->picks(), 1);
    EXPECT_EQ(actions().size(), 1u);
    // The second argument asks for the selection to be extended, which the row keys count apart
    // from plain moves. The result tells whether the rows took the key.
    EXPECT_TRUE(search.moveRow(1, true));
    EXPECT_EQ(keys->extends(), 1);
    keys->release("list");
    EXPECT_FALSE(search.moveRow(1, false)) << "without live rows the arrows move the caret";

    search.focusesSearch = true;
    search.claimFocus();
    EXPECT_TRUE(state->editing);
    auto second = std::make_shared<FieldState>();
    // A copy shares the row keys of the first field but gets a state of its own, so a focus it
    // wrongly took would show there.
    FieldPart other = search;
    other.state = second;
    other.claimFocus();
    EXPECT_FALSE(second->editing) << "only the first search field takes the focus";
}

TEST_F(FieldTest, OnlyAFieldWithASubmitActionTakesReturn)
{
    // The submit text is raw JSON that is pasted into the part, so "4" is a number and "null" a
    // null, while a null pointer leaves the key out altogether.
    struct Case {
        const char* type;
        const char* submit;
        bool takes;
    };
    const Case cases[] = {
        {"text", nullptr, false},     {"text", R"("send")", true},     {"text", "4", false},
        {"textarea", nullptr, false}, {"textarea", R"("send")", true}, {"textarea", "null", false},
        {"search", nullptr, false},   {"search", R"("send")", true},   {"search", R"({"a": 1})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.submit ? c.submit : "-"));
        // Left without its closing brace so that on_submit can be added; the brace follows where
        // the part is parsed.
        QString part = QStringLiteral(R"({"field": "F", "type": "%1")").arg(c.type);
        if (c.submit)
            part += QStringLiteral(R"(, "on_submit": %1)").arg(c.submit);
        view::Inspector ins(FieldPart(object((part + u'}').toUtf8().constData()), context()).body());
        const auto inputs =
            view::findAll(ins.root(), [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
        ASSERT_EQ(inputs.size(), 1u);
        // The input gets a handler only when on_submit is a text. A number, a null or an object
        // counts as no action, the same as a missing key.
        EXPECT_EQ(bool(inputs[0]->as<view::TextInput>()->onSubmit), c.takes);
    }
}

TEST_F(FieldTest, SlidersDeliverAtReleaseOnlyWhenTheValueMoved)
{
    roots = object(R"({"level": 20})");
    const char* part = R"({"field": "Level", "type": "slider", "bind": "$level", "min": 0, "max": 100,
                          "on_change": "set"})";
    // A drag is held between sliding(true) and sliding(false). Each step writes the key so that
    // the card follows the thumb, but the action waits for the release and compares with the 20
    // the drag began at.
    field(part).sliding(true);
    for (double v : {30.0, 50.0, 20.0})
        field(part).slide(v);
    field(part).sliding(false);
    EXPECT_EQ(writes.size(), 3u);
    EXPECT_TRUE(actions().empty()) << "back where it started";

    field(part).sliding(true);
    field(part).slide(40);
    field(part).slide(60);
    // Two steps, one call: previous is 20, where the drag began, and not the 40 passed on the way.
    field(part).sliding(false);
    ASSERT_EQ(actions().size(), 1u);
    EXPECT_EQ(actions()[0].second, change(JSONValue(60), JSONValue(20)));

    const char* live = R"({"field": "L", "type": "slider", "bind": "$level", "max": 100, "live": true,
                          "on_change": "set"})";
    field(live).sliding(true);
    field(live).slide(70);
    field(live).slide(80);
    // The steps to 70 and 80 each called the action, which makes 1 + 2 = 3. A further call at
    // release would tell the last one twice.
    field(live).sliding(false);
    EXPECT_EQ(actions().size(), 3u) << "live: every step, nothing at release";

    // No drag is open, so there is no release to wait for.
    field(part).slide(10); // keyboard: at once
    EXPECT_EQ(actions().size(), 4u);
}

TEST_F(FieldTest, RangesReadOnlyLiteralNumbers)
{
    // A max that isn't above the min is lifted to a hair over it. The range so always has a width
    // above zero, even for min 10 and max 5.
    const FieldPart::SliderRange odd = field(R"({"field": "s", "type": "slider", "min": 10, "max": 5})").sliderRange();
    EXPECT_EQ(odd.min, 10);
    EXPECT_EQ(odd.max, 10 + 1e-9);
    EXPECT_EQ(field(R"({"field": "s", "type": "slider", "step": 0.5})").sliderRange().step, 0.5);
    // With the range ending at 1, a step of 0.5 fits and is kept, while a step of 2 is longer than
    // the range and is dropped, leaving the slider without steps.
    EXPECT_FALSE(field(R"({"field": "s", "type": "slider", "step": 2})").sliderRange().step);
    // A reference is not a literal number, so it isn't looked up and the max stays at its default
    // of 1.
    EXPECT_EQ(field(R"({"field": "s", "type": "slider", "max": "$x"})").sliderRange().max, 1);

    roots = object(R"({"n": "text", "m": 0.1, "big": 1e308})");
    // A reading that is no number still needs a place to stand: the slider takes its min, and the
    // stepper takes 0 or, when one is given, its min.
    EXPECT_EQ(field(R"({"field": "s", "type": "slider", "bind": "$n", "min": 2, "max": 9})").sliderValue(), 2);
    EXPECT_EQ(field(R"({"field": "s", "type": "stepper", "bind": "$n"})").stepperValue(), 0);
    EXPECT_EQ(field(R"({"field": "s", "type": "stepper", "bind": "$n", "min": 3})").stepperValue(), 3);

    // In doubles 0.1 + 0.2 is 0.30000000000000004; the stepper must store 0.3 without that tail.
    field(R"({"field": "s", "type": "stepper", "bind": "$m", "step": 0.2})").increment(1);
    EXPECT_EQ(writes.back().value, JSONValue(0.3));
    const std::size_t before = writes.size();
    // The write above went back into the roots, so "$m" is 0.3 by now and already over this max of
    // 0.1.
    field(R"({"field": "s", "type": "stepper", "bind": "$m", "max": 0.1})").increment(1);
    EXPECT_EQ(writes.size(), before) << "at its max the stepper only goes down";
    // 1e308 + 1e308 passes the largest double and becomes infinity, which JSON has no number for.
    field(R"({"field": "s", "type": "stepper", "bind": "$big", "step": 1e308})").increment(1);
    EXPECT_EQ(writes.size(), before) << "an overflowing step writes nothing";
    // Still from 0.3: the step of -1 is replaced by 1, and one step down gives 0.3 - 1 = -0.7.
    // Taken as it stands, the step would have moved the value up to 1.3.
    field(R"({"field": "s", "type": "stepper", "bind": "$m", "step": -1})").increment(-1);
    EXPECT_EQ(writes.back().value, JSONValue(-0.7)) << "a step that is not positive is 1";
}

TEST_F(FieldTest, TheViewDisablesAndNotesByTheChangeAction)
{
    roots = object(R"({"locked": true, "on": false})");
    // The toggle is the first button drawn. Drawing no button at all counts as not enabled, so
    // front() is never called on an empty list.
    const auto enabled = [](const view::Inspector& ins) {
        const auto buttons = ins.buttons();
        return !buttons.empty() && buttons.front().enabled;
    };
    {
        view::Inspector ins(FieldPart(object(R"({"field": "On", "type": "toggle", "bind": "$on",
                                                 "disabled": "$locked"})"),
                                      context())
                                .body());
        EXPECT_FALSE(enabled(ins));
    }
    roots.insert("locked", false);
    // Both notes are set for the same action to see which one wins: the reason it is unavailable
    // is shown and the error is held back.
    unavailable.insert("go", "Needs a camera");
    errors.insert("go", "It broke");
    {
        view::Inspector ins(
            FieldPart(object(R"({"field": "On", "type": "toggle", "bind": "$on", "on_change": "go"})"), context())
                .body());
        EXPECT_FALSE(enabled(ins)) << "an unavailable change action disables";
        EXPECT_TRUE(ins.texts().contains("Needs a camera"));
        EXPECT_FALSE(ins.texts().contains("It broke"));
    }
    // With only the error left, the note changes to it and the control works again: a failed
    // action may be tried once more.
    unavailable.clear();
    {
        view::Inspector ins(
            FieldPart(object(R"({"field": "On", "type": "toggle", "bind": "$on", "on_change": "go"})"), context())
                .body());
        EXPECT_TRUE(enabled(ins));
        EXPECT_TRUE(ins.texts().contains("It broke"));
        ASSERT_TRUE(ins.press("On"));
        EXPECT_EQ(writes.back().value, JSONValue(true));
    }
}

TEST_F(FieldTest, TheTypeChoosesTheControl)
{
    roots = object(R"({"pick": 3, "n": 5})");
    const auto inputs = [](const view::Inspector& ins) {
        return view::findAll(ins.root(), [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
    };
    // Besides the text types, "number" and "checkbox" are given a plain text input here too. Only
    // "textarea" takes several lines, and the number 5 in the key is shown as the text "5".
    for (const char* type : {"text", "email", "textarea", "number", "checkbox"}) {
        SCOPED_TRACE(type);
        const QString part = QStringLiteral(R"({"field": "F", "type": "%1", "bind": "$n"})").arg(type);
        view::Inspector ins(FieldPart(object(part.toUtf8().constData()), context()).body());
        ASSERT_EQ(inputs(ins).size(), 1u);
        EXPECT_EQ(inputs(ins)[0]->as<view::TextInput>()->multiline, QString(type) == "textarea");
        EXPECT_EQ(inputs(ins)[0]->as<view::TextInput>()->text, "5");
    }
    {
        view::Inspector ins(FieldPart(object(R"({"field": "P", "type": "select", "bind": "$pick",
                                                 "options": ["1", "2", "3"]})"),
                                      context())
                                .body());
        EXPECT_TRUE(ins.texts().contains("3")) << "the number 3 picks the text option 3";
        // The first press opens the menu. Since an option matches the reading, no row for none is
        // offered.
        ASSERT_TRUE(ins.press("3"));
        EXPECT_FALSE(ins.texts().contains("—"));
        ASSERT_TRUE(ins.press("2"));
        EXPECT_EQ(writes.back().value, JSONValue(QStringLiteral("2"))) << "the option's own value, a text";
    }
    {
        view::Inspector ins(FieldPart(object(R"({"field": "P", "type": "select", "bind": "$pick",
                                                 "options": ["a"]})"),
                                      context())
                                .body());
        // The press on "2" above went back into the roots, so the key now holds a text that isn't
        // among these options. The field shows the dash for it and doesn't change the key by
        // itself.
        ASSERT_TRUE(ins.press("—"));
        EXPECT_EQ(ins.menuLabels(), (QStringList{"—", "a"})) << "a row for none first, then the option";
        const std::size_t before = writes.size();
        // This picks the row for none, which is already what the field shows, so nothing is
        // written.
        ASSERT_TRUE(ins.press("—"));
        EXPECT_EQ(writes.size(), before);
    }
    {
        view::Inspector ins(FieldPart(object(R"({"field": "N", "type": "stepper", "bind": "$n", "max": 6,
                                                 "unit": "kg"})"),
                                      context())
                                .body());
        // The unit belongs to the drawn text only: the field shows "5 kg", but the write below is
        // the bare number 6.
        EXPECT_TRUE(ins.texts().contains("5 kg"));
        ASSERT_TRUE(ins.press("Increment"));
        EXPECT_EQ(writes.back().value, JSONValue(6));
    }
}

TEST_F(FieldTest, SegmentedFieldsInACellBecomeAMenuWhenWide)
{
    struct Case {
        const char* options;
        bool menu;
    };
    // Both the number of options and their length count. Four options are too many even at one
    // letter each. Of the rows of three, 7 + 9 + 7 = 23 characters are too wide and 3 + 3 + 5 = 11
    // are not.
    const Case cases[] = {
        {R"(["a", "b", "c", "d"])", true},
        {R"(["Morning", "Afternoon", "Evening"])", true},
        {R"(["One", "Two", "Three"])", false},
        // Twelve characters with combining marks (24 UTF-16 units): still narrow.
        {R"(["e\u0301e\u0301e\u0301e\u0301", "a\u0308a\u0308a\u0308a\u0308", "o\u0302o\u0302o\u0302o\u0302"])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const QString text = QStringLiteral(R"({"field": "", "type": "segmented", "options": %1})").arg(c.options);
        FieldPart f(object(text.toUtf8().constData()), context());
        // Set here because the rule is for a field in a cell's trailing slot, where the width is
        // short.
        f.cellTrailing = true;
        view::Inspector ins(f.content());
        const auto buttons = ins.buttons();
        // A closed menu is a single button, while segments draw one button for each option. The
        // accented row must count its 12 visible characters: its 24 UTF-16 units are more than the
        // 23 that already make a menu.
        EXPECT_EQ(buttons.size() == 1, c.menu);
    }
}

} // namespace merrowby

namespace merrowby {

TEST_F(FieldTest, AColourFieldPicksOneOfTheThirteenHues)
{
    // The order is part of the check: the cases below name the checked swatch by its index in this
    // list, so blue is 7 and gray 12.
    const QStringList hues{"red",  "orange", "yellow", "green", "mint",  "teal", "cyan",
                           "blue", "indigo", "purple", "pink",  "brown", "gray"};
    // The check mark on the swatch of the value only: another case or a hex colour checks none.
    struct Case {
        const char* value;
        qsizetype checked; // index of the checked swatch, -1 for none
    };
    const Case cases[] = {{R"("blue")", 7},     {R"("gray")", 12}, {R"("Blue")", -1},
                          {R"("#0000ff")", -1}, {"null", -1},      {"3", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is pasted in as raw JSON, quotes included, which lets the cases cover a null
        // and a number beside the texts.
        roots = object((QStringLiteral(R"({"hue": )") + c.value + u'}').toUtf8().constData());
        view::Inspector ins(
            field(R"({"field": "Hue", "type": "color", "bind": "$hue", "on_change": "recolor"})").body());
        const auto swatches = ins.buttons();
        ASSERT_EQ(swatches.size(), 13u);
        for (qsizetype i = 0; i < 13; ++i) {
            EXPECT_EQ(swatches[size_t(i)].label, hues[i]);
            EXPECT_EQ(swatches[size_t(i)].symbols, i == c.checked ? QStringList{"checkmark"} : QStringList())
                << hues[i].toStdString();
        }
        // The hue names are the labels of the buttons and are not drawn, so the caption is the
        // only text.
        EXPECT_EQ(ins.texts(), QStringList{"Hue"});
        EXPECT_TRUE(ins.notBuilt().isEmpty());
    }

    // A press commits the hue's name and tells the action; the hue already chosen commits nothing.
    roots = object(R"({"hue": "blue"})");
    view::Inspector ins(field(R"({"field": "Hue", "type": "color", "bind": "$hue", "on_change": "recolor"})").body());
    ASSERT_TRUE(ins.press("blue"));
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(actions().empty());
    ASSERT_TRUE(ins.press("mint"));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, JSONValue(QStringLiteral("mint")));
    ASSERT_EQ(actions().size(), 1u);
    // Previous is still blue: the press on the chosen hue before it left no trace.
    EXPECT_EQ(actions()[0], (std::pair<QString, JSONObject>{"recolor", change(JSONValue(QStringLiteral("mint")),
                                                                              JSONValue(QStringLiteral("blue")))}));

    // The caption stays when the label is empty or hidden: the swatches alone don't say what they pick.
    FieldPart hidden(object(R"({"field": "Tint", "type": "color", "bind": "$hue"})"), context());
    hidden.labelHidden = true;
    EXPECT_EQ(view::Inspector(hidden.content()).texts(), QStringList{"Tint"});
}

} // namespace merrowby

namespace merrowby {

namespace {

// The offset in the text fixes the moment, and the conversion then only changes the zone it is
// shown in. That is what tells apart the two passes of an hour that comes twice: 02:47+02:00 is an
// hour before 02:47+01:00.
QDateTime berlin(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toTimeZone(QTimeZone("Europe/Berlin"));
}

} // namespace

// The date and time fields read the card's clock and zone: a context at a given moment in Berlin.
struct DateFieldTest : FieldTest {
    // Neither the minutes nor the seconds are round, so rounding and dropping them both show in
    // the results. A test that needs another moment assigns it before it calls dated().
    QDateTime now = berlin("2026-03-12T14:37:42+01:00");

    // Draws a field like field() does, but without observing: the parts in these tests are bound,
    // and a bound field has no pending value to settle.
    FieldPart dated(const char* part)
    {
        CardContext c = context();
        // The C locale and a named zone keep month names and day limits the same on every machine.
        // The scope made by context() is replaced as a whole, so the roots are handed over again.
        c.scope = Scope(roots, QLocale::c(), QTimeZone("Europe/Berlin"), now);
        FieldPart f(object(part), c);
        f.state = state;
        return f;
    }
    QStringList drawnButtons(const FieldPart& f)
    {
        QStringList labels;
        for (const view::ButtonInfo& button : view::Inspector(f.body()).buttons())
            labels << button.label;
        return labels;
    }
};

TEST_F(DateFieldTest, SetStoresTodayOrNowToFiveMinutes)
{
    struct Case {
        const char* part;
        JSONValue stored;
    };
    // A date is stored as seconds since the epoch and a time as a text. Without the time, the day
    // is stored as its midnight in Berlin. With it, 14:37:42 goes down to 14:35:00, not to the
    // nearest five minutes.
    const Case cases[] = {
        {R"({"field": "Day", "type": "date", "bind": "$v"})",
         JSONValue(double(berlin("2026-03-12T00:00:00+01:00").toSecsSinceEpoch()))},
        {R"({"field": "Day", "type": "date", "bind": "$v", "time": true})",
         JSONValue(double(berlin("2026-03-12T14:35:00+01:00").toSecsSinceEpoch()))},
        // Only true adds the time.
        {R"({"field": "Day", "type": "date", "bind": "$v", "time": "yes"})",
         JSONValue(double(berlin("2026-03-12T00:00:00+01:00").toSecsSinceEpoch()))},
        {R"({"field": "At", "type": "time", "bind": "$v"})", JSONValue(QStringLiteral("14:35"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // The case before has stored a value under "v", and a field that reads a value draws no
        // "Set", so each case starts from empty roots.
        roots = JSONObject();
        writes.clear();
        view::Inspector ins(dated(c.part).body());
        EXPECT_EQ(ins.texts(),
                  (QStringList{QString::fromUtf8(object(c.part).value("field").stringValue()->toUtf8()), "Set"}));
        ASSERT_TRUE(ins.press("Set"));
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].value, c.stored);
    }
    // Nine past is set to nine o'clock.
    now = berlin("2026-03-12T09:03:00+01:00");
    roots = JSONObject();
    writes.clear();
    view::Inspector ins(dated(R"({"field": "At", "type": "time", "bind": "$v"})").body());
    ASSERT_TRUE(ins.press("Set"));
    // The hour is stored in two digits, and 09:03 goes down to the full hour.
    EXPECT_EQ(writes.back().value, JSONValue(QStringLiteral("09:00")));
}

// With the label hidden (a cell's trailing slot) an empty date or time field is the "Set"
// button alone, which still says what it sets.
TEST_F(DateFieldTest, AHiddenLabelLeavesSetNamingTheField)
{
    for (const char* part :
         {R"({"field": "Due", "type": "date", "bind": "$v"})", R"({"field": "Due", "type": "time", "bind": "$v"})"}) {
        SCOPED_TRACE(part);
        roots = JSONObject();
        FieldPart hidden = dated(part);
        hidden.labelHidden = true;
        view::Inspector ins(hidden.content());
        EXPECT_EQ(ins.texts(), QStringList{"Set"});
        // The drawn text stays short; the field's name is only in the accessibility label, so a
        // screen reader still tells two such buttons apart.
        QStringList spoken;
        for (const view::mod::AccessibilityLabel* label :
             PartDrawing::modifiers<view::mod::AccessibilityLabel>(ins.root()))
            spoken << label->label;
        EXPECT_EQ(spoken, QStringList{"Set Due"});
    }
}

TEST_F(DateFieldTest, StoredValuesThatDontReadShowSet)
{
    // 0 is a number key nobody has stored a day in yet.
    for (const char* value : {R"("2026-03-12")", "null", R"("x")", R"({"a": 1})", "0"}) {
        SCOPED_TRACE(value);
        roots = object((QByteArray(R"({"v": )") + value + "}").constData());
        // A date field reads only numbers of seconds, so even a well-formed day written as a text
        // counts as unset. "Set" being the sole button also shows that no half-read date is drawn
        // beside it.
        EXPECT_EQ(drawnButtons(dated(R"({"field": "Day", "type": "date", "bind": "$v"})")), QStringList{"Set"});
    }
    // A time must be a text with two digits for the minute, an hour up to 23 and a minute up to
    // 59. The number 705 fails the first rule, "7:5" the second, "24:00" the third and "07:60" the
    // last.
    for (const char* value : {"705", R"("7:5")", R"("24:00")", R"("07:60")", R"("")"}) {
        SCOPED_TRACE(value);
        roots = object((QByteArray(R"({"v": )") + value + "}").constData());
        EXPECT_EQ(drawnButtons(dated(R"({"field": "At", "type": "time", "bind": "$v"})")), QStringList{"Set"});
    }
}

TEST_F(DateFieldTest, TheClockMovesItsHourAndMinuteWithinTheDay)
{
    struct Case {
        const char* stored;
        QStringList shown;
        const char* press;
        const char* result;
    };
    // Hour and minute each turn on their own wheel, with no carry from one to the other: a minute
    // up from 23:59 gives 23:00, and a minute down from 18:00 gives 18:59. Seconds are read but
    // not kept, so 07:05:59 with an hour up is stored as 08:05.
    const Case cases[] = {
        // A one-digit hour shows and comes back in two digits.
        {"7:05", {"07", ":", "05"}, "Minute up", "07:06"},    {"07:05:59", {"07", ":", "05"}, "Hour up", "08:05"},
        {"23:59", {"23", ":", "59"}, "Minute up", "23:00"},   {"00:30", {"00", ":", "30"}, "Hour down", "23:30"},
        {"18:00", {"18", ":", "00"}, "Minute down", "18:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.press);
        roots = JSONObject{{"v", JSONValue(QString::fromLatin1(c.stored))}};
        writes.clear();
        view::Inspector ins(dated(R"({"field": "At", "type": "time", "bind": "$v", "on_change": "moved"})").body());
        EXPECT_EQ(ins.texts(), QStringList{"At"} + c.shown);
        ASSERT_TRUE(ins.press(c.press));
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].value, JSONValue(QString::fromLatin1(c.result)));
    }
    EXPECT_EQ(actions().back().first, "moved");

    // Picking a quarter to seven in the evening, a minute at a time.
    roots = JSONObject{{"v", JSONValue(QStringLiteral("18:40"))}};
    // The field is drawn anew for each press so that it reads the time the last press stored; five
    // presses lead from 18:40 to 18:45.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(
            view::Inspector(dated(R"({"field": "At", "type": "time", "bind": "$v"})").body()).press("Minute up"));
    EXPECT_EQ(roots.value("v"), JSONValue(QStringLiteral("18:45")));
}

TEST_F(DateFieldTest, TheMonthCalendarPicksADayWithinTheBounds)
{
    // The calendar's day buttons are labelled with the bare number, so this is how a day is found
    // and pressed.
    const auto day = [](int d) { return QString::number(d); };
    // Without a date the calendar shows today picked and writes nothing until a day is picked.
    roots = JSONObject{{"start", JSONValue(double(berlin("2026-03-10T12:00:00+01:00").toSecsSinceEpoch()))}};
    // The max of 1 is a single second after the epoch, long before the min, so the two bounds
    // contradict each other on purpose.
    const char* part = R"({"field": "Trip", "type": "date", "style": "graphical", "bind": "$v", "min": "$start",
                           "max": 1})";
    view::Inspector ins(dated(part).body());
    EXPECT_EQ(ins.texts().mid(0, 2), (QStringList{"Trip", "March 2026"}));
    EXPECT_TRUE(writes.empty());
    const std::optional<view::ButtonInfo> twelfth = ins.button(day(12));
    ASSERT_TRUE(twelfth);
    EXPECT_EQ(
        view::findAll(*twelfth->element, [](const view::Element& e) { return e.kind() == view::Kind::Shape; }).size(),
        1u)
        << "today is drawn picked";
    // A min after the max leaves the min: the tenth is still open (its noon is the min), the ninth isn't.
    EXPECT_FALSE(ins.button(day(9))->enabled);
    EXPECT_TRUE(ins.button(day(10))->enabled);
    EXPECT_TRUE(ins.button(day(31))->enabled);
    // The picked day keeps the shown time of day; a day's start before the min is held to it.
    ASSERT_TRUE(ins.press(day(20)));
    EXPECT_EQ(writes.back().value, JSONValue(double(berlin("2026-03-20T14:37:42+01:00").toSecsSinceEpoch())));
    // The time of day now comes from the stored 08:00 and no longer from the clock. The tenth at
    // 08:00 lies before the min at noon that day, so the write is lifted to the min itself,
    // although the day's button is open.
    roots.insert("v", JSONValue(double(berlin("2026-03-20T08:00:00+01:00").toSecsSinceEpoch())));
    ASSERT_TRUE(view::Inspector(dated(part).body()).press(day(10)));
    EXPECT_EQ(writes.back().value, roots.value("start"));

    // With the time of day, the clock stands under the month.
    roots.insert("v", JSONValue(double(berlin("2026-03-20T08:00:00+01:00").toSecsSinceEpoch())));
    const QStringList timed = view::Inspector(dated(R"({"field": "Trip", "type": "date", "style": "graphical",
                                                         "bind": "$v", "time": true})")
                                                  .body())
                                  .texts();
    // Only the last three texts are compared, since the month and its days are drawn before them.
    EXPECT_EQ(timed.mid(timed.size() - 3), (QStringList{"08", ":", "00"}));

    // Paging shows another month without picking.
    ASSERT_TRUE(ins.press("Next month"));
    EXPECT_TRUE(ins.texts().contains("April 2026"));
    const std::size_t before = writes.size();
    // Two steps back from April pass March and end in February: the page shown is kept from press
    // to press, apart from the picked date.
    ASSERT_TRUE(ins.press("Previous month"));
    ASSERT_TRUE(ins.press("Previous month"));
    EXPECT_TRUE(ins.texts().contains("February 2026"));
    EXPECT_EQ(writes.size(), before);
}

TEST_F(DateFieldTest, ACompactDateShowsItsDayAndOptionallyItsTime)
{
    const QDateTime stored = berlin("2026-07-04T09:15:00+02:00");
    roots = JSONObject{{"v", JSONValue(double(stored.toSecsSinceEpoch()))}};
    // Made with the same locale as the card's scope, so the test doesn't spell out the short
    // format itself.
    const QString dayText = QLocale::c().toString(QDate(2026, 7, 4), QLocale::ShortFormat);
    view::Inspector plain(dated(R"({"field": "Day", "type": "date", "bind": "$v"})").body());
    EXPECT_EQ(plain.texts(), (QStringList{"Day", dayText}));
    EXPECT_TRUE(plain.notBuilt().isEmpty());
    // The day opens the month calendar.
    ASSERT_TRUE(plain.press(dayText));
    EXPECT_TRUE(plain.texts().contains("July 2026"));

    // The max is the stored moment, 09:15 on that day. A minute down stays within it, while an
    // hour up would end after ten and is refused without a write.
    view::Inspector timed(dated(R"({"field": "Day", "type": "date", "bind": "$v", "time": true, "max": "$v"})").body());
    EXPECT_EQ(timed.texts(), (QStringList{"Day", dayText, "09", ":", "15"}));
    // Within the bounds the clock moves the stored moment; past the max it doesn't.
    ASSERT_TRUE(timed.press("Minute down"));
    EXPECT_EQ(writes.back().value, JSONValue(double(stored.toSecsSinceEpoch() - 60)));
    const std::size_t before = writes.size();
    ASSERT_TRUE(timed.press("Hour up"));
    EXPECT_EQ(writes.size(), before);
}

// Around a change of the zone's offset a wall-clock time may come twice or not at all: the
// first of the two is taken, and a skipped one moves on to the first time that exists.
TEST_F(DateFieldTest, AClockTimeAroundAChangeOfOffsetIsItsFirstMoment)
{
    const char* timedDate = R"({"field": "Day", "type": "date", "bind": "$v", "time": true})";
    struct Case {
        const char* now;
        const char* stored; // what "Set" stores
    };
    // In the second case the clock is already in the repeat of the hour, yet "Set" still takes the
    // first 02:45, which lies 62 minutes back. At 03:02 the hour is past, so 03:00 exists once and
    // is plain rounding.
    const Case cases[] = {
        // The night the clocks go back, 02:00 to 03:00 comes twice; 02:45 is its summer-time one.
        {"2026-10-25T02:47:00+02:00", "2026-10-25T02:45:00+02:00"},
        {"2026-10-25T02:47:00+01:00", "2026-10-25T02:45:00+02:00"},
        {"2026-10-25T03:02:00+01:00", "2026-10-25T03:00:00+01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        now = berlin(c.now);
        roots = JSONObject();
        writes.clear();
        ASSERT_TRUE(view::Inspector(dated(timedDate).body()).press("Set"));
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].value, JSONValue(double(berlin(c.stored).toSecsSinceEpoch())));
    }

    // The morning the clocks go forward there is no 02:30: the clock shows 03:00, the first
    // time after the gap, and moves on from there.
    now = berlin("2026-03-29T10:00:00+02:00");
    // A time alone has no date, so it is the card's current day that decides whether 02:30 exists;
    // that is why the clock was put on the day of the change.
    roots = JSONObject{{"v", JSONValue(QStringLiteral("02:30"))}};
    writes.clear();
    view::Inspector skipped(dated(R"({"field": "At", "type": "time", "bind": "$v"})").body());
    EXPECT_EQ(skipped.texts(), (QStringList{"At", "03", ":", "00"}));
    ASSERT_TRUE(skipped.press("Minute up"));
    ASSERT_EQ(writes.size(), 1u);
    // The step counts from the 03:00 shown and not from the stored 02:30, which would have given
    // 02:31, a time this day doesn't have.
    EXPECT_EQ(writes[0].value, JSONValue(QStringLiteral("03:01")));
}

} // namespace merrowby
