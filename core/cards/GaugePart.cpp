/*
 * Draws one number's place in a range as an arc, a dial of ticks or a line with a dot, with its
 * text and spoken value. The body evaluates the part's members, then derives two separate things
 * from the number: a fraction clamped to 0...1, which positions the drawing, and texts made from
 * the unclamped value. A missing fraction leaves just the empty track, and a missing number reads
 * as a dash. The helpers for bands, texts and ticks are static and depend on their arguments
 * alone, and the drawings compute their marks from the size they are given.
 */
#include "core/cards/Design.h"
#include "core/cards/GaugePart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/ProgressPart_p.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/view/View.h"

#include <cmath>
#include <numbers>

namespace merrowby {

using view::Color;
using view::Mark;
using view::Paint;
using view::View;

namespace {

// Doubles as the marker for "no value": accessibilityValue() compares against it to decide whether
// to say anything.
const QString dash = QStringLiteral("—");

// 0 to 1 fraction digits: 42, 42.5.
QString shortNumber(double value, const QLocale& locale)
{
    // 42.46 becomes 42.5. Multiplying a huge value by ten can overflow to infinity, and then the
    // unrounded value is shown instead.
    const double rounded = std::round(value * 10) / 10;
    return Formatters::decimals(std::isfinite(rounded) ? rounded : value, std::nullopt, locale);
}

std::optional<double> finiteNumber(const JSONValue& value)
{
    const std::optional<double> number = value.numberValue();
    // NaN and infinity count as no number, so callers need to test only the optional.
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// The number in the fixed font, the unit beside it smaller and fainter, on one baseline.
View valueLabel(const GaugePart::Texts& texts, double size)
{
    std::vector<View> row{view::text(texts.number).font(Design::fixed(size, view::Weight::semibold))};
    if (!texts.unit.isEmpty())
        row.push_back(view::text(texts.unit)
                          .font(Design::fixed(std::max(0.6 * size, 8.0), view::Weight::medium))
                          .foreground(Color::secondary()));
    return view::hstack(view::VAlign::FirstTextBaseline, 0, std::move(row))
        .monospacedDigit()
        .lineLimit(1)
        .minimumScaleFactor(0.6);
}

// An angular paint whose colours run along the upper half of the circle from its left end to
// its right end: the paint goes round from 12 o'clock, so the scale is laid out by angle.
Paint arcScalePaint(const QStringList& hues)
{
    // 72 steps give 73 colours. The first and last both lie at 12 o'clock and both come out at 0.5
    // along the arc, so the paint closes without a seam.
    constexpr int steps = 72;
    std::vector<Color> colours;
    colours.reserve(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        const double around = double(i) / steps; // from 12 o'clock, clockwise
        double along = 0;                        // along the arc, 0 at its left end
        // The left end, at 0.75 of a turn, maps to 0, the top to 0.5 and the right end, at 0.25,
        // to 1.
        if (around >= 0.75)
            along = (around - 0.75) * 2;
        else if (around <= 0.25)
            along = (around + 0.25) * 2;
        else
            along = around < 0.5 ? 1 : 0; // the lower half is never drawn
        colours.push_back(Meters::scaleColour(hues, along));
    }
    return Paint::angular(std::move(colours));
}

} // namespace

GaugePart::Texts GaugePart::splitPercent(const QString& percent)
{
    // A text that starts with its sign, such as "%42", or with a minus is kept whole as the
    // number.
    if (percent.isEmpty() || !percent.front().isNumber())
        return {percent, {}};
    const auto separator = [](QChar c) {
        return c == u',' || c == u'.' || c == QChar(0x00A0) || c == QChar(0x202F) || c == u' ';
    };
    qsizetype at = 0;
    while (at < percent.size() && (percent[at].isNumber() || separator(percent[at])))
        ++at;
    if (at == percent.size())
        return {percent, {}};
    QString number = percent.first(at);
    // The scan also takes a space before the sign. Giving it back to the unit makes "42 %" split
    // into "42" and " %", so the two parts still join to the original text.
    while (!number.isEmpty() && number.back().isSpace()) // U+00A0 and U+202F are spaces too
        number.chop(1);
    return {number, percent.mid(number.size())};
}

GaugePart::Texts GaugePart::valueTexts(const JSONValue& value, const std::optional<QString>& unit,
                                       const QLocale& locale, double min, double max)
{
    const std::optional<double> number = finiteNumber(value);
    if (!number)
        return {dash, {}};
    // Only exactly 0...1 is read as a percent: 0.42 shows as 42 there, but as 0.4 on 0...2. The
    // value isn't clamped, so 1.2 with a unit shows 120 while the drawing stops at full.
    if (min == 0 && max == 1) {
        if (unit)
            return {Formatters::decimals(*number * 100, 0, locale), *unit};
        return splitPercent(Meters::percentText(*number, locale));
    }
    return {shortNumber(*number, locale), unit.value_or(QString())};
}

std::optional<GaugePart::Band> GaugePart::band(const JSONValue* written, const Scope& scope, double min, double max)
{
    const JSONArray* ends = written ? written->arrayValue() : nullptr;
    if (!ends || ends->size() != 2)
        return std::nullopt;
    const auto read = [&](const JSONValue& end) {
        if (const std::optional<QString> source = end.stringValue())
            return finiteNumber(Bindings::evaluate(*source, scope));
        return finiteNumber(end);
    };
    const std::optional<double> first = read((*ends)[0]);
    // Written as a negation so that a NaN limit is refused too; it also keeps the divisions below
    // from dividing by zero.
    if (!first || !(max > min))
        return std::nullopt;
    const std::optional<double> second = read((*ends)[1]);
    if (!second)
        return std::nullopt;
    // On 0...24 the pair 6, 18 becomes 0.25, 0.75. A pair wholly outside, such as 30, 40, clamps
    // to 1, 1 and gives no band.
    const double from = std::clamp((*first - min) / (max - min), 0.0, 1.0);
    const double to = std::clamp((*second - min) / (max - min), 0.0, 1.0);
    if (from == to)
        return std::nullopt;
    return Band{from, to};
}

std::vector<Meters::Span> GaugePart::bandRanges(const std::optional<Band>& band)
{
    if (!band)
        return {};
    std::vector<Meters::Span> ranges;
    // A band of 0.8, 0.2 becomes the two stretches 0.8...1 and 0...0.2.
    if (band->first < band->second)
        ranges = {*band};
    else
        ranges = {{band->first, 1}, {0, band->second}};
    // A reversed band that starts at 1 or ends at 0 leaves a stretch of no length, which would
    // otherwise still be drawn as a small capsule.
    std::erase_if(ranges, [](const Meters::Span& range) { return !(range.second > range.first); });
    return ranges;
}

QString GaugePart::accessibilityValue(const Texts& texts, std::optional<double> fraction, double max, bool line,
                                      const std::optional<Band>& band, const QLocale& locale)
{
    if (texts.number == dash)
        return {};
    if (!line)
        return texts.number + texts.unit;
    QString said = texts.number + QStringLiteral(" of ") + shortNumber(max, locale);
    if (fraction && band) {
        const std::vector<Meters::Span> ranges = bandRanges(band);
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [f = *fraction](const Meters::Span& range) {
            // Both ends count as inside, so a value exactly on a limit is in the band.
            return f >= range.first && f <= range.second;
        });
        said += inside ? QStringLiteral(", in the band") : QStringLiteral(", outside the band");
    }
    return said;
}

int GaugePart::tickCount(double side)
{
    // The dial's length is three quarters of the circumference: a side of 40 gives 94.2 points and
    // 27 ticks.
    const double ticks = std::round(side * std::numbers::pi * 0.75 / 3.5);
    // Both limits are tested while the count is still a double, and the negation sends NaN to the
    // lowest count, so the conversion to int gets only a value in range.
    if (!(ticks >= fewestTicks))
        return fewestTicks;
    return ticks >= mostTicks ? mostTicks : int(ticks);
}

std::vector<Mark> TickDial::marks(double width, double height) const
{
    std::vector<Mark> out;
    if (count <= 0)
        return out;
    const int lit = fraction ? ProgressPart::litTicks(*fraction, count) : 0;
    const double r = std::min(width, height) / 2;
    const double cx = width / 2;
    const double cy = height / 2;
    const double t = std::max(0.07 * r, 1.5);
    const double inner = r - std::max(0.22 * r, 3.0);
    // Pulled in by half the line width so that the round cap ends at the radius instead of passing
    // it.
    const double outer = r - t / 2;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last tick exactly at the end of the sweep; a single tick
        // would divide by zero, so it sits at the start.
        const double position = count > 1 ? double(i) / double(count - 1) : 0.0;
        // With y growing downward, 135° is the lower left and 405° the lower right, which leaves
        // the gap at the bottom.
        const double angle = (position * 270 + 135) * std::numbers::pi / 180; // clockwise from the right
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        Mark tick;
        tick.kind = Mark::Kind::Line;
        tick.points = {cx + c * inner, cy + s * inner, cx + c * outer, cy + s * outer};
        tick.lineWidth = t;
        tick.roundCap = true;
        tick.paint = Paint::solid(i < lit && colour ? colour(position) : Meters::track());
        out.push_back(std::move(tick));
    }
    return out;
}

View TickDial::body() const
{
    view::Drawing drawing;
    // Copies the dial into the closure, because body() may be called on a temporary that is gone
    // when the drawing runs.
    drawing.draw = [dial = *this](double w, double h, double) { return dial.marks(w, h); };
    return view::drawing(std::move(drawing));
}

std::vector<Mark> GaugeLine::marks(double width) const
{
    // The dot's left edge moves over the width less the dot itself, so it stays within the line at
    // both ends. A line narrower than the dot has no travel.
    const double travel = std::max(width - height, 0.0);
    const auto capsule = [](double x, double w, Paint paint) {
        Mark m;
        m.x = x;
        m.y = 4;
        m.width = w;
        m.height = 4;
        m.cornerRadius = 2;
        m.paint = std::move(paint);
        return m;
    };
    std::vector<Mark> out{capsule(4, travel + 4, Paint::solid(Meters::track()))};
    // Capsules start at 4 and are 4 longer than their stretch, so their rounded ends centre where
    // the dot would. At a width of 112, travel is 100: a band from 0.25 has its first cap centred
    // at 31, as is a dot at 0.25.
    for (const Meters::Span& range : bands)
        out.push_back(capsule(range.first * travel + 4, (range.second - range.first) * travel + 4,
                              Paint::solid(Color::secondary().opacity(0.55))));
    if (fraction) {
        Mark dotMark;
        dotMark.x = *fraction * travel;
        dotMark.width = dotMark.height = height;
        dotMark.cornerRadius = height / 2;
        dotMark.paint = Paint::solid(dot);
        // Copied before the dot is moved into the list, so the outline keeps its position and
        // size.
        Mark edge = dotMark;
        edge.kind = Mark::Kind::Outline;
        edge.lineWidth = 1;
        edge.paint = Paint::solid(Design::background().opacity(0.6));
        out.push_back(std::move(dotMark));
        out.push_back(std::move(edge));
    }
    return out;
}

View GaugeLine::body() const
{
    view::Drawing drawing;
    drawing.draw = [line = *this](double w, double, double) { return line.marks(w); };
    view::Frame frame;
    frame.height = height;
    return view::drawing(std::move(drawing)).frame(frame);
}

View GaugePart::body() const
{
    const Scope& scope = context.scope;
    const JSONValue value = PartValues::evaluated(part, QStringLiteral("gauge"), scope);
    const double min = PartValues::evaluated(part, QStringLiteral("min"), scope).numberValue().value_or(0);
    const double max = PartValues::evaluated(part, QStringLiteral("max"), scope).numberValue().value_or(1);
    const std::optional<QString> tone = PartValues::text(part, QStringLiteral("tone"), scope);
    const std::optional<QStringList> scale =
        Meters::scaleHues(PartValues::evaluated(part, QStringLiteral("scale"), scope));
    std::optional<QString> unit;
    if (part.find(QStringLiteral("unit"))) {
        const JSONValue written = PartValues::evaluated(part, QStringLiteral("unit"), scope);
        // A unit that evaluates to null counts as not written, so a 0...1 gauge keeps its percent
        // sign.
        if (!written.isNull())
            unit = written.plainText();
    }
    const std::optional<QString> size = PartValues::text(part, QStringLiteral("size"), scope);
    std::optional<QString> label;
    if (const JSONValue* written = part.find(QStringLiteral("label")))
        label = context.text(written);
    const std::optional<QString> styleWord = PartValues::text(part, QStringLiteral("style"), scope);
    const bool line = styleWord == QStringLiteral("line");
    const bool ticks = !line && styleWord == QStringLiteral("ticks");

    // The part's tone comes first, then the card's accent, then the general accent colour.
    const Color colour = Design::tone(tone, context.accent).value_or(context.accent.value_or(Color::accent()));
    const double side = Design::meterSide(size);
    std::optional<double> fraction;
    // An empty or reversed range gives no fraction, though the number's text is still shown.
    if (const std::optional<double> number = finiteNumber(value); number && max > min)
        fraction = std::clamp((*number - min) / (max - min), 0.0, 1.0);
    const Texts texts = valueTexts(value, unit, scope.locale, min, max);
    const std::optional<Band> band =
        line ? GaugePart::band(part.find(QStringLiteral("band")), scope, min, max) : std::nullopt;

    view::Frame square;
    square.width = side;
    square.height = side;
    View visual;
    if (line) {
        visual = GaugeLine{fraction, bandRanges(band), colour}.body();
    } else if (ticks) {
        TickDial dial{fraction, tickCount(side), {}};
        // Each lit tick takes the scale's colour at its own position, not at the value, so the lit
        // part shows the scale up to the value.
        dial.colour = [scale, colour](double position) {
            return scale ? Meters::scaleColour(*scale, position) : colour;
        };
        view::Frame labelWidth;
        labelWidth.maxWidth = 0.72 * side;
        visual =
            view::zstack({dial.body().frame(square), valueLabel(texts, std::max(0.26 * side, 10.0)).frame(labelWidth)})
                .frame(square);
    } else {
        const double w = std::max(0.1 * side, 3.0);
        const Paint fill = scale ? arcScalePaint(*scale) : Paint::solid(colour);
        view::Drawing arc;
        arc.draw = [side, w, fill, fraction](double width, double, double) {
            Mark track;
            track.kind = Mark::Kind::Arc;
            // Centres the arc in the given width and insets it by half the stroke, so the stroke's
            // outer edge spans exactly the side.
            track.x = (width - side) / 2 + w / 2;
            track.y = w / 2;
            track.width = track.height = side - w;
            track.from = 0.75; // the left end, clockwise over the top
            track.to = 1.25;
            track.lineWidth = w;
            track.roundCap = true;
            track.paint = Paint::solid(Meters::track());
            std::vector<Mark> marks{track};
            // At zero the filled arc is left out, since its round caps would still paint a dot at
            // the left end.
            if (fraction && *fraction > 0) {
                Mark filled = track;
                // The half turn is scaled by the fraction: 0.5 ends at 1.0, the top of the circle.
                filled.to = 0.75 + 0.5 * *fraction;
                filled.paint = fill;
                marks.push_back(std::move(filled));
            }
            return marks;
        };
        view::Frame upper;
        upper.width = side;
        // The circle's centre is at half the side; the extra half stroke makes room for the round
        // caps below it. A side of 60 has a stroke of 6 and a height of 33.
        upper.height = side / 2 + w / 2;
        view::Frame labelWidth;
        labelWidth.maxWidth = 0.6 * side;
        visual = view::zstack(view::Alignment::bottom,
                              {view::drawing(std::move(arc)).frame(upper),
                               valueLabel(texts, std::max(0.9 * 0.26 * side, 10.0)).frame(labelWidth)});
    }

    // Drawing and label are hidden from screen readers because the stack around them carries the
    // label and the value, which would otherwise be read twice.
    std::vector<View> stack{visual.accessibilityHidden()};
    if (label)
        stack.push_back(view::text(*label)
                            .font(Design::fixed(11, view::Weight::regular))
                            .foreground(Color::secondary())
                            .lineLimit(1)
                            .accessibilityHidden());
    return view::vstack(view::HAlign::Center, 4, std::move(stack))
        .accessibilityLabel(label.value_or(QString()))
        .accessibilityValue(accessibilityValue(texts, fraction, max, line, band, scope.locale));
}

} // namespace merrowby
