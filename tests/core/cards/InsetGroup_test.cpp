#include "core/cards/InsetGroup_p.h"
#include "core/cards/ListPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using namespace view;

View makeGroup(const JSONObject& part, const CardContext& context)
{
    return InsetGroup{part, context}.body();
}

// The hairlines drawn under `e`: half-point-high frames.
int hairlines(const Element& e)
{
    return int(findAll(e, [](const Element& x) {
                   const Modifier* m = x.modifier();
                   return m && std::holds_alternative<Frame>(*m) && std::get<Frame>(*m).height == 0.5;
               }).size());
}

TEST(InsetGroupTest, VisibleChildrenByPlatformAndWhen)
{
    const CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>(),
                                                     CardTesting::scopeWith({{"on", true}, {"off", false}}));
    struct Case {
        const char* children;
        std::vector<qsizetype> visible;
    } cases[] = {
        {R"([{"text": "a", "when": false}, {"text": "b"}, {"text": "c"}])", {1, 2}},
        {R"([{"text": "a", "platforms": ["ios"]}, {"text": "b", "platforms": []}])", {}},
        {R"([{"text": "a", "platforms": ["ios", "macos"]}, {"text": "b", "platforms": "ios"}])", {0, 1}},
        {R"(["text", 5, null])", {0, 1, 2}},
        {R"([{"text": "a", "when": "$on"}, {"text": "b", "when": "$off"}, {"text": "c", "when": "{$on"}])", {0}},
        {R"([{"text": "a", "when": 0}, {"text": "b", "when": -0.0}, {"text": "c", "when": "x"}])", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        const JSONValue children = TestJson::json(c.children);
        EXPECT_EQ(InsetGroup::visibleIndices(*children.arrayValue(), context), c.visible);
    }
}

TEST(InsetGroupTest, RowsArePaddedAndOnlyLaterRowsHaveAHairline)
{
    const Drawn drawn(R"({"column": [{"cell": "A", "when": false}, {"cell": "B"}, {"cell": "C"}]})", makeGroup);
    EXPECT_EQ(drawn.texts(), QStringList({"B", "C"}));
    const Element* first = drawn.inspector.find("1");
    const Element* second = drawn.inspector.find("2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(drawn.inspector.find("0"), nullptr);
    EXPECT_EQ(hairlines(*first), 0);
    EXPECT_EQ(hairlines(*second), 1);
    const auto paddings = modifiers<mod::Padding>(*second);
    ASSERT_FALSE(paddings.empty());
    EXPECT_EQ(paddings.front()->insets, (EdgeInsets{8, 12, 8, 12}));
    // The hairline starts 12 points in from the leading edge and runs to the trailing edge.
    bool inset = false;
    for (const mod::Padding* padding : modifiers<mod::Padding>(*second))
        inset = inset || padding->insets == EdgeInsets{0, 12, 0, 0};
    EXPECT_TRUE(inset);
}

TEST(InsetGroupTest, APlainListChildOpensIntoTheGroup)
{
    const JSONObject roots{{"items", JSONValue(JSONArray{"x", "y"})}};
    // A cell then a plain list: the list's rows join the group, the list's first row has no
    // hairline of its own, and the group lays one over the list's top.
    const Drawn drawn(R"({"column": [{"cell": "Head"}, {"list": "$items", "item": {"cell": "$item"}}]})", makeGroup,
                      roots);
    EXPECT_EQ(drawn.texts(), QStringList({"Head", "x", "y"}));
    const Element* list = drawn.inspector.find("1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(hairlines(*list), 2); // over the list, and between its two rows

    // First in the group, the list gets no hairline above it.
    const Drawn alone(R"({"column": [{"list": "$items", "item": {"cell": "$item"}}]})", makeGroup, roots);
    EXPECT_EQ(hairlines(*alone.inspector.find("0")), 1);

    // A list with a style is an ordinary child: one padded row.
    const Drawn styled(
        R"({"column": [{"cell": "Head"}, {"list": "$items", "item": {"text": "$item"}, "style": "timeline"}]})",
        makeGroup, roots);
    EXPECT_EQ(hairlines(*styled.inspector.find("1")), 1);
    const auto paddings = modifiers<mod::Padding>(*styled.inspector.find("1"));
    ASSERT_FALSE(paddings.empty());
    EXPECT_EQ(paddings.front()->insets, (EdgeInsets{8, 12, 8, 12}));
}

TEST(InsetGroupTest, AlignPlacesOrdinaryChildren)
{
    const Drawn drawn(R"({"column": [{"text": "a"}], "align": "end"})", makeGroup);
    bool trailing = false;
    for (const Frame* frame : modifiers<Frame>(*drawn.inspector.find("0")))
        trailing = trailing || frame->alignment == Alignment{HAlign::Trailing, VAlign::Center};
    EXPECT_TRUE(trailing);
}

TEST(InsetGroupTest, FillAndStrokeFollowTheScheme)
{
    struct Case {
        ColorScheme scheme;
        double fill, stroke;
    } cases[] = {{ColorScheme::Light, 0.72, 0.08}, {ColorScheme::Dark, 0.05, 0.10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.scheme));
        Environment env;
        env.colorScheme = c.scheme;
        const Drawn drawn(R"({"column": [{"text": "a"}]})", makeGroup, {}, {}, env);
        const std::vector<const Element*> shapes =
            findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Shape>() != nullptr; });
        std::optional<Rgba> fill, stroke;
        double strokeWidth = 0;
        for (const Element* e : shapes) {
            const Shape& shape = *e->as<Shape>();
            if (shape.geometry.cornerRadius != InsetGroup::cornerRadius)
                continue;
            if (shape.fill)
                fill = shape.fill->resolve(c.scheme);
            if (shape.stroke) {
                stroke = shape.stroke->color.resolve(c.scheme);
                strokeWidth = shape.stroke->width;
                EXPECT_TRUE(shape.stroke->inside);
            }
        }
        ASSERT_TRUE(fill && stroke);
        EXPECT_EQ(*fill, Color::white().opacity(c.fill).resolve(c.scheme));
        EXPECT_EQ(*stroke, Color::primary().opacity(c.stroke).resolve(c.scheme));
        EXPECT_EQ(strokeWidth, 0.5);
    }
}

View makeGroupList(const JSONObject& part, const CardContext& context)
{
    CardContext inner = context;
    inner.insetGroupList = true;
    return ListPart{part, inner}.body();
}

JSONObject numbers(int count)
{
    JSONArray items;
    for (int i = 0; i < count; ++i)
        items.push_back(JSONValue{{"n", i}, {"shown", i != 0}});
    return {{"items", JSONValue(items)}};
}

TEST(InsetGroupTest, AListInAGroupGivesOneGroupRowPerVisibleRow)
{
    const auto scrolls = [](const Drawn& drawn) {
        return findAll(drawn.inspector.root(), [](const Element& e) { return e.kind() == Kind::Scroll; }).size();
    };
    const char* plain = R"({"list": "$items", "item": {"text": "{$item.n}"}})";
    const char* hidesFirst = R"({"list": "$items", "item": {"text": "{$item.n}", "when": "$item.shown"}})";
    EXPECT_EQ(scrolls(Drawn(plain, makeGroupList, numbers(8))), 0u);
    const Drawn nine(plain, makeGroupList, numbers(9));
    EXPECT_EQ(scrolls(nine), 1u);
    bool fixed320 = false;
    for (const Frame* frame : modifiers<Frame>(nine.inspector.root()))
        fixed320 = fixed320 || frame->height == ListPart::scrollHeight;
    EXPECT_TRUE(fixed320);
    EXPECT_EQ(scrolls(Drawn(hidesFirst, makeGroupList, numbers(9))), 0u);
    // "height" "fill" changes nothing inside a group.
    EXPECT_EQ(scrolls(Drawn(R"({"list": "$items", "item": {"text": "{$item.n}"}, "height": "fill"})", makeGroupList,
                            numbers(3), [](CardContext& c) { c.fillsHeight = true; })),
              0u);

    // Rows are group rows: padded, a hairline above every one but the first.
    const Drawn three(plain, makeGroupList, numbers(3));
    EXPECT_EQ(three.texts(), QStringList({"0", "1", "2"}));
    EXPECT_EQ(hairlines(*three.inspector.find("0")), 0);
    EXPECT_EQ(hairlines(*three.inspector.find("1")), 1);

    // All rows hidden: the empty text as one group row (outside a group nothing is drawn then).
    const Drawn hidden(R"({"list": "$items", "item": {"text": "x", "when": false}, "empty": "None"})", makeGroupList,
                       numbers(3));
    EXPECT_EQ(hidden.texts(), QStringList{"None"});
    const auto paddings = modifiers<mod::Padding>(hidden.inspector.root());
    ASSERT_FALSE(paddings.empty());
    EXPECT_EQ(paddings.front()->insets, (EdgeInsets{8, 12, 8, 12}));
}

TEST(InsetGroupTest, AHeaderOfAHiddenRowMovesDown)
{
    const JSONObject roots{{"items", JSONValue(JSONArray{JSONValue{{"g", "A"}, {"n", 0}, {"b", true}},
                                                         JSONValue{{"g", "B"}, {"n", 1}, {"a", true}},
                                                         JSONValue{{"g", "C"}, {"n", 2}, {"a", true}, {"b", true}}})}};
    const Drawn drawn(R"({"list": "$items", "group": "$item.g", "item": {"text": "{$item.n}", "when": "$item.b"}})",
                      makeGroupList, roots);
    EXPECT_EQ(drawn.texts(), QStringList({"A", "0", "C", "2"}));
    // The first row's header draws no hairline, the row under it does; the later header does.
    EXPECT_EQ(hairlines(*drawn.inspector.find("0")), 1);
    EXPECT_EQ(hairlines(*drawn.inspector.find("2")), 2);

    const Drawn firstHidden(
        R"({"list": "$items", "group": "$item.g", "item": {"text": "{$item.n}", "when": "$item.a"}})", makeGroupList,
        roots);
    EXPECT_EQ(firstHidden.texts(), QStringList({"B", "1", "C", "2"}));
}

TEST(InsetGroupTest, AColumnThatIsNoArrayHasNoRows)
{
    for (const char* part : {R"({"column": {}})", R"({"column": "x"})"})
        EXPECT_TRUE(Drawn(part, makeGroup).texts().isEmpty()) << part;
}

} // namespace
} // namespace merrowby
