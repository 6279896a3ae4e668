/*
 * Follows a breakdown from JSON to drawing: elements become items with value, hue and label,
 * values become spans between 0 and 1, and spans become ring segments, ticks and legend texts. The
 * early tests call the pure functions, the later ones build the views and read their marks and
 * texts. Items, spans and legend rows share one order, so an entry keeps its index through the
 * whole path.
 */
#include "core/cards/Breakdown_p.h"
#include "core/cards/Design.h"
#include "core/view/Inspect.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

#include <limits>

namespace merrowby {

namespace {

using namespace view;
using Spans = std::vector<Meters::Span>;

// Fixed, so that the percentages read the same whatever the locale of the machine.
const QLocale us(QLocale::English, QLocale::UnitedStates);

// The text has to be a JSON array, since the result of arrayValue() is dereferenced unchecked.
std::vector<Breakdown::Item> itemsOf(const char* list)
{
    return Breakdown::items(*TestJson::json(list).arrayValue());
}

QStringList hues(const std::vector<Breakdown::Item>& items)
{
    QStringList out;
    for (const auto& item : items)
        out.append(item.hue);
    return out;
}

} // namespace

TEST(BreakdownTest, SpansOfValuesAndTotals)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> values;
        std::optional<double> total;
        Spans spans;
    } cases[] = {
        {{3, 1}, std::nullopt, {{0, 0.75}, {0.75, 1}}},
        {{3, 1}, 8, {{0, 0.375}, {0.375, 0.5}}},
        {{3, 1}, 2, {{0, 1}, {1, 1}}},
        {{3, 1}, 0, {{0, 0.75}, {0.75, 1}}},
        {{3, 1}, -4, {{0, 0.75}, {0.75, 1}}},
        {{3, 1}, inf, {{0, 0.75}, {0.75, 1}}},
        {{0, 0}, std::nullopt, {{0, 0}, {0, 0}}},
        {{}, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values.size() << " values, total " << c.total.value_or(-1));
        EXPECT_EQ(Breakdown::spans(c.values, c.total), c.spans);
    }
}

TEST(BreakdownTest, ItemsKeepTheHueOfTheirPlace)
{
    // A dropped element does not move the default hues after it; the thirteenth is blue again.
    const auto items = itemsOf(R"([1, "x", 2, null, [1], true, 3, 4, 5, 6, 7, 8, 9])");
    // Numbers sit at places 0, 2 and 6 to 12. The text at place 1 is dropped together with its
    // green, so the 2 is orange.
    EXPECT_EQ(hues(items), (QStringList{"blue", "orange", "yellow", "indigo", "mint", "cyan", "brown", "red", "blue"}));

    const auto objects = itemsOf(R"([{"value": 2, "hue": "pink", "label": "Apps"},
                                     {"value": -5, "hue": "Pink", "label": 7},
                                     {"hue": "sky"},
                                     {"value": "3", "label": null}])");
    // Objects are kept even when their fields are useless: a negative, missing or text value
    // counts as 0, and an unknown hue, "Pink" with a capital included, gives way to the one of the
    // place.
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0], (Breakdown::Item{2, "pink", QString("Apps"), 0}));
    EXPECT_EQ(objects[1], (Breakdown::Item{0, "green", QString("7"), 1}));
    EXPECT_EQ(objects[2], (Breakdown::Item{0, "orange", std::nullopt, 2}));
    EXPECT_EQ(objects[3], (Breakdown::Item{0, "purple", std::nullopt, 3}));
    EXPECT_EQ(Breakdown::item(JSONValue(std::numeric_limits<double>::infinity()), 0)->value, 0);
}

TEST(BreakdownTest, EvaluatedElementsAndLegendTexts)
{
    const Scope scope = CardTesting::scopeWith({{"spent", 30}, {"tone", "teal"}});
    // Only value, hue and label are evaluated; an unknown key keeps its binding as text. A bare
    // binding keeps its type, so value is the number 30, while the template in label yields text.
    const JSONValue element = Breakdown::evaluated(
        TestJson::json(R"({"value": "$spent", "hue": "$tone", "label": "{$spent} spent", "other": "$spent"})"), scope);
    EXPECT_EQ(element, TestJson::json(R"({"value": 30, "hue": "teal", "label": "30 spent", "other": "$spent"})"));
    EXPECT_EQ(Breakdown::evaluated(JSONValue("$spent"), scope), JSONValue(30));
    EXPECT_EQ(Breakdown::evaluated(JSONValue("{$"), scope), JSONValue());

    const auto items = itemsOf(R"([{"value": 2, "label": "Apps"}, 3])");
    const Spans spans = Breakdown::spans(Breakdown::values(items), std::nullopt);
    // An item without a label shows its share alone: 2 of 5 is 40%, 3 of 5 is 60%.
    EXPECT_EQ(Breakdown::legendTexts(items, spans, us), (QStringList{"Apps 40%", "60%"}));
}

// The line is 0.16 of the size but at least 4, so 18 gives 4 and not 2.88. The gap is a share of
// the circle, 1.5 / (pi * size), and at most 0.012, which is why the two small rings have the same
// one.
TEST(BreakdownTest, RingSegmentsAndGaps)
{
    const struct {
        double size, width, gap, font;
    } sizes[] = {{18, 4, 0.012, 0},
                 {28, 4.48, 0.012, 9},
                 {44, 7.04, 1.5 / (M_PI * 44), 9.68},
                 {100, 16, 1.5 / (M_PI * 100), 22}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        EXPECT_DOUBLE_EQ(BreakdownRing::lineWidth(s.size), s.width);
        EXPECT_DOUBLE_EQ(BreakdownRing::gap(s.size, 2), s.gap);
    }
    EXPECT_EQ(BreakdownRing::gap(44, 1), 0);

    // One non-empty span: a whole circle without a gap.
    BreakdownRing ring{itemsOf(R"([5, 0])"), std::nullopt, 44, std::nullopt, true, us};
    std::vector<Mark> marks = ring.marks(44);
    // The segment is the second mark; the empty span of the 0 adds none.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].from, 0);
    EXPECT_EQ(marks[1].to, 1);
    // A segment narrower than two gaps is left out; its legend row stays.
    ring.items = itemsOf(R"([{"value": 1000, "label": "a"}, {"value": 1, "label": "b"}])");
    // The share of b is 1/1001, about 0.001, far below two gaps of about 0.011 each.
    EXPECT_EQ(ring.marks(44).size(), 2u);
    Inspector drawn(ring.body());
    // The first text is the centre of the ring, the rest are label and share of each row. 1000 of
    // 1001 rounds to 100%, so the shares may look as if b were nothing.
    EXPECT_EQ(drawn.texts(), (QStringList{"100%", "a", "100%", "b", "0%"}));
    // Too small for the centre text.
    ring.size = 20;
    EXPECT_EQ(Inspector(ring.body()).texts(), (QStringList{"a", "100%", "b", "0%"}));
    // Its own label alone makes the legend column.
    Inspector labelled(BreakdownRing{itemsOf("[3, 1]"), 8, 44, QString("Budget"), true, us}.body());
    // 3 + 1 of 8 is 50%. The items have no labels and so add no rows.
    EXPECT_EQ(labelled.texts(), (QStringList{"50%", "Budget"}));
}

TEST(BreakdownTest, SegmentedTicksTakeTheSpanAtTheirCentre)
{
    // Two equal halves over 4 ticks at width 28: centres 0.125, 0.375, 0.625, 0.875.
    BreakdownView view{itemsOf(R"([1, 1])"), 4.0, true, 20, QString("Split"), false, 4, us};
    Inspector ins(view.body());
    const std::vector<const Element*> found =
        findAll(ins.root(), [](const Element& e) { return e.kind() == Kind::Drawing; });
    ASSERT_EQ(found.size(), 1u);
    // The tick count follows from the width given here.
    const std::vector<Mark> marks = found.front()->as<Drawing>()->draw(28, 20, 0);
    ASSERT_EQ(marks.size(), 4u);
    const auto colour = [&](int i) { return marks[size_t(i)].paint.colors[0].resolve(ColorScheme::Light); };
    EXPECT_EQ(colour(0), Color::hue(Hue::Blue).resolve(ColorScheme::Light));
    EXPECT_EQ(colour(1), Color::hue(Hue::Green).resolve(ColorScheme::Light));
    // The total is 4, so the spans end at 0.25 and 0.5. Centres 0.125 and 0.375 fall into them,
    // while 0.625 lies past both and shows the empty track.
    EXPECT_EQ(colour(2), Meters::track().resolve(ColorScheme::Light));
    EXPECT_EQ(ins.texts(), QStringList{"Split"}); // no item has a label: no legend
}

} // namespace merrowby
