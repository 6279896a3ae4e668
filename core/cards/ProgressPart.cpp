/*
 * Draws progress as a bar, a ring or a row of ticks. ProgressPart::body evaluates the part's
 * values and picks a path: an array goes to the breakdown views, a "from" makes a time span that
 * ends at "progress", and anything else is read as a fraction. The last two fill in one
 * SingleMeter, whose body chooses the layout and treats a missing fraction as indeterminate. For a
 * live time span, a timeline copies that prepared meter at each step and changes only its
 * fraction.
 */
#include "core/cards/Breakdown_p.h"
#include "core/cards/Design.h"
#include "core/cards/Meters_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/ProgressPart_p.h"
#include "core/text/Unicode.h"
#include "core/time/TimeMath.h"
#include "core/view/View.h"

#include <cmath>

namespace merrowby {

using view::Paint;
using view::View;

namespace {

View smallText(const QString& text, int weight)
{
    return view::text(text).font(Design::fixed(11, weight));
}

View labelText(const QString& label)
{
    return smallText(label, view::Weight::regular).foreground(view::Color::secondary());
}

// Label on the left, the percentage on the right, on one baseline. Above a bar an empty label
// is left out; above ticks any label stands.
View headerRow(const std::optional<QString>& label, const QString& percent, bool emptyLabelStands)
{
    std::vector<View> row;
    if (label && (emptyLabelStands || !label->isEmpty()))
        row.push_back(labelText(*label).lineLimit(1));
    row.push_back(view::spacer(8));
    row.push_back(smallText(percent, view::Weight::semibold).monospacedDigit());
    // Hidden from accessibility because the bar or ticks placed under this row carry the same
    // label and percentage.
    return view::hstack(view::VAlign::FirstTextBaseline, 0, std::move(row)).accessibilityHidden();
}

// The fraction of a time span at t: full once the end is reached, even when the end comes
// before the start.
double spanFraction(Instant start, Instant end, Instant t)
{
    return t >= end ? 1 : TimeMath::fraction(start, end, t);
}

} // namespace

std::optional<int> ProgressPart::pieces(const JSONValue& split)
{
    const std::optional<double> number = split.numberValue();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    // Rounded while still a double, so a huge count never reaches an integer conversion.
    const double rounded = std::round(*number);
    // 1.5 rounds to 2 and splits the meter, while 1.4 rounds to 1 and leaves it whole. Two is also
    // the least count for which the split bar's colour position, divided by n - 1, is defined.
    if (rounded < 2)
        return std::nullopt;
    return rounded >= 50 ? 50 : int(rounded);
}

int ProgressPart::litTicks(double fraction, int count)
{
    // Written as a negation so that a NaN fraction lights nothing, as zero does.
    if (!(fraction > 0) || count <= 0)
        return 0;
    const int rounded = int(std::round(std::min(fraction, 1.0) * count));
    // Short of the end, at least one tick is lit and one stays dark: of 20 ticks, 0.01 rounds to 0
    // but lights 1, and 0.99 rounds to 20 but lights 19. The inner max keeps the clamp's bounds in
    // order for a single tick, which is then lit by any fraction above zero.
    return fraction < 1 ? std::clamp(rounded, 1, std::max(count - 1, 1)) : std::clamp(rounded, 1, count);
}

View SingleMeter::body() const
{
    const QString percentText = fraction ? Meters::percentText(*fraction, locale) : QString();

    if (style == QStringLiteral("ring")) {
        const double side = Design::meterSide(size);
        View ring;
        if (!fraction) {
            ring = Meters::spinner(side);
        } else {
            // The stroke grows with the ring but is at least 3 wide: a side of 20 gives 2.4,
            // raised to 3, and a side of 50 gives 6.
            const double lw = std::max(0.12 * side, 3.0);
            const Paint paint = scale ? Paint::angular(Meters::scaleColours(*scale)) : Paint::solid(tone);
            view::Frame square;
            square.width = side;
            square.height = side;
            if (pieces) {
                ring = SplitRing{*fraction, *pieces, lw, paint}.body().frame(square);
            } else {
                view::Drawing drawing;
                drawing.draw = [f = *fraction, lw, paint](double w, double h, double) {
                    // The full track comes first so that the progress arc is painted over it; at
                    // zero the track stands alone.
                    std::vector<view::Mark> marks{
                        Meters::ringArc(w, h, lw, 0, 1, Paint::solid(Meters::track()), false)};
                    if (f > 0)
                        marks.push_back(Meters::ringArc(w, h, lw, 0, f, paint, true));
                    return marks;
                };
                ring = view::drawing(std::move(drawing)).frame(square);
            }
            // Rings under 28 have no percentage drawn inside, though accessibility still gets it
            // below. At 28 the text size is 6.72, raised to 9; the padding keeps the text off the
            // stroke.
            if (percent && side >= 28)
                ring = ring.overlay(view::text(percentText)
                                        .font(Design::fixed(std::max(0.24 * side, 9.0), view::Weight::semibold))
                                        .monospacedDigit()
                                        .lineLimit(1)
                                        .minimumScaleFactor(0.6)
                                        .padding(lw + 2));
            ring = ring.accessibilityLabel(label.value_or(QString())).accessibilityValue(percentText);
        }
        std::vector<View> row{ring};
        if (label)
            row.push_back(labelText(*label));
        return view::hstack(view::VAlign::Center, 8, std::move(row));
    }

    const double thickness = Meters::barThickness(size);
    // Call this only when a fraction is present, since it is dereferenced unchecked; each use
    // below comes after that test.
    const auto bar = [&] {
        View drawn;
        if (pieces) {
            const double f = *fraction;
            SplitBar split{f, *pieces, std::max(thickness, 5.0), {}};
            const int n = *pieces;
            // Scale colours run from the first piece to the last: five pieces take positions 0,
            // 0.25, 0.5, 0.75 and 1. Values are captured by copy, so the function doesn't refer
            // back to this meter.
            split.colour = [scale = scale, tone = tone, n](int i) {
                return scale ? Meters::scaleColour(*scale, double(i) / double(n - 1)) : tone;
            };
            drawn = split.body();
        } else {
            SmoothBar smooth;
            smooth.spans = {{0, *fraction}};
            smooth.fills = {scale ? Paint::linear(Meters::scaleColours(*scale), true) : Paint::solid(tone)};
            smooth.wholeWidthFill = scale.has_value();
            smooth.height = thickness;
            drawn = smooth.body();
        }
        return drawn.accessibilityLabel(label.value_or(QString())).accessibilityValue(percentText);
    };

    const bool segmented = style == QStringLiteral("segmented");
    if (!segmented && fraction && percent)
        return view::vstack(view::HAlign::Leading, 4, {headerRow(label, percentText, false), bar()});
    // Percent is off by now for a meter with a fraction, so only the label can stand beside the
    // bar. Its length is counted in graphemes, so a character built from several code points
    // counts once.
    if (!segmented && fraction && (!label || Unicode::graphemeCount(*label) <= ProgressPart::shortLabel)) {
        std::vector<View> row{bar()};
        if (label && !label->isEmpty())
            row.push_back(labelText(*label).lineLimit(1).monospacedDigit().layoutPriority(1).accessibilityHidden());
        return view::hstack(view::VAlign::Center, 12, std::move(row));
    }
    // The label above the bar, the ticks or the indeterminate bar.
    std::vector<View> column;
    // Without a fraction there is no percentage to print, so the label alone goes above the
    // indeterminate bar.
    if (segmented && fraction && percent)
        column.push_back(headerRow(label, percentText, true));
    else if (label)
        column.push_back(labelText(*label));
    if (!fraction) {
        column.push_back(Meters::indeterminateBar(tone));
    } else if (segmented) {
        TickBar ticks;
        ticks.height = Meters::tickBarHeight(size);
        ticks.colour = [f = *fraction, scale = scale, tone = tone](int i, int n) {
            if (i >= ProgressPart::litTicks(f, n))
                return Meters::track();
            if (!scale)
                return tone;
            // A single tick takes the start of the scale, which avoids dividing by zero.
            return Meters::scaleColour(*scale, n < 2 ? 0 : double(i) / double(n - 1));
        };
        column.push_back(ticks.body().accessibilityLabel(label.value_or(QString())).accessibilityValue(percentText));
    } else {
        // Only a label too long to sit beside the bar, with percent off, gets this far.
        column.push_back(bar());
    }
    return view::vstack(view::HAlign::Leading, 3, std::move(column));
}

View ProgressPart::body() const
{
    const Scope& scope = context.scope;
    const JSONValue value = PartValues::evaluated(part, QStringLiteral("progress"), scope);
    std::optional<QString> label;
    // An absent label stays unset instead of becoming empty, because the ticks' header and the
    // ring both give an empty label its place.
    if (const JSONValue* written = part.find(QStringLiteral("label")))
        label = context.text(written);
    const QString style = PartValues::text(part, QStringLiteral("style"), scope).value_or(QStringLiteral("bar"));
    const std::optional<QString> size = PartValues::text(part, QStringLiteral("size"), scope);
    const bool percent = PartValues::evaluated(part, QStringLiteral("percent"), scope).isTruthy();
    const view::Color accent = context.accent ? *context.accent : view::Color::accent();
    const view::Color tone =
        Design::tone(PartValues::text(part, QStringLiteral("tone"), scope), context.accent).value_or(accent);

    if (const JSONArray* list = value.arrayValue()) {
        JSONArray elements = *list;
        // A list written in the part has its elements' bindings evaluated; one from a binding is
        // taken as it is.
        if (const JSONValue* written = part.find(QStringLiteral("progress")); written && written->isArray()) {
            for (JSONValue& element : elements)
                element = Breakdown::evaluated(element, scope);
        }
        std::optional<double> total;
        if (part.find(QStringLiteral("max"))) {
            total = PartValues::evaluated(part, QStringLiteral("max"), scope).numberValue();
            // A "max" that is present but not a number shows an indeterminate bar, whatever style
            // was asked for; without "max" the breakdown gets no total.
            if (!total)
                return SingleMeter{std::nullopt, QStringLiteral("bar"), label, size, percent, {}, {},
                                   tone,         scope.locale}
                    .body();
        }
        const std::vector<Breakdown::Item> items = Breakdown::items(elements);
        if (style == QStringLiteral("ring"))
            return BreakdownRing{items, total, Design::meterSide(size), label, percent, scope.locale}.body();
        return BreakdownView{items,
                             total,
                             style == QStringLiteral("segmented"),
                             Meters::tickBarHeight(size),
                             label,
                             percent,
                             Meters::barThickness(size),
                             scope.locale,
                             context.width.points() - 32}
            .body();
    }

    SingleMeter meter{std::nullopt, style, label, size, percent, {}, {}, tone, scope.locale};
    meter.pieces = pieces(PartValues::evaluated(part, QStringLiteral("split"), scope));
    meter.scale = Meters::scaleHues(PartValues::evaluated(part, QStringLiteral("scale"), scope));

    if (part.find(QStringLiteral("from"))) {
        // The start comes from "from", the end from the value already evaluated for "progress".
        const std::optional<Instant> start =
            TimeMath::started(PartValues::evaluated(part, QStringLiteral("from"), scope), scope.timeZone);
        const std::optional<Instant> end = TimeMath::started(value, scope.timeZone);
        // A time that can't be read gives an empty meter at zero, not the indeterminate one.
        if (!start || !end) {
            meter.fraction = 0;
            return meter.body();
        }
        // In a widget the fraction is fixed at the scope's own time, with no timeline to redraw
        // it.
        if (context.inWidget) {
            meter.fraction = spanFraction(*start, *end, Instants::fromDateTime(scope.now));
            return meter.body();
        }
        // Live: redrawn on whole seconds until the first one at or after the end; only the meter
        // is drawn again, never the card.
        const auto schedule = [end = *end](const QDateTime& now) {
            const Instant at = Instants::fromDateTime(now);
            if (at >= end)
                return view::ScheduleStep{now, std::nullopt};
            TimeMath::Ticks::Entries entries = TimeMath::Ticks{end}.entries(at);
            // The first entry taken is the time to draw and the second the time of the next step,
            // so the order of these two calls matters.
            const std::optional<Instant> draw = entries.next();
            const std::optional<Instant> next = entries.next();
            if (!draw)
                return view::ScheduleStep{now, std::nullopt};
            return view::ScheduleStep{Instants::toDateTime(*draw),
                                      next ? std::optional(Instants::toDateTime(*next)) : std::nullopt};
        };
        return view::timeline(schedule, [meter, start = *start, end = *end](const QDateTime& at) {
            // The captured meter is constant inside this function, so each step sets the fraction
            // on a copy.
            SingleMeter drawn = meter;
            drawn.fraction = spanFraction(start, end, Instants::fromDateTime(at));
            return drawn.body();
        });
    }
    // Numbers outside the range are pulled in, so 1.4 gives 1 and -0.2 gives 0. A value that is no
    // finite number leaves the fraction unset, and the meter is drawn as indeterminate.
    if (const std::optional<double> number = value.numberValue(); number && std::isfinite(*number))
        meter.fraction = std::clamp(*number, 0.0, 1.0);
    return meter.body();
}

} // namespace merrowby
