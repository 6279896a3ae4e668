/*
 * Checks the view that a row of card parts builds: which children it keeps, the spaces between
 * them, the leading number, the messages below, and the wrapping and overlapping forms. Most tests
 * pass a JSON part and makeRow to Drawn, with optional root values and a callback that adjusts the
 * context, and then search the finished tree for stacks, texts and modifiers. ChildContexts
 * instead asks RowPart directly for the context it hands to a child. Elements found in a tree
 * belong to its Drawn, which has to outlive them.
 */
#include "core/cards/Design.h"
#include "core/cards/RowPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::lookOf;
using PartDrawing::modifiers;
using namespace view;

// Has the shape Drawn expects of a view factory, so each test draws a RowPart on its own, with no
// card around it.
View makeRow(const JSONObject& part, const CardContext& context)
{
    return RowPart{part, context}.body();
}

// The row's own stack: the first horizontal stack of the tree.
const Element* rowStack(const Element& root)
{
    // A vertical stack that holds the row and its messages is passed over, since only a horizontal
    // one matches. A wrapping row has a flow stack instead, for which firstStack is the helper.
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Stack>() != nullptr; }))
        if (e->as<Stack>()->kind == Stack::Kind::Horizontal)
            return e;
    return nullptr;
}

// The items of the row: "|" for a flexible space, else the texts the item draws.
QStringList items(const Drawn& drawn)
{
    const Element* stack = rowStack(drawn.inspector.root());
    // A fatal assertion needs a function that returns nothing, so the failure is noted here and
    // the check below leaves before the null is used.
    EXPECT_NE(stack, nullptr);
    QStringList out;
    if (!stack)
        return out;
    for (const Element& child : stack->children) {
        if (const Spacer* s = child.as<Spacer>()) {
            // A minimum of 0 lets the space shrink to nothing when the children need the width.
            EXPECT_EQ(s->minLength, 0);
            out << QStringLiteral("|");
        } else {
            // A child that draws no text adds an empty string, so a hidden child that still took a
            // place would show up in the comparison.
            out << view::texts(child).join(u' ');
        }
    }
    return out;
}

// "b" is for another platform than the one drawn here, so three children are left: a, c and d.
const char* const abc = R"([{"text": "a"}, {"text": "b", "platforms": ["ios"]}, {"text": "c"}, {"text": "d"}])";

TEST(RowPartTest, ChildrenInOrderWithFlexibleSpaces)
{
    // "justify" is pasted into the part as raw JSON: a text brings its own quotes, 3 goes in as a
    // number, and null leaves the key out.
    struct Case {
        const char* justify;
        QStringList items;
    };
    // The three kept children get one space after them for "start", one before for "end", both for
    // "center", and 3 - 1 = 2 between them for "between". An unknown word or a number adds none,
    // as if the key were absent.
    const Case cases[] = {
        {nullptr, {"a", "c", "d"}},
        {"\"start\"", {"a", "c", "d", "|"}},
        {"\"center\"", {"|", "a", "c", "d", "|"}},
        {"\"end\"", {"|", "a", "c", "d"}},
        // A child for another platform takes no place and no space.
        {"\"between\"", {"a", "|", "c", "|", "d"}},
        {"\"around\"", {"a", "c", "d"}},
        {"3", {"a", "c", "d"}},
    };
    for (const Case& c : cases) {
        const QString part = c.justify ? QStringLiteral(R"({"row": %1, "justify": %2})").arg(abc, c.justify)
                                       : QStringLiteral(R"({"row": %1})").arg(abc);
        EXPECT_EQ(items(Drawn(part.toUtf8().constData(), makeRow)), c.items) << part.toStdString();
    }
    // An empty, mistyped or absent "row" still builds its horizontal stack, only without children;
    // items() would report a missing stack.
    for (const char* empty : {R"({"row": []})", R"({"row": "x"})", R"({})"}) {
        const Drawn drawn(empty, makeRow);
        EXPECT_TRUE(items(drawn).isEmpty()) << empty;
        EXPECT_TRUE(drawn.texts().isEmpty()) << empty;
    }
}

TEST(RowPartTest, ChildHiddenByWhenAddsNoGap)
{
    EXPECT_EQ(items(Drawn(R"({"row": [{"text": "a"}, {"text": "b", "when": false}, {"text": "c"}]})", makeRow)),
              QStringList({"a", "c"}));
}

TEST(RowPartTest, SpacingAndAlignment)
{
    struct Case {
        const char* part;
        bool compact;
        double spacing;
        VAlign alignment;
    };
    // Without "gap" the spacing is 8, or 4 when compact. A named gap depends on compactness too:
    // "m" is 12, but 8 when compact. For "align" only "start" and "end" move the children off the
    // centre; an unknown word such as "top" falls back to it.
    const Case cases[] = {
        {R"({"row": []})", false, 8, VAlign::Center},
        {R"({"row": []})", true, 4, VAlign::Center},
        {R"({"row": [], "gap": 8})", false, 8, VAlign::Center},
        {R"({"row": [], "gap": "xs"})", true, 2, VAlign::Center},
        {R"({"row": [], "gap": "m"})", false, 12, VAlign::Center},
        {R"({"row": [], "gap": "m"})", true, 8, VAlign::Center},
        {R"({"row": [], "gap": "l", "align": "start"})", false, 16, VAlign::Top},
        {R"({"row": [], "align": "end"})", false, 8, VAlign::Bottom},
        {R"({"row": [], "align": "center"})", false, 8, VAlign::Center},
        {R"({"row": [], "align": "top"})", false, 8, VAlign::Center},
    };
    for (const Case& c : cases) {
        const Drawn drawn(c.part, makeRow, {}, [&](CardContext& ctx) { ctx.compact = c.compact; });
        const Stack* stack = rowStack(drawn.inspector.root())->as<Stack>();
        EXPECT_EQ(stack->spacing, c.spacing) << c.part;
        EXPECT_EQ(stack->alignment.v, c.alignment) << c.part;
    }
}

TEST(RowPartTest, MessagesOfTheButtonsUnderTheRow)
{
    // "send" has both an error and an unavailable text, to show which one wins. "send" and "scan"
    // share the same text, to show that it is drawn once.
    auto messages = [](CardContext& ctx) {
        ctx.errors.insert(QStringLiteral("save"), QStringLiteral("Disk full."));
        ctx.errors.insert(QStringLiteral("send"), QStringLiteral("Offline."));
        ctx.unavailable.insert(QStringLiteral("send"), QStringLiteral("b: needs a phone"));
        ctx.unavailable.insert(QStringLiteral("scan"), QStringLiteral("b: needs a phone"));
        ctx.unavailable.insert(QStringLiteral("call"), QStringLiteral("a: no modem"));
    };
    // Expected below the children: the two unavailable texts, sorted, so "a: no modem" comes
    // before "b: needs a phone" although its button is last of the three. Then "Disk full." twice,
    // for "Save" and "Again". "Offline." is missing because "send" is unavailable. The text child
    // and the button for another platform add nothing, although both name "save".
    const Drawn drawn(R"({"row": [
        {"button": "Save", "on": "save"},
        {"button": "Send", "on": "send"},
        {"button": "Scan", "on": "scan"},
        {"button": "Call", "on": "call"},
        {"button": "Again", "on": "save"},
        {"text": "not a button", "on": "save"},
        {"button": "Hidden", "on": "save", "platforms": ["ios"]}
    ]})",
                      makeRow, {}, messages);
    // Each button leaves its message to the row; unavailable texts once each, sorted, then
    // the errors of every button in order.
    EXPECT_EQ(drawn.texts(), QStringList({"Save", "Send", "Scan", "Call", "Again", "not a button", "a: no modem",
                                          "b: needs a phone", "Disk full.", "Disk full."}));
    EXPECT_EQ(lookOf(drawn.inspector.root(), QStringLiteral("a: no modem")).color,
              Color::secondary().resolve(ColorScheme::Light));
    const auto error = lookOf(drawn.inspector.root(), QStringLiteral("Disk full."));
    EXPECT_EQ(error.color, Color::hue(Hue::Red).resolve(ColorScheme::Light));
    EXPECT_EQ(error.font.size, 11);
    // No line limit, so a long message can wrap instead of being cut.
    EXPECT_EQ(error.element->env->lineLimit, std::nullopt);

    const Drawn quiet(R"({"row": [{"button": "Save", "on": "save"}]})", makeRow);
    // Without messages the row is just its content.
    ASSERT_NE(quiet.inspector.root().as<Stack>(), nullptr);
    // The horizontal stack is the root itself here: nothing is wrapped around the row when there
    // is no message to hold.
    EXPECT_EQ(quiet.inspector.root().as<Stack>()->kind, Stack::Kind::Horizontal);
}

TEST(RowPartTest, ChildContexts)
{
    const JSONValue plain = TestJson::json(R"({"button": "A", "on": "a"})");
    const JSONValue primary = TestJson::json(R"({"button": "B", "on": "b", "style": "primary"})");
    const JSONValue styled = TestJson::json(R"({"button": "C", "on": "c", "style": 5})");
    const JSONValue text = TestJson::json(R"({"text": "t"})");

    auto calls = std::make_shared<CardTesting::Calls>();
    CardContext listRow = CardTesting::context(calls);
    listRow.isListRow = true;
    listRow.widestLeadingNumber = QStringLiteral("10");
    // The part is empty because the child's context follows from the row's context and the child
    // alone.
    const RowPart inList{{}, listRow};
    // In a list row a button counts as a row action unless its style is "primary". A style that is
    // no text, like 5, is treated as none. A child that is no button never counts.
    EXPECT_TRUE(inList.childContext(plain).isRowAction);
    EXPECT_FALSE(inList.childContext(primary).isRowAction);
    EXPECT_TRUE(inList.childContext(styled).isRowAction);
    EXPECT_FALSE(inList.childContext(text).isRowAction);
    // What describes the row itself must end here: a child that inherited these values could take
    // itself for the list row, or draw a leading number again. Comparing addresses singles out the
    // text child, the only one whose messages the row does not show.
    for (const JSONValue* child : {&plain, &primary, &styled, &text}) {
        const CardContext inner = inList.childContext(*child);
        EXPECT_FALSE(inner.isListRow);
        EXPECT_FALSE(inner.widestLeadingNumber);
        EXPECT_EQ(inner.errorsShownByRow, child != &text);
    }
    // Outside a list even the plain button is no row action.
    const RowPart outside{{}, CardTesting::context(calls)};
    EXPECT_FALSE(outside.childContext(plain).isRowAction);
    EXPECT_FALSE(outside.childContext(primary).isRowAction);
}

TEST(RowPartTest, LeadingNumberOfANumberedList)
{
    // The widest number of the list is set apart from the row's own, so that a row with "7" must
    // make room for "12".
    auto numbered = [](CardContext& ctx) { ctx.widestLeadingNumber = QStringLiteral("12"); };
    const JSONObject roots{{QStringLiteral("n"), 7}, {QStringLiteral("tone"), "bad"}};

    const Drawn drawn(R"({"row": [{"text": "$n", "tone": "$tone", "size": "l"}, {"badge": "new"}, {"spacer": true}]})",
                      makeRow, roots, numbered);
    // The widest number is laid under it unseen.
    EXPECT_EQ(drawn.texts(), QStringList({"7", "new"}));
    // A badge and a spacer next to the number keep the row on the text baseline; the image further
    // down does not.
    EXPECT_EQ(rowStack(drawn.inspector.root())->as<Stack>()->alignment.v, VAlign::FirstTextBaseline);
    const auto look = lookOf(drawn.inspector.root(), QStringLiteral("7"));
    EXPECT_EQ(look.color,
              Design::toneInk(QStringLiteral("bad"), std::nullopt, ColorScheme::Light)->resolve(ColorScheme::Light));
    EXPECT_EQ(look.font.size, 15);
    EXPECT_EQ(look.font.weight, Weight::medium);
    // Digits of equal width keep the numbers of neighbouring rows in line.
    EXPECT_TRUE(look.font.monospacedDigits);
    EXPECT_TRUE(look.selectable);
    EXPECT_EQ(look.lineLimit, 1);
    const auto unseen = findAll(drawn.inspector.root(), [](const Element& e) {
        const Modifier* m = e.modifier();
        return m && std::holds_alternative<mod::Hidden>(*m);
    });
    // Just one hidden element, holding the "12" that reserves the width. It is missing from
    // texts() above, which lists only what is seen.
    ASSERT_EQ(unseen.size(), 1u);
    EXPECT_EQ(view::texts(unseen[0]->children[0]), QStringList{"12"});

    // A child for another platform gives the number slot to the next one.
    const Drawn skipped(R"({"row": [{"text": "x", "platforms": ["ios"]}, {"size": "s"}, {"text": "after"}]})", makeRow,
                        {}, numbered);
    // The child with only a "size" has no text, so the number slot shows a dash in the secondary
    // colour.
    EXPECT_EQ(skipped.texts(), QStringList({"—", "after"}));
    EXPECT_EQ(lookOf(skipped.inspector.root(), QStringLiteral("—")).color,
              Color::secondary().resolve(ColorScheme::Light));

    // An image is no baseline kind: the row aligns by "align".
    const Drawn image(R"({"row": [{"text": "1"}, {"image": "a.png"}], "align": "start"})", makeRow, {}, numbered);
    EXPECT_EQ(rowStack(image.inspector.root())->as<Stack>()->alignment.v, VAlign::Top);

    // The same number in a widget: it is drawn, but can't be selected as it can elsewhere.
    const Drawn widget(R"({"row": [{"text": "1"}]})", makeRow, {}, [](CardContext& ctx) {
        ctx.widestLeadingNumber = QStringLiteral("10");
        ctx.inWidget = true;
    });
    EXPECT_FALSE(lookOf(widget.inspector.root(), QStringLiteral("1")).selectable);

    // Without a numbered list the first child is an ordinary part.
    const Drawn ordinary(R"({"row": [{"text": "1", "size": "l"}]})", makeRow);
    // Regular weight shows that the ordinary text part drew it; the number slot uses medium.
    EXPECT_EQ(lookOf(ordinary.inspector.root(), QStringLiteral("1")).font.weight, Weight::regular);
}

// The first stack of a kind in the tree.
const Element* firstStack(const Element& root, Stack::Kind kind)
{
    // Like rowStack, but for a stack of the given kind; null when the tree has none.
    for (const Element* e : findAll(root, [](const Element& e) { return e.as<Stack>() != nullptr; }))
        if (e->as<Stack>()->kind == kind)
            return e;
    return nullptr;
}

TEST(RowPartTest, WrappingAndOverlappingRowsStillShowMessages)
{
    auto failing = [](CardContext& ctx) { ctx.errors.insert(QStringLiteral("go"), QStringLiteral("No.")); };
    const Drawn wrap(R"({"row": [{"button": "Go", "on": "go"}], "wrap": true})", makeRow, {}, failing);
    EXPECT_TRUE(wrap.inspector.notBuilt().isEmpty());
    EXPECT_EQ(wrap.texts(), QStringList({"Go", "No."}));
    const Drawn overlap(R"({"row": [{"button": "Go", "on": "go"}], "overlap": true})", makeRow, {}, failing);
    // Only the last text is checked: the message has to come after whatever the overlapping
    // children draw.
    EXPECT_EQ(overlap.texts().back(), QStringLiteral("No."));
}

TEST(RowPartTest, TheFormOfARowComesFromOverlapThenWrap)
{
    struct Case {
        const char* part;
        Stack::Kind kind;
    };
    // "overlap" is asked first, so with both keys true the row is horizontal and not a flow. Only
    // a JSON true switches a form on; the text "true" and the number 1 leave an ordinary row.
    const Case cases[] = {
        {R"({"row": [{"text": "a"}], "wrap": true})", Stack::Kind::Flow},
        {R"({"row": [{"text": "a"}], "wrap": true, "overlap": true})", Stack::Kind::Horizontal},
        {R"({"row": [{"text": "a"}], "wrap": "true"})", Stack::Kind::Horizontal},
        {R"({"row": [{"text": "a"}], "overlap": 1})", Stack::Kind::Horizontal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, makeRow, {}, [](CardContext& ctx) { ctx.widestLeadingNumber = QStringLiteral("9"); });
        const Element* stack = firstStack(drawn.inspector.root(), c.kind);
        ASSERT_NE(stack, nullptr);
        EXPECT_TRUE(drawn.inspector.notBuilt().isEmpty());
    }
    // "overlap" as a text or a number is no overlapping row: its spacing is the row's own.
    const Drawn notTrue(R"({"row": [{"text": "a"}, {"text": "b"}], "overlap": "true", "limit": 1})", makeRow);
    // "limit" has no effect without overlapping, so "b" is drawn too and no bubble appears.
    EXPECT_EQ(notTrue.texts(), QStringList({"a", "b"}));
    EXPECT_EQ(firstStack(notTrue.inspector.root(), Stack::Kind::Horizontal)->as<Stack>()->spacing, 8);

    // A wrapping row flows every kept child at the row's spacing, and draws no leading number.
    const Drawn chips(R"({"row": [{"text": "1"}, {"text": "ios", "platforms": ["ios"]}, {"text": "b"}], "wrap": true,
                          "gap": "l"})",
                      makeRow, {}, [](CardContext& ctx) { ctx.widestLeadingNumber = QStringLiteral("10"); });
    const Stack* flow = firstStack(chips.inspector.root(), Stack::Kind::Flow)->as<Stack>();
    EXPECT_EQ(flow->spacing, 16);
    EXPECT_EQ(chips.texts(), QStringList({"1", "b"}));
}

TEST(RowPartTest, AnOverlappingRowCountsWhatItLeavesOutInABubble)
{
    const char* avatars = R"([{"text": "a"}, {"text": "b"}, {"text": "c"}, {"text": "d"}, {"text": "e"}])";
    // "side" is the size of one child, from which the negative spacing follows: -0.3 × 32 = -9.6,
    // so each child covers almost a third of the one beside it.
    struct Case {
        QString extra; // the row's keys after its children
        QStringList texts;
        double side;
    };
    // With five children, a limit of 3 draws three and counts 5 - 3 = 2 in the bubble. A limit
    // below 0 acts as 0: no child is drawn and the bubble says "+5". If the limit reaches the
    // number of children there is nothing to count and no bubble. A fraction or a text is no limit
    // at all, so all five are drawn.
    const Case cases[] = {
        {R"("limit": 3)", {"a", "b", "c", "+2"}, 32},
        {R"("limit": 0)", {"+5"}, 32},
        {R"("limit": 5)", {"a", "b", "c", "d", "e"}, 32},
        {R"("limit": 9)", {"a", "b", "c", "d", "e"}, 32},
        {R"("limit": -2)", {"+5"}, 32},
        {R"("limit": 2.5)", {"a", "b", "c", "d", "e"}, 32},
        {R"("limit": "2")", {"a", "b", "c", "d", "e"}, 32},
    };
    for (const Case& c : cases) {
        const QString part = QStringLiteral(R"({"row": %1, "overlap": true, %2})").arg(avatars, c.extra);
        SCOPED_TRACE(part.toStdString());
        const Drawn drawn(part.toUtf8().constData(), makeRow);
        EXPECT_EQ(drawn.texts(), c.texts);
        const Stack* stack = firstStack(drawn.inspector.root(), Stack::Kind::Horizontal)->as<Stack>();
        EXPECT_EQ(stack->spacing, -0.3 * c.side);
    }
}

TEST(RowPartTest, AnOverlappingRowSizesByItsFirstDrawnChildAndHidesByWhen)
{
    struct Case {
        const char* part;
        QStringList texts;
        double side;
    };
    // The first child that isn't hidden sets the side: "l" gives 44, "xs" 18, and "$big" is looked
    // up first and gives 64 for "xl". A size that is no text falls back to 32. In the long case a,
    // b and e are hidden, which leaves c and d; limit 1 draws c and the bubble counts only d. In
    // the last case the hidden child's "l" is ignored, so the side is 32.
    const Case cases[] = {
        {R"({"row": [{"text": "a", "size": "l"}, {"text": "b"}, {"text": "c"}], "overlap": true, "limit": 1})",
         {"a", "+2"},
         44},
        {R"({"row": [{"text": "a", "size": "xs"}, {"text": "b"}], "overlap": true, "limit": 1})", {"a", "+1"}, 18},
        {R"({"row": [{"text": "a", "size": 3}, {"text": "b"}], "overlap": true, "limit": 1})", {"a", "+1"}, 32},
        {R"({"row": [{"text": "a", "size": "$big"}, {"text": "b"}], "overlap": true, "limit": 1})", {"a", "+1"}, 64},
        // Hidden children are neither drawn nor counted; a "when" that doesn't parse hides.
        {R"({"row": [{"text": "a", "when": false}, {"text": "b", "when": "$big | nope("}, {"text": "c", "when": "$big"},
                     {"text": "d"}, {"text": "e", "when": 0}], "overlap": true, "limit": 1})",
         {"c", "+1"},
         32},
        {R"({"row": [{"text": "a", "size": "l", "when": false}, {"text": "b"}], "overlap": true, "limit": 0})",
         {"+1"},
         32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // "big" serves both as a size and as a "when", where its text "xl" counts as true.
        const Drawn drawn(c.part, makeRow, {{"big", "xl"}});
        EXPECT_EQ(drawn.texts(), c.texts);
        const Element* row = firstStack(drawn.inspector.root(), Stack::Kind::Horizontal);
        ASSERT_NE(row, nullptr);
        EXPECT_DOUBLE_EQ(*row->as<Stack>()->spacing, -0.3 * c.side);
        // The bubble is a square of the side; its label 0.36 of it, semibold, shrinking to half.
        const QString bubble = c.texts.back();
        const PartDrawing::TextLook look = lookOf(drawn.inspector.root(), bubble);
        // For the side of 44 the label is 0.36 × 44 = 15.84. The comparison allows for rounding in
        // such products.
        EXPECT_DOUBLE_EQ(look.font.size, 0.36 * c.side);
        EXPECT_EQ(look.weight, Weight::semibold);
        EXPECT_EQ(look.minimumScale, 0.5);
        EXPECT_EQ(look.lineLimit, 1);
        bool square = false;
        for (const Frame* frame : modifiers<Frame>(drawn.inspector.root()))
            square = square || (frame->width == c.side && frame->height == c.side);
        EXPECT_TRUE(square);
    }
}

} // namespace
} // namespace merrowby
