/*
 * Turns a list of numbers into a sparkline, a line chart or a bar chart. body() reads the data
 * into points and takes one of two paths: sparkline for a small line without axes, plotted for the
 * other two kinds. Both cut the data to a bounded number of marks, derive the value range and hand
 * a closure to the drawing, which places the marks once the real size is known. The range, the
 * ticks and the axis texts are worked out once and shared, so the rules and their texts meet at
 * the same heights.
 */
#include "core/cards/ChartPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/expr/Bindings.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace merrowby {

using namespace view;

namespace {

constexpr double largest = std::numeric_limits<double>::max();

// A sum or a margin near the largest doubles can overflow to infinity; this brings it back to the
// largest double of the same sign, so later positions are computed from finite ends.
double finite(double value)
{
    return std::clamp(value, -largest, largest);
}

} // namespace

// Elements that hold no finite number are left out, but the rest keep their place in the data as
// id and default label: 4, null, 7 gives ids 0 and 2 with the labels "1" and "3". The id is
// therefore no index into the result.
std::vector<ChartPart::Point> ChartPart::points(const JSONArray& data)
{
    std::vector<Point> out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < qsizetype(data.size()); ++i) {
        const JSONValue& element = data[size_t(i)];
        const JSONValue* value = element.isObject() ? element.member(QStringLiteral("value")) : &element;
        if (!value || !value->isNumber() || !std::isfinite(*value->numberValue()))
            continue;
        const JSONValue* label = element.isObject() ? element.member(QStringLiteral("label")) : nullptr;
        out.push_back({i, label ? label->plainText() : QString::number(i + 1), *value->numberValue()});
    }
    return out;
}

// Looks at the raw elements and not at the points, because every point has a label, if just its
// number. An element with a label counts even when its value was left out.
bool ChartPart::showsLabels(const JSONArray& data)
{
    return std::any_of(data.begin(), data.end(),
                       [](const JSONValue& e) { return e.isObject() && e.member(QStringLiteral("label")); });
}

ChartPart::Kind ChartPart::kind(const JSONObject& part)
{
    const std::optional<QString> word = PartValues::literal(part, QStringLiteral("kind"));
    if (word == QStringLiteral("spark"))
        return Kind::Spark;
    // Bars are the default, for a missing or unknown word as well.
    return word == QStringLiteral("line") ? Kind::Line : Kind::Bars;
}

// Finds the values at the bottom and top of the plot. Line values from 20 to 80 get a margin of 3
// and the range 17 to 83. Bars with the same tops are first stretched to 0, so their margin is 4
// and the range is 0 to 84. The result has some height even for no data or equal values, since
// positions are found by dividing by it.
ChartPart::Range ChartPart::range(const std::vector<Point>& points, bool bars)
{
    if (points.empty())
        return bars ? Range{0, 1} : Range{-1, 1};
    const auto [lowest, highest] = std::minmax_element(
        points.begin(), points.end(), [](const Point& a, const Point& b) { return a.value < b.value; });
    double low = lowest->value, high = highest->value;
    if (bars) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    // Equal values would give a range without height. A line at 50 gets 47.5 to 52.5, and one at 0
    // gets -1 to 1. Bars come here when all their ends are 0, because 0 has already been added to
    // their range.
    if (high == low) {
        const double around = low == 0 ? 1 : std::abs(low) * 0.05;
        return {finite(low - around), finite(high + around)};
    }
    // 5% of the span, from the halves: the span of the largest values is no double.
    const double margin = (high / 2 - low / 2) * 0.1;
    // Bars stand on 0: no margin below a floor (or above a ceiling) of 0.
    return {bars && low == 0 ? 0 : finite(low - margin), bars && high == 0 ? 0 : finite(high + margin)};
}

// Picks round steps so that at most "most" ticks fall in the range. For 0 to 84 and 5 ticks the
// rough step is 21 and the power 10; 10 and 20 are too small, so the step is 25 and the ticks are
// 0, 25, 50 and 75.
std::vector<double> ChartPart::ticks(const Range& range, int most)
{
    std::vector<double> out;
    // Near the largest doubles the span and the steps overflow: the ticks are found on the range
    // brought down by a power of ten and taken back up.
    const double unit = std::max(std::abs(range.low), std::abs(range.high)) > 1e300 ? 1e300 : 1;
    const double low = range.low / unit, high = range.high / unit;
    const double span = high - low;
    // Written as a negation so that a NaN span is caught too. Fewer than two ticks would make the
    // division below one by zero or less.
    if (!(span > 0) || !std::isfinite(span) || most < 2)
        return out;
    const double rough = span / double(most - 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // This is the value that stays if rounding in the logarithm leaves every factor just short of
    // the rough step.
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    // The first tick is the first multiple of the step at or above low: 17 to 83 with a step of 20
    // starts at 20. The small allowance keeps a low that is itself a multiple from being skipped
    // through rounding.
    const double first = std::ceil(low / step - 1e-9) * step;
    // The same allowance lets a tick on the upper end in. Added steps can miss 0 by a hair, so a
    // tick that close is stored as exactly 0 and its text is a plain "0".
    for (double tick = first; tick <= high + step * 1e-9 && int(out.size()) < most; tick += step)
        out.push_back(std::abs(tick) < step * 1e-9 ? 0 : finite(tick * unit));
    return out;
}

// Cuts the points into equal runs and keeps the lowest and highest of each, so peaks survive where
// taking every tenth point would lose them. With 1000 points and a limit of 200 there are 100 runs
// of 10 points, each leaving two.
std::vector<ChartPart::Point> ChartPart::thinned(const std::vector<Point>& points, std::size_t most)
{
    // At least two, so that there is at least one run and no division by zero.
    most = std::max<std::size_t>(most, 2);
    if (points.size() <= most)
        return points;
    const std::size_t runs = most / 2;
    std::vector<Point> out;
    out.reserve(runs * 2);
    for (std::size_t r = 0; r < runs; ++r) {
        // Each run ends where the next begins, so integer division loses no point: 5 points in 2
        // runs give 0 to 2 and 2 to 5, the end not included.
        const auto begin = points.begin() + qsizetype(r * points.size() / runs);
        const auto end = points.begin() + qsizetype((r + 1) * points.size() / runs);
        if (begin == end)
            continue;
        const auto [lowest, highest] =
            std::minmax_element(begin, end, [](const Point& a, const Point& b) { return a.value < b.value; });
        // In their order along the line.
        if (lowest->id <= highest->id) {
            out.push_back(*lowest);
            if (highest != lowest)
                out.push_back(*highest);
        } else {
            out.push_back(*highest);
            out.push_back(*lowest);
        }
    }
    return out;
}

// Points with the same label share one bar, in the order the labels first appear. Positive values
// pile up from 0 and negative ones pile down: 3, -1 and 2 under one label give a bar from -1 to 5.
std::vector<ChartPart::Bar> ChartPart::bars(const std::vector<Point>& points)
{
    std::vector<Bar> stacked;
    QHash<QString, std::size_t> byLabel;
    for (const Point& point : points) {
        const auto found = byLabel.constFind(point.label);
        // An unknown label gets the index just past the end, which the next test recognises as the
        // sign to add a bar.
        const std::size_t at = found != byLabel.constEnd() ? *found : stacked.size();
        if (at == stacked.size()) {
            byLabel.insert(point.label, at);
            stacked.push_back(Bar{0, 0, point.label});
        }
        double& end = point.value < 0 ? stacked[at].low : stacked[at].high;
        end = finite(end + point.value);
    }
    if (stacked.size() <= mostBars)
        return stacked;
    // With too many bars, neighbours are merged into mostBars runs. A run reaches from the lowest
    // to the highest end of its bars instead of adding them up, so the scale stays true; it
    // carries the label of its first bar.
    std::vector<Bar> runs;
    runs.reserve(mostBars);
    for (std::size_t r = 0; r < mostBars; ++r) {
        // There are more bars than runs here, so each run holds at least one bar and
        // stacked[begin] exists.
        const std::size_t begin = r * stacked.size() / mostBars, end = (r + 1) * stacked.size() / mostBars;
        Bar run{0, 0, stacked[begin].label};
        for (std::size_t i = begin; i < end; ++i) {
            run.low = std::min(run.low, stacked[i].low);
            run.high = std::max(run.high, stacked[i].high);
        }
        runs.push_back(run);
    }
    return runs;
}

namespace {

QString tickText(double tick)
{
    return JSONValue(tick).plainText();
}

// The list the part charts: its "chart" as written, or the value of the binding it holds.
JSONValue chartData(const JSONObject& part, const CardContext& context)
{
    JSONValue data;
    if (const JSONValue* chart = part.find(QStringLiteral("chart"))) {
        data = *chart;
        if (const std::optional<QString> source = chart->stringValue())
            data = Bindings::evaluate(*source, context.scope);
    }
    return data;
}

// The colour of the marks: the part's hue, else its tone, else the card's accent.
Color inkOf(const JSONObject& part, const CardContext& context)
{
    std::optional<Color> color = Design::hue(PartValues::text(part, QStringLiteral("hue"), context.scope));
    if (!color)
        color = Design::tone(PartValues::text(part, QStringLiteral("tone"), context.scope), context.accent);
    return color ? *color : context.accent ? *context.accent : Color::accent();
}

double heightOf(const JSONObject& part, ChartPart::Kind shape)
{
    // A height word wins over the kind. A "height" that isn't a text is passed over, and the kind
    // picks the default.
    const std::optional<QString> heightWord = part.value(QStringLiteral("height")).stringValue();
    return heightWord                        ? Design::height(*heightWord, ChartPart::chartHeight)
           : shape == ChartPart::Kind::Spark ? ChartPart::sparkHeight
                                             : ChartPart::chartHeight;
}

// The dot a line of one point is drawn as.
Mark dotAt(double x, double y, double radius, const Color& ink)
{
    Mark dot;
    dot.x = x - radius;
    dot.y = y - radius;
    dot.width = dot.height = 2 * radius;
    dot.cornerRadius = radius;
    dot.paint = Paint::solid(ink);
    return dot;
}

std::vector<Mark> sparkMarks(const std::vector<ChartPart::Point>& line, const ChartPart::Range& span, const Color& ink,
                             double width, double tall)
{
    std::vector<Mark> marks;
    if (line.empty())
        return marks;
    // The inset keeps the stroke and its round caps inside the drawing at the edges and at the
    // extremes.
    const double inset = 1.5;
    Mark mark;
    mark.kind = Mark::Kind::Line;
    mark.lineWidth = 1.5;
    mark.roundCap = true;
    mark.paint = Paint::solid(ink);
    const double n = double(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Coordinates go into one flat list, x then y. A width of 63 and four points give x at
        // 1.5, 21.5, 41.5 and 61.5; a single point goes to the middle, which also avoids dividing
        // by n - 1 = 0.
        mark.points.push_back(n == 1 ? width / 2 : inset + (width - 2 * inset) * double(i) / (n - 1));
        mark.points.push_back(inset + (tall - 2 * inset) * span.fromTop(line[i].value));
    }
    if (line.size() == 1)
        marks.push_back(dotAt(mark.points[0], mark.points[1], 2, ink));
    marks.push_back(std::move(mark));
    return marks;
}

// A small line without axes.
View sparkline(const std::vector<ChartPart::Point>& all, const Color& ink, double height)
{
    // Shared and constant, so copies of the drawing closure don't copy the points. Thinning keeps
    // the extremes of each run, so the range taken from the result equals that of all the points.
    const auto line =
        std::make_shared<const std::vector<ChartPart::Point>>(ChartPart::thinned(all, ChartPart::mostLinePoints));
    const ChartPart::Range span = ChartPart::range(*line, false);
    Drawing drawing;
    drawing.draw = [line, span, ink](double width, double tall, double) {
        return sparkMarks(*line, span, ink, width, tall);
    };
    Frame frame;
    frame.minWidth = ChartPart::sparkMinWidth;
    frame.maxWidth = ChartPart::sparkMaxWidth;
    frame.height = height;
    return view::drawing(std::move(drawing)).frame(frame).accessibilityHidden();
}

// Stacked bars reach their sums, so the value axis spans the bars' ends.
std::vector<ChartPart::Point> barEnds(const std::vector<ChartPart::Bar>& bars)
{
    // These points exist to be handed to range(), which reads the value alone, so the id of 0
    // carries no meaning.
    std::vector<ChartPart::Point> ends;
    ends.reserve(bars.size() * 2);
    for (const ChartPart::Bar& bar : bars) {
        ends.push_back({0, bar.label, bar.low});
        ends.push_back({0, bar.label, bar.high});
    }
    return ends;
}

// The value axis: each tick's text centred on its height.
View valueAxis(const std::vector<double>& marksAt, const ChartPart::Range& span, double plotHeight)
{
    const auto yOf = [span, plotHeight](double value) { return plotHeight * span.fromTop(value); };
    std::vector<View> tickTexts;
    for (const double tick : marksAt) {
        // A line of text is taken as 1.3 times its size, and half of that lifts it onto its tick.
        // The clamp keeps the top and bottom texts inside the plot; the inner max keeps the
        // clamp's bounds in order when the plot is lower than one line.
        const double top = std::clamp(yOf(tick) - ChartPart::labelSize * 0.65, 0.0,
                                      std::max(0.0, plotHeight - ChartPart::labelSize * 1.3));
        // A long value ("-1e+308") shrinks to the axis rather than being cut.
        tickTexts.push_back(text(tickText(tick))
                                .font(Design::fixed(ChartPart::labelSize, Weight::regular))
                                .foreground(Color::secondary())
                                .lineLimit(1)
                                .minimumScaleFactor(ChartPart::tickLeastScale)
                                .padding(EdgeTop, top));
    }
    Frame axisFrame;
    axisFrame.width = ChartPart::axisWidth;
    axisFrame.height = plotHeight;
    axisFrame.alignment = Alignment::topTrailing;
    // All the texts start in the same corner, and the top padding of each moves it down to its
    // tick.
    return zstack(Alignment::topTrailing, std::move(tickTexts)).frame(axisFrame);
}

// The rules at the ticks, then the bars or the line, each in a slot of its own.
std::vector<Mark> plotMarks(const std::vector<ChartPart::Bar>& barList, const std::vector<ChartPart::Point>& line,
                            const std::vector<double>& marksAt, const ChartPart::Range& span, const Color& ink,
                            std::size_t slots, double width, double tall)
{
    std::vector<Mark> marks;
    const auto y = [&](double value) { return tall * span.fromTop(value); };
    // The rules come first in the list, ahead of the data marks.
    for (const double tick : marksAt) {
        Mark rule;
        rule.x = 0;
        rule.y = std::clamp(y(tick) - 0.25, 0.0, tall - 0.5);
        rule.width = width;
        rule.height = 0.5;
        rule.paint = Paint::solid(Color::secondary().opacity(0.3));
        marks.push_back(rule);
    }
    // Without data the rules remain, and the division below is skipped.
    if (slots == 0)
        return marks;
    const double slot = width / double(slots);
    for (std::size_t i = 0; i < barList.size(); ++i) {
        const ChartPart::Bar& bar = barList[i];
        Mark mark;
        // Slots wider than 4 give a fifth of their width to the gap: 10 bars on a width of 300
        // have slots of 30, a gap of 6, and the first bar from 3 to 27. Narrower slots leave no
        // gap, so the bars keep their width.
        const double gap = slot > 4 ? slot * 0.2 : 0;
        mark.x = slot * double(i) + gap / 2;
        mark.width = std::max(0.5, slot - gap);
        mark.y = y(bar.high);
        // y grows downwards, so the low end has the larger y. A bar of value 0 is still drawn as a
        // sliver half a unit high.
        mark.height = std::max(0.5, y(bar.low) - y(bar.high));
        mark.cornerRadius = std::min(2.0, mark.width / 4);
        mark.paint = Paint::solid(ink);
        marks.push_back(mark);
    }
    if (!line.empty()) {
        Mark mark;
        mark.kind = Mark::Kind::Line;
        mark.lineWidth = 2;
        mark.roundCap = true;
        mark.paint = Paint::solid(ink);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Points sit in the middle of their slots, where categoryLabels centres the texts;
            // spreading them from edge to edge as the sparkline does would move them off their
            // labels.
            mark.points.push_back(slot * (double(i) + 0.5));
            mark.points.push_back(y(line[i].value));
        }
        if (line.size() == 1) {
            marks.push_back(dotAt(mark.points[0], mark.points[1], 3, ink));
        } else {
            marks.push_back(std::move(mark));
        }
    }
    return marks;
}

// One slot per mark; with more marks than fit, every so many keep their label.
View categoryLabels(const std::vector<ChartPart::Bar>& barList, const std::vector<ChartPart::Point>& line, bool bars,
                    std::size_t slots)
{
    constexpr std::size_t mostLabels = 24;
    // Rounds up so that no more than 24 labels remain: 60 slots give 83 / 24 = 3, so every third
    // slot, 20 in all, is labelled; up to 24 slots all are.
    const std::size_t every = std::max<std::size_t>(1, (slots + mostLabels - 1) / mostLabels);
    std::vector<View> labels;
    labels.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        // Skipped slots get an empty text instead of none, so the row still divides into as many
        // equal slots as the plot.
        const QString label = i % every ? QString() : bars ? barList[i].label : line[i].label;
        labels.push_back(text(label)
                             .font(Design::fixed(ChartPart::labelSize, Weight::regular))
                             .foreground(Color::secondary())
                             .lineLimit(1)
                             .fill(Alignment::center));
    }
    Frame row;
    row.maxWidth = infinity;
    row.height = ChartPart::labelRow;
    return hstack(VAlign::Center, 0, std::move(labels)).frame(row);
}

// Bars or a line over a value axis, with the labels under the marks when some element has one.
View plotted(const JSONArray& elements, const std::vector<ChartPart::Point>& all, bool bars, const Color& ink,
             double height)
{
    const bool labelled = ChartPart::showsLabels(elements);
    // The label row is taken out of the asked height, so a chart with labels is as tall as one
    // without.
    const double plotHeight = std::max(1.0, height - (labelled ? ChartPart::labelRow : 0));
    const auto barList = std::make_shared<const std::vector<ChartPart::Bar>>(bars ? ChartPart::bars(all)
                                                                                  : std::vector<ChartPart::Bar>());
    const std::vector<ChartPart::Point> ends = bars ? barEnds(*barList) : std::vector<ChartPart::Point>();
    // A line's range comes from all the points, a bar chart's from the stacked ends, since sums
    // can reach beyond every single value.
    const ChartPart::Range span = ChartPart::range(bars ? ends : all, bars);
    // A taller plot gets more ticks, one per tickSpacing plus the one at the start; at least 2,
    // because ticks() gives none for less.
    const std::vector<double> marksAt =
        ChartPart::ticks(span, std::max(2, int(plotHeight / ChartPart::tickSpacing) + 1));
    const View axis = valueAxis(marksAt, span, plotHeight);

    const auto line = std::make_shared<const std::vector<ChartPart::Point>>(
        bars ? std::vector<ChartPart::Point>() : ChartPart::thinned(all, ChartPart::mostLinePoints));
    // One of the two lists is empty, depending on the kind. The slots count the marks left after
    // merging or thinning, and the labels must use the same count to stay under their marks.
    const std::size_t slots = bars ? barList->size() : line->size();
    Drawing drawing;
    drawing.draw = [barList, line, marksAt, span, ink, slots](double width, double tall, double) {
        return plotMarks(*barList, *line, marksAt, span, ink, slots, width, tall);
    };
    Frame plotFrame;
    plotFrame.maxWidth = infinity;
    plotFrame.height = plotHeight;
    std::vector<View> plot{view::drawing(std::move(drawing)).frame(plotFrame).accessibilityHidden()};
    if (labelled)
        plot.push_back(categoryLabels(*barList, *line, bars, slots));
    Frame frame;
    frame.maxWidth = infinity;
    frame.height = height;
    frame.alignment = Alignment::topLeading;
    return hstack(VAlign::Top, 4, {axis, vstack(HAlign::Leading, 0, std::move(plot))}).frame(frame);
}

} // namespace

View ChartPart::body() const
{
    const JSONValue data = chartData(part, context);
    const JSONArray* list = data.arrayValue();
    const JSONArray empty;
    // Refers into data when that holds a list, so data has to outlive it. Anything else is charted
    // as an empty list, which still draws an axis over the default range for bars and lines.
    const JSONArray& elements = list ? *list : empty;
    const std::vector<Point> all = points(elements);
    const Kind shape = kind(part);
    const Color ink = inkOf(part, context);
    const double height = heightOf(part, shape);
    if (shape == Kind::Spark)
        return sparkline(all, ink, height);
    return plotted(elements, all, shape == Kind::Bars, ink, height);
}
} // namespace merrowby
