/*
 * Checks how JSON data becomes points, stacked bars, value ranges, ticks and finally drawn marks.
 * The single steps are called directly on small inputs with known results; other tests draw a
 * whole chart through Drawn and run its plot at a fixed size to read the marks back. In those
 * marks y grows downwards, so a higher value has a smaller y. One test sends the same data to
 * matplotlib in a separate process and compares limits, extremes and labels, and is skipped where
 * matplotlib can't be imported.
 */
#include "core/cards/ChartPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using namespace view;

View makeChart(const JSONObject& part, const CardContext& context)
{
    return ChartPart{part, context}.body();
}

// The marks of the chart's plot at a size.
std::vector<Mark> marksOf(const Drawn& drawn, double width = 300, double height = 100)
{
    const auto drawings = findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Drawing>() != nullptr; });
    // ASSERT can't be used in a function that returns a value, so this only records the failure,
    // and the check below keeps front() away from an empty list.
    EXPECT_EQ(drawings.size(), 1u);
    return drawings.empty() ? std::vector<Mark>() : drawings.front()->as<Drawing>()->draw(width, height, 0);
}

// The height limit applies to rectangles only. Its default leaves out hairlines, such as the tick
// rules and the bar of a zero value, so what remains are real bars; pass 0 to keep them all.
std::vector<Mark> ofKind(const std::vector<Mark>& marks, Mark::Kind kind, double minHeight = 0.6)
{
    std::vector<Mark> out;
    for (const Mark& mark : marks)
        if (mark.kind == kind && (kind != Mark::Kind::Rect || mark.height >= minHeight))
            out.push_back(mark);
    return out;
}

TEST(ChartPartTest, PointsKeepThePositionOfSkippedElements)
{
    const JSONValue data = TestJson::json(
        R"([3, {"label": "Mon", "value": 5}, {"value": "7"}, "8", null, {"value": 2}, {"label": 4, "value": -1}, [1]])");
    // The id is the position in the JSON list and the default label is that position counted from
    // 1. Elements without a numeric value are skipped but still take up a position: {"value": 2}
    // is the sixth element, so it gets id 5 and label "6". Texts that look like numbers, such as
    // "7", are not values here, while a numeric label is turned into text.
    const std::vector<ChartPart::Point> points = ChartPart::points(*data.arrayValue());
    const std::vector<ChartPart::Point> expected{{0, "1", 3}, {1, "Mon", 5}, {5, "6", 2}, {6, "4", -1}};
    EXPECT_EQ(points, expected);
    // One label anywhere in the list is enough; objects that only carry a value don't count.
    EXPECT_TRUE(ChartPart::showsLabels(*data.arrayValue()));
    EXPECT_FALSE(ChartPart::showsLabels(*TestJson::json(R"([3, 5, {"value": 2}])").arrayValue()));
}

TEST(ChartPartTest, BarsLinesAndTheirAxes)
{
    const JSONObject roots{{"data", JSONValue(JSONArray{3, 5, 2})}, {"mode", "line"}};
    // Bars without labels: three bars in order, a value axis, no category labels.
    const Drawn bars(R"({"chart": "$data"})", makeChart, roots);
    const std::vector<Mark> drawnBars = ofKind(marksOf(bars), Mark::Kind::Rect);
    ASSERT_EQ(drawnBars.size(), 3u);
    EXPECT_LT(drawnBars[0].x, drawnBars[1].x);
    EXPECT_GT(drawnBars[1].height, drawnBars[0].height);
    EXPECT_GT(drawnBars[0].height, drawnBars[2].height);
    // "1" would be the default label of the first bar, while "0" comes from the value axis.
    EXPECT_FALSE(bars.texts().contains("1"));
    EXPECT_TRUE(bars.texts().contains("0"));
    // A "kind" given as a binding is not evaluated: bars.
    EXPECT_EQ(
        ofKind(marksOf(Drawn(R"({"chart": "$data", "kind": "$mode"})", makeChart, roots)), Mark::Kind::Rect).size(),
        3u);

    // One labelled element shows the category labels; the others keep their positions.
    const Drawn labelled(R"({"chart": [{"label": "Mon", "value": 3}, 5, 2]})", makeChart);
    const QStringList texts = labelled.texts();
    // Asserted because the start position below is taken from the size and would be negative for a
    // shorter list. The category labels come after the axis texts, so they are the last three.
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.mid(texts.size() - 3), (QStringList{"Mon", "2", "3"}));

    // A line of one point is a dot, of two a line.
    const std::vector<Mark> one = marksOf(Drawn(R"({"chart": [4], "kind": "line"})", makeChart));
    EXPECT_TRUE(ofKind(one, Mark::Kind::Line).empty());
    // The limit of 5 leaves out thin tick rules, so the one rectangle left is the dot.
    EXPECT_EQ(ofKind(one, Mark::Kind::Rect, 5).size(), 1u);
    const std::vector<Mark> two =
        ofKind(marksOf(Drawn(R"({"chart": [4, 6], "kind": "line"})", makeChart)), Mark::Kind::Line);
    ASSERT_EQ(two.size(), 1u);
    // A line's points are a flat list of x and y in turn, so two points give four numbers and the
    // y values sit at the odd indexes.
    EXPECT_EQ(two[0].points.size(), 4u);
    EXPECT_GT(two[0].points[1], two[0].points[3]); // 6 stands higher than 4

    // Data that is no list, or does not parse, gives an empty plot of the same size.
    for (const char* empty : {R"({"chart": "{$data"})", R"({"chart": 5})", R"({})"}) {
        // marksOf also expects exactly one drawing, so this checks that the plot is there even
        // without bars.
        const Drawn drawn(empty, makeChart, roots);
        EXPECT_TRUE(ofKind(marksOf(drawn), Mark::Kind::Rect).empty()) << empty;
    }
}

TEST(ChartPartTest, BarsOfOneLabelStackInTheOrderLabelsFirstAppear)
{
    using Bar = ChartPart::Bar;
    const struct {
        const char* data;
        // Each bar is its low end, its high end and its label. Positive values stack up from 0 and
        // negative ones down from 0, separately: "Tue" with 2, -1 and -0.5 runs from -1.5 to 2,
        // and "Mon" with 3 and 4 from 0 to 7.
        std::vector<Bar> bars;
    } cases[] = {
        {R"([3, 5, 2])", {{0, 3, "1"}, {0, 5, "2"}, {0, 2, "3"}}},
        {R"([{"label": "Mon", "value": 3}, {"label": "Tue", "value": 2}, {"label": "Mon", "value": 4},
             {"label": "Tue", "value": -1}, {"label": "Tue", "value": -0.5}])",
         {{0, 7, "Mon"}, {-1.5, 2, "Tue"}}},
        // A default label is the position, so a labelled element can share a bar with it.
        {R"([{"label": "2", "value": 1}, 5])", {{0, 6, "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(ChartPart::bars(ChartPart::points(*TestJson::json(c.data).arrayValue())), c.bars);
    }

    // Drawn: one bar per label, the value axis up to the stack's top, one label under each bar.
    const Drawn drawn(R"({"chart": [{"label": "Mon", "value": 3}, {"label": "Tue", "value": 2},
                                     {"label": "Mon", "value": 6}]})",
                      makeChart);
    const std::vector<Mark> bars = ofKind(marksOf(drawn), Mark::Kind::Rect);
    // Three elements give two bars, since both "Mon" values share one that is 3 + 6 = 9 high.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_GT(bars[0].height, 4 * bars[1].height); // 9 against 2
    // The axis ends 5% above the stack, at 9.45, so on a plot 100 high the bar starts at about
    // 0.45 / 9.45 * 100 = 4.8.
    EXPECT_LT(bars[0].y, 10);                      // the stack reaches the top of the axis
    const QStringList texts = drawn.texts();
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{"Mon", "Tue"}));
}

TEST(ChartPartTest, SizesOfChartsAndSparklines)
{
    // Takes the first frame that sets a height, since others may only set widths. Stays empty if
    // none does, which then fails the comparison with a number.
    const auto frameHeight = [](const Drawn& drawn) {
        std::optional<double> height;
        for (const Frame* frame : modifiers<Frame>(drawn.inspector.root()))
            if (!height && frame->height)
                height = frame->height;
        return height;
    };
    // An unknown height name falls back to the default of 100. A spark has its own default of 24,
    // but a named height still wins over it.
    struct Case {
        const char* part;
        double height;
    } cases[] = {
        {R"({"chart": [1, 2]})", 100},
        {R"({"chart": [1, 2], "height": "l"})", 160},
        {R"({"chart": [1, 2], "height": "huge"})", 100},
        {R"({"chart": [1, 2], "kind": "spark"})", 24},
        {R"({"chart": [1, 2], "kind": "spark", "height": "s"})", 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameHeight(Drawn(c.part, makeChart)), c.height) << c.part;
    const Drawn spark(R"({"chart": [{"label": "a", "value": 1}, 2], "kind": "spark"})", makeChart);
    EXPECT_TRUE(spark.texts().isEmpty()); // no axes
    const Frame* frame = modifiers<Frame>(spark.inspector.root()).front();
    EXPECT_EQ(frame->minWidth, ChartPart::sparkMinWidth);
    EXPECT_EQ(frame->maxWidth, ChartPart::sparkMaxWidth);
}

TEST(ChartPartTest, HueThenToneThenAccent)
{
    // The accent is set to a colour of its own, so a result that falls through to it can be told
    // from the hue and tone colours.
    const auto inkOf = [](const char* part) {
        const Drawn drawn(part, makeChart, {{"bad", "bad"}},
                          [](CardContext& c) { c.accent = Color::rgba(0.1, 0.2, 0.3); });
        const std::vector<Mark> bars = ofKind(marksOf(drawn), Mark::Kind::Rect);
        return bars.empty() ? Rgba{} : bars.front().paint.colors.front().resolve(ColorScheme::Light);
    };
    EXPECT_EQ(inkOf(R"({"chart": [1], "hue": "teal", "tone": "bad"})"),
              Color::hue(Hue::Teal).resolve(ColorScheme::Light));
    // An unknown hue is passed over instead of ending the search, and the tone may be a binding:
    // "$bad" resolves to "bad", which is red.
    EXPECT_EQ(inkOf(R"({"chart": [1], "hue": "nope", "tone": "$bad"})"),
              Color::hue(Hue::Red).resolve(ColorScheme::Light));
    EXPECT_EQ(inkOf(R"({"chart": [1]})"), Color::rgba(0.1, 0.2, 0.3).resolve(ColorScheme::Light));
}

TEST(ChartPartTest, RangesAndTicks)
{
    using Range = ChartPart::Range;
    const auto pointsOf = [](std::vector<double> values) {
        std::vector<ChartPart::Point> out;
        // Ids and labels are built the way ChartPart::points numbers unlabelled elements: index 0
        // has label "1".
        for (std::size_t i = 0; i < values.size(); ++i)
            out.push_back({qsizetype(i), QString::number(i + 1), values[i]});
        return out;
    };
    // Bars always include 0 in their range. A margin of 5% of the span is added at an end unless
    // that end is 0: 2 and 10 give a span from 0 to 10 and so a top of 10.5, with the bottom left
    // at 0.
    EXPECT_EQ(ChartPart::range(pointsOf({2, 10}), true), (Range{0, 10.5}));
    EXPECT_EQ(ChartPart::range(pointsOf({-4, -2}), true), (Range{-4.2, 0}));
    // With values on both sides of 0 each end gets the margin: the span is 10, so 0.5 is added
    // below and above.
    EXPECT_EQ(ChartPart::range(pointsOf({-2, 8}), true), (Range{-2.5, 8.5}));
    // A line does not have to include 0: the span is only 8, and 5% of it is 0.4.
    EXPECT_EQ(ChartPart::range(pointsOf({2, 10}), false), (Range{1.6, 10.4}));
    // Equal values have no span to take a share of, so the margin is 5% of the value itself, 0.15
    // for 3.
    EXPECT_EQ(ChartPart::range(pointsOf({3, 3}), false), (Range{2.85, 3.15}));
    EXPECT_EQ(ChartPart::ticks(Range{0, 10.5}, 5), (std::vector<double>{0, 5, 10}));
    // Asking for 6 instead of 5 halves the step from 5 to 2.5.
    EXPECT_EQ(ChartPart::ticks(Range{0, 10.5}, 6), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
    // Ticks are multiples of the step that lie within the range, so -5 and 10 are left out here.
    EXPECT_EQ(ChartPart::ticks(Range{-2.5, 8.5}, 4), (std::vector<double>{0, 5}));
    // A range without extent gives no ticks at all.
    EXPECT_TRUE(ChartPart::ticks(Range{1, 1}, 4).empty());
}

TEST(ChartPartTest, TheLargestFiniteValuesStillDraw)
{
    // Their span is no double: the scale is taken from halves, the ticks from a scaled range.
    const ChartPart::Range span = ChartPart::range(
        {{0, "1", 1e308}, {1, "2", -1e308}, {2, "3", 0}, {3, "4", std::numeric_limits<double>::max()}}, true);
    EXPECT_TRUE(std::isfinite(span.low) && std::isfinite(span.high));
    EXPECT_LT(span.low, -1e308);
    // The low end still has room for its margin, but the high end is already the largest double,
    // so it is held there instead of becoming infinite.
    EXPECT_EQ(span.high, std::numeric_limits<double>::max());
    // fromTop gives a share of the height, 0 at the high end and 1 at the low end.
    EXPECT_EQ(span.fromTop(span.high), 0);
    EXPECT_EQ(span.fromTop(span.low), 1);
    // The expected share is worked out from halves too, because high minus low would overflow to
    // infinity.
    EXPECT_NEAR(span.fromTop(0), span.high / 2 / (span.high / 2 - span.low / 2), 1e-12);
    const std::vector<double> ticks = ChartPart::ticks(ChartPart::Range{-1.1e308, 1.1e308}, 5);
    EXPECT_EQ(ticks, (std::vector<double>{-1e308, 0, 1e308}));

    const Drawn bars(R"({"chart": [1e308, -1e308, 0]})", makeChart);
    const std::vector<Mark> drawn = ofKind(marksOf(bars), Mark::Kind::Rect);
    ASSERT_EQ(drawn.size(), 2u); // the bar of 0 is only a hairline
    for (const Mark& bar : drawn) {
        EXPECT_TRUE(std::isfinite(bar.y) && std::isfinite(bar.height));
        // The range is -1.1e308 to 1.1e308, so each bar covers 1 of 2.2 parts of a plot 100 high,
        // about 45.5.
        EXPECT_NEAR(bar.height, 100 / 2.2, 0.5);
    }
    EXPECT_LT(drawn[0].y, drawn[1].y); // 1e308 stands above -1e308
    EXPECT_TRUE(bars.texts().contains("0"));
    EXPECT_GE(bars.texts().size(), 3);

    for (const char* kind : {"line", "spark"}) {
        SCOPED_TRACE(kind);
        const Drawn line(
            QStringLiteral(R"({"chart": [1e308, -1e308, 0], "kind": "%1"})").arg(kind).toUtf8().constData(), makeChart);
        const std::vector<Mark> lines = ofKind(marksOf(line), Mark::Kind::Line);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].points.size(), 6u);
        for (const double at : lines[0].points)
            EXPECT_TRUE(std::isfinite(at));
        // The y values of 1e308, -1e308 and 0 are at indexes 1, 3 and 5, so from top to bottom the
        // order is 1, 5, 3.
        EXPECT_LT(lines[0].points[1], lines[0].points[5]); // 1e308 above 0
        EXPECT_LT(lines[0].points[5], lines[0].points[3]); // 0 above -1e308
    }
}

TEST(ChartPartTest, AHundredThousandPointsAreThinnedKeepingTheExtremes)
{
    JSONArray values;
    // The sine stays within -100 and 100 except for two lone spikes, one up at 77777 and one down
    // at 31. Thinning that just took every n-th element could miss both.
    for (int i = 0; i < 100000; ++i)
        values.push_back(std::sin(i / 500.0) * 100 + (i == 77777 ? 900 : 0) - (i == 31 ? 700 : 0));
    const std::vector<ChartPart::Point> all = ChartPart::points(values);
    const std::vector<ChartPart::Point> thin = ChartPart::thinned(all, ChartPart::mostLinePoints);
    EXPECT_LE(thin.size(), ChartPart::mostLinePoints);
    // Ids must still rise after thinning, or the line would run backwards.
    EXPECT_TRUE(std::is_sorted(thin.begin(), thin.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
    // A line's range depends only on its lowest and highest values, so equal ranges show that both
    // spikes were kept.
    EXPECT_EQ(ChartPart::range(thin, false), ChartPart::range(all, false));

    const Drawn line(R"({"chart": "$v", "kind": "line"})", makeChart, {{"v", JSONValue(values)}});
    const std::vector<Mark> lines = ofKind(marksOf(line), Mark::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    // Twice the limit, because each point is an x and a y.
    EXPECT_LE(lines[0].points.size(), 2 * ChartPart::mostLinePoints);
    for (std::size_t k = 1; k < lines[0].points.size(); k += 2) { // every point within the plot
        EXPECT_GE(lines[0].points[k], 0.0);
        EXPECT_LE(lines[0].points[k], 100.0);
    }

    const Drawn bars(R"({"chart": "$v"})", makeChart, {{"v", JSONValue(values)}});
    // A minimum height of 0 makes even the thinnest bars count against the limit.
    const std::vector<Mark> drawnBars = ofKind(marksOf(bars), Mark::Kind::Rect, 0);
    EXPECT_LE(drawnBars.size(), ChartPart::mostBars + 8); // the bars and the tick rules
}

// The same data plotted by matplotlib shows the same value limits, extremes and label order.
TEST(ChartPartTest, MatchesWhatMatplotlibPlotsOfTheSameData)
{
    // Debian's python3-matplotlib belongs to the system's interpreter, which another python3
    // on the path may stand in front of.
    QString python;
    // The first interpreter that can import matplotlib wins; once one is found the others are not
    // started.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (python.isEmpty()
            && QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import matplotlib")}) == 0)
            python = candidate;
    if (python.isEmpty())
        GTEST_SKIP() << "python3-matplotlib is not installed";
    struct Case {
        const char* data;
        bool bars;
    } cases[] = {
        {R"([{"label": "Mon", "value": 3}, {"label": "Tue", "value": 7.5}, {"label": "Wed", "value": 1}])", true},
        {R"([{"label": "a", "value": -4}, {"label": "b", "value": 6}, {"label": "c", "value": 2}])", true},
        {R"([{"label": "x", "value": -3}, {"label": "y", "value": -8}])", true},
        {R"([{"label": "09:00", "value": 120}, {"label": "10:00", "value": 80}, {"label": "11:00", "value": 95},
             {"label": "12:00", "value": 300}])",
         false},
        {R"([{"label": "p", "value": -1.5}, {"label": "q", "value": 2.25}, {"label": "r", "value": 0.5}])", false},
    };
    JSONArray charts;
    // Kept in the same order as the cases and the charts sent out, so one index finds all three
    // and the answer.
    std::vector<std::vector<ChartPart::Point>> ours;
    for (const Case& c : cases) {
        ours.push_back(ChartPart::points(*TestJson::json(c.data).arrayValue()));
        JSONArray labels, values;
        for (const ChartPart::Point& point : ours.back()) {
            labels.push_back(point.label);
            values.push_back(point.value);
        }
        // The labels and values sent are those ChartPart::points has read, so both sides plot
        // exactly the same data.
        charts.push_back(JSONValue{{"kind", c.bars ? "bars" : "line"}, {"labels", labels}, {"values", values}});
    }
    QProcess plot;
    plot.start(python, {QStringLiteral(MERROWBY_SOURCE_DIR "/tests/peers/matplotlib-chart.py")});
    ASSERT_TRUE(plot.waitForStarted(10000));
    plot.write(JSONValue(charts).encoded());
    // Closing the input tells the script that the data has ended; a script that reads to the end
    // would otherwise wait until the timeout.
    plot.closeWriteChannel();
    ASSERT_TRUE(plot.waitForFinished(60000));
    ASSERT_EQ(plot.exitCode(), 0) << plot.readAllStandardError().toStdString();
    const std::optional<JSONValue> answer = JSONValue::parse(plot.readAllStandardOutput());
    ASSERT_TRUE(answer && answer->isArray());
    // Checked before the loop, which indexes the answer by case.
    ASSERT_EQ(answer->arrayValue()->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].data);
        const JSONValue& plotted = (*answer->arrayValue())[i];
        const ChartPart::Range range = ChartPart::range(ours[i], cases[i].bars);
        // Reads one number from a list in the answer and dereferences without checks, so it relies
        // on the script returning "ylim" and "extremes" as lists of at least two numbers.
        const auto at = [&](const char* key, std::size_t k) { return *(*plotted[key].arrayValue())[k].numberValue(); };
        // Limits include a computed margin, so they are compared with a small tolerance. The
        // extremes below are input values passed through unchanged and must be equal.
        EXPECT_NEAR(range.low, at("ylim", 0), 1e-9);
        EXPECT_NEAR(range.high, at("ylim", 1), 1e-9);
        const auto [low, high] = std::minmax_element(ours[i].begin(), ours[i].end(),
                                                     [](const auto& a, const auto& b) { return a.value < b.value; });
        EXPECT_EQ(low->value, at("extremes", 0));
        EXPECT_EQ(high->value, at("extremes", 1));
        QStringList labels;
        for (const ChartPart::Point& point : ours[i])
            labels << point.label;
        QStringList theirs;
        for (const JSONValue& label : *plotted["labels"].arrayValue())
            theirs << *label.stringValue();
        EXPECT_EQ(labels, theirs);
        // And what the card draws under the marks is that order.
        const JSONObject roots{{"d", TestJson::json(cases[i].data)}};
        const Drawn drawn(cases[i].bars ? R"({"chart": "$d"})" : R"({"chart": "$d", "kind": "line"})", makeChart,
                          roots);
        const QStringList texts = drawn.texts();
        // The axis texts come first, so the category labels are compared with the end of the list.
        EXPECT_EQ(texts.mid(texts.size() - labels.size()), labels);
    }
}

} // namespace
} // namespace merrowby
