/*
 * Checks the steps part at two levels: the list of steps it reads from the JSON, and the view tree
 * it draws from them. stepsOf stops at the first level; the other tests draw through makeSteps and
 * search the tree for marks, connector lines, buttons and scroll areas. State and label rules
 * carry through from the steps to the symbols, colours and accessibility labels. The number of
 * steps matters as well: from StepsPart::pagedFrom on, the part scrolls and builds one page,
 * except in a widget.
 */
#include "core/cards/ListPart_p.h"
#include "core/cards/StepsPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

View makeSteps(const JSONObject& part, const CardContext& context)
{
    return StepsPart{part, context}.body();
}

std::vector<StepsPart::Step> stepsOf(const char* part, JSONObject roots = {})
{
    const JSONValue value = TestJson::json(part);
    auto calls = std::make_shared<CardTesting::Calls>();
    // The part must be a JSON object, as objectValue() is dereferenced unchecked. The context gets
    // a fresh record of calls and just the roots passed in.
    return StepsPart{*value.objectValue(), CardTesting::context(calls, CardTesting::scopeWith(std::move(roots)))}
        .steps();
}

// The fills of the connector lines, in drawing order (the thin rectangles between marks).
std::vector<Rgba> connectors(const Element& root)
{
    std::vector<Rgba> out;
    for (const Element* e : findAll(root, [](const Element& e) {
             const Modified* m = e.as<Modified>();
             if (!m)
                 return false;
             const Frame* f = std::get_if<Frame>(&m->modifier);
             // A connector in a column is thin in width and one in a row is thin in height, so
             // either match counts.
             return f && ((f->width == StepsPart::connectorThickness) || (f->height == StepsPart::connectorThickness));
         })) {
        const Shape* shape = e->children.front().as<Shape>();
        // Frames of that thickness whose first child isn't a filled shape are passed over.
        if (shape && shape->fill)
            out.push_back(shape->fill->resolve(ColorScheme::Light));
    }
    return out;
}

// The symbol names drawn, and the colour of the first one.
Rgba symbolColour(const Element& root, const QString& name)
{
    for (const Element* e : findAll(root, [&](const Element& e) {
             const Symbol* s = e.as<Symbol>();
             // A symbol without a colour of its own takes the foreground of the environment it was
             // drawn in, so the colour is resolved there and not against a fixed scheme.
             return s && s->name == name;
         }))
        return e->as<Symbol>()->color.value_or(e->env->foreground).resolve(*e->env);
    // Marks the test as failed but lets it go on with a default colour.
    ADD_FAILURE() << "no symbol " << name.toStdString();
    return {};
}

TEST(StepsPart, ReadsEachStepFromItsItemOrTheKeys)
{
    // Without per-step keys the item itself is read. States are normalised (" Done " becomes
    // "done", "shipping" becomes "pending"), the number 0 is a real note, and a bare string serves
    // as both label and item.
    const std::vector<StepsPart::Step> plain = stepsOf(R"({"steps": [
        {"label": null, "name": "Build", "state": " Done ", "note": ""},
        {"title": "Test", "state": "shipping", "note": 0},
        "Deploy"]})");
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].label, "Build");
    EXPECT_EQ(plain[0].state, "done");
    EXPECT_EQ(plain[0].note, std::nullopt); // an empty note is no note
    EXPECT_EQ(plain[1].label, "Test");
    EXPECT_EQ(plain[1].state, "pending");
    EXPECT_EQ(plain[1].note, QString("0"));
    EXPECT_EQ(plain[2].label, "Deploy");
    EXPECT_EQ(plain[2].item, JSONValue("Deploy"));

    // Per-step keys read the item scope; the index counts from 0; a key that fails to parse
    // gives an empty label, "pending" and no note; literal elements are not evaluated.
    const std::vector<StepsPart::Step> keyed = stepsOf(
        R"({"steps": "$stages", "label": "{$index}: {$item.n}", "state": "$item.s", "note": "$item.t | upper"})",
        {{"stages", TestJson::json(R"([{"n": "a", "s": "active", "t": "now"}, {"n": "$x", "s": null}])")}});
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed[0].label, "0: a");
    EXPECT_EQ(keyed[0].state, "active");
    EXPECT_EQ(keyed[0].note, QString("NOW"));
    EXPECT_EQ(keyed[1].label, "1: $x");
    EXPECT_EQ(keyed[1].state, "pending");
    // This item has no "t", and upper-casing nothing still gives no note instead of an empty one.
    EXPECT_EQ(keyed[1].note, std::nullopt);

    const std::vector<StepsPart::Step> broken =
        stepsOf(R"({"steps": ["a"], "label": "{$item", "state": "{$item", "note": "{$x"})");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].label, "");
    EXPECT_EQ(broken[0].state, "pending");
    EXPECT_EQ(broken[0].note, std::nullopt);
}

TEST(StepsPart, NothingToShowGivesTheEmptyText)
{
    // An empty list, a missing root, an object in place of a list, text that doesn't parse and no
    // "steps" at all end the same way.
    for (const char* part : {R"({"steps": []})", R"({"steps": "$missing"})", R"({"steps": {"a": 1}})",
                             R"({"steps": "{broken"})", R"({})"}) {
        SCOPED_TRACE(part);
        Drawn d(part, makeSteps);
        EXPECT_EQ(d.texts(), QStringList{"Nothing yet"});
    }
}

TEST(StepsPart, MarksAndConnectorsFollowTheStates)
{
    // "Rest" is a bare string with no state, so it is drawn as pending. The orange accent makes
    // the active mark's colour differ from the system accent tested further down.
    Drawn d(R"({"steps": [{"name": "Build", "state": "done"}, {"name": "Test", "state": "active"},
                          {"name": "Ship", "state": "failed"}, {"name": "Tell", "state": "skipped"}, "Rest"]})",
            makeSteps, {}, [](CardContext& c) { c.accent = Color::hue(Hue::Orange); });
    EXPECT_EQ(d.texts(), (QStringList{"Build", "Test", "Ship", "Tell", "Rest"}));
    EXPECT_EQ(d.inspector.symbols(), (QStringList{"checkmark.circle.fill", "circle.inset.filled", "xmark.circle.fill",
                                                  "minus.circle", "circle"}));
    EXPECT_EQ(symbolColour(d.inspector.root(), "checkmark.circle.fill"),
              Color::hue(Hue::Green).resolve(ColorScheme::Light));
    EXPECT_EQ(symbolColour(d.inspector.root(), "circle.inset.filled"),
              Color::hue(Hue::Orange).resolve(ColorScheme::Light));
    EXPECT_EQ(symbolColour(d.inspector.root(), "xmark.circle.fill"), Color::hue(Hue::Red).resolve(ColorScheme::Light));

    // One connector fewer than steps: green at 60% below the done step, faint below the others.
    const std::vector<Rgba> lines = connectors(d.inspector.root());
    // A line takes its colour from the step before it: lines[0] follows "Build", which is done,
    // and lines[3] follows "Tell". The size is asserted first because the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], Color::hue(Hue::Green).opacity(0.6).resolve(ColorScheme::Light));
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], Color::primary().opacity(0.1).resolve(ColorScheme::Light));

    // Pending and skipped labels are secondary, the others primary.
    const Rgba secondary = Color::secondary().resolve(ColorScheme::Light);
    EXPECT_NE(PartDrawing::lookOf(d.inspector.root(), "Build").color, secondary);
    EXPECT_EQ(PartDrawing::lookOf(d.inspector.root(), "Tell").color, secondary);
    EXPECT_EQ(PartDrawing::lookOf(d.inspector.root(), "Rest").color, secondary);

    // Without a card accent the active mark takes the system accent.
    Drawn plain(R"({"steps": [{"label": "A", "state": "active"}]})", makeSteps);
    EXPECT_EQ(symbolColour(plain.inspector.root(), "circle.inset.filled"), Color::accent().resolve(ColorScheme::Light));
    // A single step has nothing to be joined to.
    EXPECT_TRUE(connectors(plain.inspector.root()).empty());
}

TEST(StepsPart, TheRowIsTriedFirstOnlyWhenAskedForExactly)
{
    // A FirstFit stack holds alternative layouts, so counting them shows whether the part offers a
    // row at all.
    const auto firstFits = [](const Drawn& d) {
        return findAll(d.inspector.root(),
                       [](const Element& e) {
                           const Stack* s = e.as<Stack>();
                           return s && s->kind == Stack::Kind::FirstFit;
                       })
            .size();
    };
    Drawn row(R"({"steps": ["a", "b"], "direction": "horizontal"})", makeSteps);
    EXPECT_EQ(firstFits(row), 1u);
    // The row's connectors run across (a height of 1.5), the column's down.
    const Stack& choice = *row.inspector.root().as<Stack>();
    // The order of the children is the order of preference: the row comes first and the column is
    // what's left when it doesn't fit.
    ASSERT_EQ(choice.children.size(), 2u);
    EXPECT_EQ(choice.children[0].node().as<Stack>()->kind, Stack::Kind::Horizontal);
    EXPECT_EQ(choice.children[1].node().as<Stack>()->kind, Stack::Kind::Vertical);

    // Unlike a state, the direction is matched with its case, so "Horizontal" gives the plain
    // column.
    Drawn capital(R"({"steps": ["a", "b"], "direction": "Horizontal"})", makeSteps);
    EXPECT_EQ(firstFits(capital), 0u);
}

TEST(StepsPart, AClickRunsTheActionWithTheItemOnly)
{
    Drawn d(R"({"steps": [{"name": "a"}, {"name": "b", "state": "done", "note": "2 min"}], "on_select": "open"})",
            makeSteps);
    const std::vector<ButtonInfo> buttons = d.inspector.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    // A button is found by the texts inside it joined with a space, here the label "b" and the
    // note "2 min".
    ASSERT_TRUE(d.inspector.press("b 2 min"));
    ASSERT_EQ(d.calls->actions.size(), 1u);
    EXPECT_EQ(d.calls->actions[0].first, "open");
    // The action receives the element as it stood in the list, under "item"; neither the index nor
    // the derived state is added.
    EXPECT_EQ(JSONValue(d.calls->actions[0].second),
              TestJson::json(R"({"item": {"name": "b", "state": "done", "note": "2 min"}})"));

    const std::vector<const mod::AccessibilityLabel*> labels =
        PartDrawing::modifiers<mod::AccessibilityLabel>(d.inspector.root());
    ASSERT_EQ(labels.size(), 2u);
    // The first step names no state, and the label read out still gives the one it fell back to.
    EXPECT_EQ(labels[0]->label, "a, pending");
    EXPECT_EQ(labels[1]->label, "b, done, 2 min");

    // A number names no action, so the steps are drawn without buttons.
    Drawn numbered(R"({"steps": ["a"], "on_select": 3})", makeSteps);
    EXPECT_TRUE(numbered.inspector.buttons().empty());
}

TEST(StepsPart, ALongSequenceScrollsAndBuildsItsStepsAPageAtATime)
{
    const auto roots = [](size_t count) {
        JSONArray stages;
        // Names are the indexes from 0, so the texts show which steps were built; the states
        // alternate, with even steps active and odd ones done.
        for (size_t i = 0; i < count; ++i)
            stages.push_back(JSONValue{{"name", QString::number(i)}, {"state", i % 2 ? "done" : "active"}});
        return JSONObject{{QStringLiteral("stages"), JSONValue(std::move(stages))}};
    };
    const char* part = R"({"steps": "$stages", "label": "$item.name", "direction": "horizontal"})";
    const auto scrolls = [](const Drawn& d) {
        return findAll(d.inspector.root(), [](const Element& e) { return e.kind() == Kind::Scroll; }).size();
    };

    // Short of the limit every step is drawn, the row tried first, and nothing scrolls.
    const Drawn shorter(part, makeSteps, roots(StepsPart::pagedFrom - 1));
    // With a label and no note a step draws one text, so the number of texts is the number of
    // steps. pagedFrom - 1 steps counted from 0 end at pagedFrom - 2.
    EXPECT_EQ(shorter.texts().size(), qsizetype(StepsPart::pagedFrom - 1));
    EXPECT_EQ(shorter.texts().last(), QString::number(StepsPart::pagedFrom - 2));
    EXPECT_EQ(scrolls(shorter), 0u);

    // From it, and up to a hundred thousand, the part scrolls and holds only its first page of
    // steps, each still joined to the next by its connector.
    for (size_t count : {StepsPart::pagedFrom, size_t(100000)}) {
        SCOPED_TRACE(count);
        const Drawn longer(part, makeSteps, roots(count));
        EXPECT_EQ(scrolls(longer), 1u);
        // The same number is expected for both counts: what is built depends on the page size and
        // not on the length of the list.
        EXPECT_EQ(longer.texts().size(), ListPart::firstRowsBuilt);
        EXPECT_EQ(longer.texts().first(), "0");
        EXPECT_EQ(longer.texts().last(), QString::number(ListPart::firstRowsBuilt - 1));
        // As many connectors as steps, not one fewer as in a short list: the last step built has a
        // successor that isn't built yet, and its line is drawn all the same.
        EXPECT_EQ(connectors(longer.inspector.root()).size(), size_t(ListPart::firstRowsBuilt));
    }

    // In a widget, which doesn't scroll, every step is drawn as before.
    const Drawn widget(R"({"steps": "$stages", "label": "$item.name"})", makeSteps, roots(StepsPart::pagedFrom),
                       [](CardContext& c) { c.inWidget = true; });
    // This is the very count that pages outside a widget, so the widget setting has to win over
    // the limit.
    EXPECT_EQ(widget.texts().size(), qsizetype(StepsPart::pagedFrom));
    EXPECT_EQ(scrolls(widget), 0u);
}

} // namespace
} // namespace merrowby
