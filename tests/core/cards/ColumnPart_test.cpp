/*
 * Draws columns from JSON and checks their alignment, spacing and which children show. Two views
 * of the result matter: the Stack node holds the children as built, while the element's own
 * children are those laid out. A hidden child is in the first but not in the second, which is why
 * the counts differ between the tests.
 */
#include "core/cards/ColumnPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using namespace view;

// The builder given to Drawn, which supplies the context after the test has had a chance to change
// it.
View makeColumn(const JSONObject& part, const CardContext& context)
{
    return ColumnPart{part, context}.body();
}

TEST(ColumnPartTest, StacksChildrenFullWidthAtTheAlignment)
{
    struct Case {
        const char* part;
        bool compact;
        HAlign alignment;
        double spacing;
    };
    // Without "gap" the spacing is 8. Named gaps shrink when compact, so "m" gives 8 there rather
    // than 12. A number is no gap name: 12 falls back to the default, which is 4 when compact. A
    // missing "align" means leading.
    const Case cases[] = {
        {R"({"column": [{"text": "a"}, {"text": "b"}]})", false, HAlign::Leading, 8},
        {R"({"column": [{"text": "a"}, {"text": "b"}], "align": "end"})", false, HAlign::Trailing, 8},
        {R"({"column": [{"text": "a"}, {"text": "b"}], "align": "center", "gap": "m"})", true, HAlign::Center, 8},
        {R"({"column": [{"text": "a"}, {"text": "b"}], "align": "start", "gap": "l"})", false, HAlign::Leading, 16},
        {R"({"column": [{"text": "a"}, {"text": "b"}], "gap": 12})", true, HAlign::Leading, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, makeColumn, {}, [&](CardContext& ctx) { ctx.compact = c.compact; });
        EXPECT_EQ(drawn.texts(), QStringList({"a", "b"})) << c.part;
        const Stack* stack = drawn.inspector.root().as<Stack>();
        EXPECT_NE(stack, nullptr) << c.part;
        // A failed expectation skips to the next case instead of ending the test, and keeps the
        // null stack from being read below.
        if (!stack)
            continue;
        EXPECT_EQ(stack->kind, Stack::Kind::Vertical);
        EXPECT_EQ(stack->alignment.h, c.alignment) << c.part;
        EXPECT_EQ(stack->spacing, c.spacing) << c.part;
        const auto frames = modifiers<Frame>(drawn.inspector.root());
        EXPECT_GE(frames.size(), 2u) << c.part;
        if (frames.size() < 2u)
            continue;
        // The first and the last frame found must both fill the width at the column's alignment;
        // children sized to their content would not line up at the far edge.
        for (const Frame* frame : {frames[0], frames.back()}) {
            EXPECT_EQ(frame->maxWidth, infinity) << c.part;
            EXPECT_EQ(frame->alignment, (Alignment{c.alignment, VAlign::Center})) << c.part;
        }
    }
}

TEST(ColumnPartTest, ChildrenAreHiddenByTheirOwnRulesOnly)
{
    // Each of the first two children is hidden by a rule of its own, and the 5 is no part at all.
    // Only c is left to draw.
    const Drawn drawn(
        R"({"column": [{"text": "a", "platforms": ["ios"]}, {"text": "b", "when": false}, {"text": "c"}, 5]})",
        makeColumn);
    EXPECT_EQ(drawn.texts(), QStringList{"c"});
    // Every child keeps its slot in the stack as built; the hidden ones draw nothing there
    // (and take no room once the stack is laid out).
    EXPECT_EQ(drawn.inspector.root().as<Stack>()->children.size(), 4u);

    // Buttons inside a column still run their actions through the card's context.
    Drawn button(R"({"column": [{"button": "Go", "on": "go"}]})", makeColumn);
    ASSERT_TRUE(button.inspector.press(QStringLiteral("Go")));
    ASSERT_EQ(button.calls->actions.size(), 1u);

    // An empty list, an object in place of a list and a missing key all still build a stack, just
    // one without children.
    for (const char* empty : {R"({"column": []})", R"({"column": {}})", R"({})"})
        EXPECT_TRUE(Drawn(empty, makeColumn).inspector.root().as<Stack>()->children.empty()) << empty;
}

TEST(ColumnPartTest, HiddenChildrenAddNoGap)
{
    // The hidden child keeps its full-width frame, yet the stack lays out only the two shown.
    const Drawn drawn(R"({"column": [{"text": "a"}, {"text": "b", "when": false}, {"text": "c"}]})", makeColumn);
    const Element& stack = drawn.inspector.root();
    // Two children mean one gap, 8 wide here. An element left for b would bring a second gap and
    // push c down.
    ASSERT_EQ(stack.children.size(), 2u);
    EXPECT_EQ(view::texts(stack.children[0]), QStringList{"a"});
    EXPECT_EQ(view::texts(stack.children[1]), QStringList{"c"});
}

} // namespace
} // namespace merrowby
