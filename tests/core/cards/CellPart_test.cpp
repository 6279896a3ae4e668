/*
 * Draws card cells from short JSON texts and checks what they show and which actions a press
 * sends. Most tests hand a part, the makeCell factory and optional root values to Drawn, then read
 * texts, buttons or modifiers through its inspector; actions that run are recorded as name and
 * argument pairs in the shared calls. The rules for count texts, selection and status labels are
 * also checked directly, without drawing. CheckCell keeps one inspector over several draws,
 * because a fresh tick lives between updates and the order of stored and running states decides
 * when it ends.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/CellPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using namespace view;

// The CellPart is a temporary that is gone when this returns, so the view from body() has to stand
// on its own.
View makeCell(const JSONObject& part, const CardContext& context)
{
    return CellPart{part, context}.body();
}

TEST(CellPartTest, CountText)
{
    // Numbers are rounded up, then capped: 3.2 gives "4", while 99.5 rounds to 100 and so gives
    // "99+". Zero and below give nothing. A text that reads as a number follows the same rule, so
    // "0" is hidden and "1e1" becomes "10"; other texts show as written, and blank ones not at
    // all.
    struct Case {
        JSONValue count;
        // Empty means that no count is shown, which is different from showing an empty text.
        std::optional<QString> text;
    } cases[] = {
        {0, std::nullopt},
        {-1, std::nullopt},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {3.2, QStringLiteral("4")},
        {0.2, QStringLiteral("1")},
        {99, QStringLiteral("99")},
        {99.5, QStringLiteral("99+")},
        {100, QStringLiteral("99+")},
        {" 12 ", QStringLiteral("12")},
        {"new", QStringLiteral("new")},
        {true, std::nullopt},
        {JSONValue(), std::nullopt},
        {1e300, QStringLiteral("99+")},
        {"1,000", QStringLiteral("1,000")}, // no digit grouping: a text that shows as written
        {"1e1", QStringLiteral("10")},
        {"inf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count.plainText().toStdString());
        EXPECT_EQ(CellPart::countText(c.count), c.text);
    }
}

TEST(CellPartTest, SelectedRule)
{
    // With these root values "$picked" resolves to the number 2 and "$on" to true.
    const CardContext context =
        CardTesting::context(std::make_shared<CardTesting::Calls>(),
                             CardTesting::scopeWith({{QStringLiteral("picked"), 2}, {QStringLiteral("on"), true}}));
    // In the object form both sides must be present and not null; a number and a text match when
    // they read the same, as "2" and 2 do. A binding that does not parse never matches, even when
    // both sides hold the same broken text. Any other form counts by its own truth: 1 is selected,
    // an empty list is not.
    struct Case {
        const char* selected;
        bool expected;
    } cases[] = {
        {R"({"value": 2, "is": 2.0})", true},
        {R"({"value": "2", "is": 2})", true},
        {R"({"value": "$picked", "is": 2})", true},
        {R"({"value": "$picked", "is": 3})", false},
        {R"({"value": null, "is": null})", false},
        {R"({"value": 2})", false},
        {R"({"value": "{$picked", "is": "{$picked"})", false},
        {R"("$on")", true},
        {R"("{$on")", false},
        {R"(1)", true},
        {R"([])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        const JSONValue value = TestJson::json(c.selected);
        EXPECT_EQ(CellPart::isSelected(&value, context), c.expected);
    }
    // A null pointer is accepted and means not selected.
    EXPECT_FALSE(CellPart::isSelected(nullptr, context));
}

TEST(CellPartTest, TextsAndMarks)
{
    // "gone" exists but holds null, so a binding to it resolves without giving a text to show.
    const JSONObject roots{{QStringLiteral("n"), 3}, {QStringLiteral("gone"), JSONValue()}};
    struct Case {
        const char* part;
        // Texts in drawing order: the trailing text comes before the count, hence "5" before "3".
        // A dash takes the place of a main text that is absent or null, and of a subtitle whose
        // binding does not parse. An empty subtitle, a zero count and an unknown status add no
        // text.
        QStringList texts;
    } cases[] = {
        {R"({"subtitle": ""})", {"—"}},
        {R"({"cell": "$gone", "subtitle": "{$n"})", {"—", "—"}},
        {R"({"cell": "Inbox", "count": "$n", "trailing": 5})", {"Inbox", "5", "3"}},
        {R"({"cell": "Inbox", "count": 0, "status": "nope"})", {"Inbox"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(Drawn(c.part, makeCell, roots).texts(), c.texts);
    }

    // A subtitle makes the main text medium; an empty one leaves it regular and shows no line.
    EXPECT_EQ(lookOf(Drawn(R"({"cell": "A", "subtitle": "B"})", makeCell).inspector.root(), "A").weight,
              Weight::medium);
    EXPECT_EQ(lookOf(Drawn(R"({"cell": "A", "subtitle": ""})", makeCell).inspector.root(), "A").weight,
              Weight::regular);

    // The status dot reads its label; "neutral" is idle.
    const Drawn neutral(R"({"cell": "A", "status": "neutral"})", makeCell);
    const auto labels = PartDrawing::modifiers<mod::AccessibilityLabel>(neutral.inspector.root());
    // The size is asserted first because front() on an empty list is undefined.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels.front()->label, "Idle");
    EXPECT_EQ(CellPart::statusLabel(QStringLiteral("bad")), "Problem");

    // Only "cell": a plain row, nothing to press.
    EXPECT_TRUE(Drawn(R"({"cell": "Plain"})", makeCell).inspector.buttons().empty());
}

TEST(CellPartTest, ClickRunsWithArgumentsOrAsksFirst)
{
    const JSONObject roots{{QStringLiteral("row"), JSONValue{{"id", 7}}}};
    {
        // Bindings inside "args" are resolved before the action runs, so the recorded id is the
        // number 7 and not the text "$row.id".
        Drawn drawn(R"({"cell": "Open", "on": "open", "args": {"id": "$row.id"}})", makeCell, roots);
        EXPECT_TRUE(drawn.inspector.press("Open"));
        ASSERT_EQ(drawn.calls->actions.size(), 1u);
        EXPECT_EQ(drawn.calls->actions[0].first, "open");
        EXPECT_EQ(drawn.calls->actions[0].second, (JSONObject{{"id", 7}}));
    }
    {
        // Here "$row.id" resolves to the number 7. The action still runs, just with an empty
        // argument object.
        Drawn drawn(R"({"cell": "Open", "on": "open", "args": "$row.id"})", makeCell, roots);
        EXPECT_TRUE(drawn.inspector.press("Open"));
        ASSERT_EQ(drawn.calls->actions.size(), 1u);
        EXPECT_TRUE(drawn.calls->actions[0].second.isEmpty()); // arguments that are not an object
    }
    {
        Drawn drawn(R"({"cell": "Delete", "on": "remove", "confirm": "Delete it?"})", makeCell);
        EXPECT_TRUE(drawn.inspector.press("Delete"));
        // The press only opens the dialog; the action is recorded after the confirmation and not
        // before.
        EXPECT_TRUE(drawn.calls->actions.empty());
        EXPECT_EQ(drawn.inspector.dialogs(), QStringList{"Delete it?"});
        EXPECT_TRUE(drawn.inspector.confirm("Delete"));
        ASSERT_EQ(drawn.calls->actions.size(), 1u);
        EXPECT_EQ(drawn.calls->actions[0].first, "remove");
    }
    {
        // An action that can't run here: not pressable, and the reason under the row.
        Drawn drawn(R"({"cell": "Call", "on": "call"})", makeCell, {},
                    [](CardContext& c) { c.unavailable.insert("call", "Needs iPhone"); });
        EXPECT_TRUE(drawn.inspector.buttons().empty());
        EXPECT_EQ(drawn.texts(), (QStringList{"Call", "Needs iPhone"}));
    }
}

// A check cell drawn again as its state changes, like a card would.
struct CheckCell {
    // Every draw gets this same record, so presses made across several redraws add up in one list.
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    // The "value" in "args" starts as "old" to show that a tick overwrites it while "id" passes
    // through.
    JSONValue part = TestJson::json(R"({"cell": "Milk", "check": "$done", "on_check": "toggle",
                                        "args": {"id": 7, "value": "old"}})");
    Inspector inspector{empty()};

    View draw(bool done, bool running, QHash<QString, QString> errors = {})
    {
        // "running" maps an action's name to whether it is running, so its key has to match the
        // "on_check" name. The errors are keyed by the same name.
        const JSONObject roots{{QStringLiteral("done"), done},
                               {QStringLiteral("running"), JSONValue{{"toggle", running}}}};
        return CellPart{*part.objectValue(),
                        CardTesting::context(calls, CardTesting::scopeWith(roots), std::move(errors))}
            .body();
    }
    void show(bool done, bool running, QHash<QString, QString> errors = {})
    {
        // The same inspector is updated rather than replaced, which is what carries the user's own
        // tick from one draw to the next.
        inspector.update(draw(done, running, std::move(errors)));
    }
    bool struck() const
    {
        // Also false when no "Milk" text is drawn at all.
        const Element* e = PartDrawing::findText(inspector.root(), QStringLiteral("Milk"));
        return e && e->as<Text>()->runs.front().strikethrough;
    }
};

TEST(CellPartTest, TickShowsAtOnceAndFallsBackWhenTheRunEnds)
{
    CheckCell cell;
    // The error is there from the first draw, so the press below is the only thing that can make
    // it appear.
    cell.show(false, false, {{QStringLiteral("toggle"), QStringLiteral("Couldn't save")}});
    EXPECT_FALSE(cell.struck());
    // The error of "on_check" shows only once the user has ticked here.
    EXPECT_FALSE(cell.inspector.texts().contains("Couldn't save"));

    ASSERT_TRUE(cell.inspector.press("Milk"));
    ASSERT_EQ(cell.calls->actions.size(), 1u);
    EXPECT_EQ(cell.calls->actions[0].first, "toggle");
    EXPECT_EQ(cell.calls->actions[0].second, (JSONObject{{"id", 7}, {"value", true}}));
    // Nothing was redrawn with a new stored value: "done" is still false, and the strike comes
    // from the cell's own tick.
    EXPECT_TRUE(cell.struck());
    EXPECT_TRUE(cell.inspector.texts().contains("Couldn't save"));

    // While it runs a second tick does nothing and the tick stays.
    cell.show(false, true);
    EXPECT_TRUE(cell.struck());
    // The press itself still succeeds; it is the cell that ignores it, so the count of actions
    // stays at 1.
    ASSERT_TRUE(cell.inspector.press("Milk"));
    EXPECT_EQ(cell.calls->actions.size(), 1u);

    // The run ends without changing the stored value: the mark returns to it.
    cell.show(false, false);
    EXPECT_FALSE(cell.struck());

    // A stored value that catches up clears the tick too.
    ASSERT_TRUE(cell.inspector.press("Milk"));
    cell.show(true, false);
    EXPECT_TRUE(cell.struck());
    ASSERT_TRUE(cell.inspector.press("Milk"));
    // The value sent is the opposite of what is shown: the cell stands ticked, so this press asks
    // for false.
    EXPECT_EQ(cell.calls->actions.back().second.value("value"), JSONValue(false));
}

TEST(CellPartTest, SelectedAndTrailingPart)
{
    // A ticked cell is struck through elsewhere; when it is also selected the strike is dropped
    // and the text turns white.
    const Drawn selected(R"({"cell": "Pick", "check": true, "selected": true, "status": "good"})", makeCell);
    const PartDrawing::TextLook look = lookOf(selected.inspector.root(), "Pick");
    EXPECT_EQ(look.color, PartDrawing::rgba(Color::white()));
    EXPECT_FALSE(PartDrawing::findText(selected.inspector.root(), "Pick")->as<Text>()->runs.front().strikethrough);

    // The trailing part sees the cell's trailing flags; nothing else does.
    const Drawn trailing(R"({"cell": "Name", "trailing": {"text": "x"}})", makeCell);
    const Element* x = PartDrawing::findText(trailing.inspector.root(), "x");
    ASSERT_TRUE(x);
    // The fallback is false, so true here can only come from a value set in the environment around
    // the trailing part.
    EXPECT_TRUE(x->env->valueOr<bool>(CardEnvironment::cellTrailing, false));
    EXPECT_TRUE(x->env->valueOr<bool>(CardEnvironment::fieldLabelHidden, false));
    const Element* name = PartDrawing::findText(trailing.inspector.root(), "Name");
    EXPECT_FALSE(name->env->valueOr<bool>(CardEnvironment::cellTrailing, false));
}
} // namespace
} // namespace merrowby
