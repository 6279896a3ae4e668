/*
 * Shows how a whole divides into parts, as a bar or a ring with an optional legend. JSON elements
 * are read into items, their values become consecutive spans between 0 and 1, and both views
 * compute those spans afresh whenever they build their body. Items and spans are parallel lists:
 * index i means the same part in both, so neither may be filtered alone. Percentages in the
 * legend, the ring's centre and the accessibility text come from the span widths, so they agree
 * with what is drawn.
 */
#include "core/cards/Breakdown_p.h"
#include "core/cards/Design.h"
#include "core/expr/Bindings.h"
#include "core/text/Unicode.h"

#include <cmath>

namespace merrowby {

using view::Mark;
using view::Paint;
using view::View;

namespace Breakdown {

QString defaultHue(int index)
{
    static const QStringList cycle{"blue",   "green",  "orange", "purple", "pink",  "teal",
                                   "yellow", "indigo", "mint",   "cyan",   "brown", "red"};
    // The cycle repeats after twelve: index 12 is "blue" again. The index must not be negative.
    return cycle[index % cycle.size()];
}

// Resolves bindings in an element before item() reads it. A text element is replaced by whatever
// it evaluates to; in an object just the three listed members are evaluated, and only where they
// are texts. Other members are copied unchanged.
JSONValue evaluated(const JSONValue& element, const Scope& scope)
{
    if (const std::optional<QString> text = element.stringValue())
        return Bindings::evaluate(*text, scope);
    const JSONObject* object = element.objectValue();
    if (!object)
        return element;
    JSONObject result = *object;
    for (const char* key : {"value", "hue", "label"}) {
        const QString name = QString::fromLatin1(key);
        const JSONValue* member = object->find(name);
        if (member && member->isString())
            result.insert(name, Bindings::evaluate(*member->stringValue(), scope));
    }
    return JSONValue(std::move(result));
}

namespace {

// Negative, infinite and NaN values become 0, so a bad value can't move the spans backwards or
// spoil the sum.
double usable(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

// Accepts a bare number, which gets the default hue and no label, or an object. An object without
// a usable value still makes an item, of value 0, so its label can appear in the legend.
std::optional<Item> item(const JSONValue& element, int index)
{
    if (const std::optional<double> number = element.numberValue())
        return Item{usable(*number), defaultHue(index), std::nullopt, index};
    const JSONObject* object = element.objectValue();
    if (!object)
        return std::nullopt;
    Item result;
    result.position = index;
    const std::optional<QString> hue = object->value(QStringLiteral("hue")).stringValue();
    // A hue that Design doesn't know is replaced here by the default for the position.
    result.hue = hue && Design::hue(hue) ? *hue : defaultHue(index);
    const JSONValue* label = object->find(QStringLiteral("label"));
    // An explicit null counts as no label; other values are shown as plain text.
    if (label && !label->isNull())
        result.label = label->plainText();
    result.value = usable(object->value(QStringLiteral("value")).numberValue().value_or(0));
    return result;
}

std::vector<Item> items(const JSONArray& elements)
{
    std::vector<Item> result;
    for (size_t i = 0; i < elements.size(); ++i) {
        // The index is the element's place in the input, so a skipped element uses up its hue: if
        // the second of three is skipped, the third is still "orange" at position 2.
        if (std::optional<Item> read = item(elements[i], int(i)))
            result.push_back(std::move(*read));
    }
    return result;
}

std::vector<double> values(const std::vector<Item>& items)
{
    std::vector<double> result;
    result.reserve(items.size());
    for (const Item& item : items)
        result.push_back(item.value);
    return result;
}

// Lays the values end to end as shares of the total, or of their own sum when the total is
// missing, not finite or not positive. Values 1 and 3 with a total of 8 give 0–0.125 and
// 0.125–0.5, leaving the rest free; without a total they give 0–0.25 and 0.25–1.
std::vector<Meters::Span> spans(const std::vector<double>& values, std::optional<double> total)
{
    std::vector<Meters::Span> result;
    double sum = 0;
    for (double value : values)
        sum += value;
    const double whole = total && std::isfinite(*total) && *total > 0 ? *total : sum;
    double cursor = 0;
    for (double value : values) {
        if (whole > 0) {
            // Values beyond the total are cut at 1: 6 and 6 of 8 give 0–0.75 and 0.75–1, and later
            // spans are empty.
            const double upper = std::min(cursor + value / whole, 1.0);
            result.emplace_back(cursor, upper);
            cursor = upper;
        } else {
            // With nothing to divide by, an empty span is still added to keep the list parallel to
            // the values.
            result.emplace_back(0, 0);
        }
    }
    return result;
}

QStringList legendTexts(const std::vector<Item>& items, const std::vector<Meters::Span>& spans, const QLocale& locale)
{
    QStringList texts;
    for (size_t i = 0; i < items.size() && i < spans.size(); ++i) {
        // The share is the span's width, so a value cut at the end reports what is drawn and not
        // its full ratio.
        const QString percent = Meters::percentText(spans[i].second - spans[i].first, locale);
        texts.append(items[i].label ? *items[i].label + u' ' + percent : percent);
    }
    return texts;
}

view::Color colour(const Item& item)
{
    return Design::hue(item.hue).value_or(view::Color::accent());
}

} // namespace Breakdown

namespace {

View smallText(const QString& text, int weight)
{
    return view::text(text).font(Design::fixed(11, weight));
}

} // namespace

// Makes one row for each labelled item. Unlabelled items are skipped by index, so a row still
// takes the percentage of its own span.
std::vector<View> BreakdownLegend::rows() const
{
    std::vector<View> result;
    for (size_t i = 0; i < items.size(); ++i) {
        const Breakdown::Item& item = items[i];
        if (!item.label)
            continue;
        view::Frame dot;
        dot.width = 6;
        dot.height = 6;
        std::vector<View> row{
            view::circle().fill(Breakdown::colour(item)).frame(dot),
            smallText(*item.label, view::Weight::regular).foreground(view::Color::secondary()).lineLimit(1)};
        if (percent && i < spans.size())
            row.push_back(smallText(Meters::percentText(spans[i].second - spans[i].first, locale), view::Weight::medium)
                              .monospacedDigit()
                              .foreground(view::Color::primary()));
        // The input position serves as identity, as two rows may have the same label and colour.
        result.push_back(view::hstack(view::VAlign::Center, 4, std::move(row)).id(QString::number(item.position)));
    }
    return result;
}

namespace {

// Roughly how wide the legend is in one row, at about 6.2 points a character of the 11-point font.
double legendRowWidth(const BreakdownLegend& legend)
{
    double width = 0;
    int rows = 0;
    for (size_t i = 0; i < legend.items.size(); ++i) {
        if (!legend.items[i].label)
            continue;
        // The 10 is the dot's 6 points plus the gap of 4; the percentage below is counted as a gap
        // and four characters. Two labels of five characters with percentages come to 2 * (10 + 31
        // + 30) + 12 = 154.
        width += 10 + 6.2 * double(Unicode::graphemeCount(*legend.items[i].label));
        if (legend.percent)
            width += 4 + 6.5 * 4;
        ++rows;
    }
    // The gaps lie between rows, and the lower bound keeps the width from going negative when
    // nothing is labelled.
    return width + 12.0 * std::max(rows - 1, 0);
}

bool anyLabel(const std::vector<Breakdown::Item>& items)
{
    for (const Breakdown::Item& item : items)
        if (item.label)
            return true;
    return false;
}

} // namespace

// Stacks the label, the bar and the legend. The bar is either ticks, coloured one by one, or a
// smooth bar with a fill for each item.
View BreakdownView::body() const
{
    const std::vector<Meters::Span> spans = Breakdown::spans(Breakdown::values(items), total);
    std::vector<View> column;
    if (label)
        column.push_back(smallText(*label, view::Weight::regular).foreground(view::Color::secondary()));
    View bar;
    if (segmented) {
        TickBar ticks;
        ticks.height = height;
        ticks.colour = [items = items, spans](int i, int n) {
            // A tick takes the colour of the span that holds its centre. Of 10 ticks, number 2 has
            // its centre at 0.25; with spans 0–0.25 and 0.25–1 it belongs to the second, since the
            // lower end is inclusive. Ticks outside the spans show the track.
            const double centre = n < 1 ? 0 : (i + 0.5) / n;
            for (size_t s = 0; s < spans.size() && s < items.size(); ++s) {
                const auto [lower, upper] = spans[s];
                if (lower < upper && lower <= centre && centre < upper)
                    return Design::hue(items[s].hue).value_or(Meters::track());
            }
            return Meters::track();
        };
        bar = ticks.body();
    } else {
        SmoothBar smooth;
        smooth.spans = spans;
        for (const Breakdown::Item& item : items)
            smooth.fills.push_back(Paint::solid(Breakdown::colour(item)));
        // Without items there would be no fill at all, so the smooth bar is given one.
        if (smooth.fills.empty())
            smooth.fills.push_back(Paint::solid(view::Color::accent()));
        smooth.height = thickness;
        bar = smooth.body();
    }
    // The spoken value lists the shares even when percentages are not shown. The legend is hidden
    // from accessibility below because it would repeat them.
    column.push_back(bar.accessibilityLabel(label.value_or(QString()))
                         .accessibilityValue(Breakdown::legendTexts(items, spans, locale).join(QStringLiteral(", "))));
    if (anyLabel(items)) {
        const BreakdownLegend legend{items, spans, percent, locale};
        // The estimate picks the layout: one row if it fits the offered width, else one line per
        // item.
        View drawn = legendRowWidth(legend) <= offeredWidth ? view::hstack(view::VAlign::Center, 12, legend.rows())
                                                            : view::vstack(view::HAlign::Leading, 2, legend.rows());
        column.push_back(drawn.accessibilityHidden());
    }
    return view::vstack(view::HAlign::Leading, 4, std::move(column));
}

double BreakdownRing::lineWidth(double size)
{
    // A size of 50 gives a line of 8; a size of 20 would give 3.2 and gets 4.
    return std::max(0.16 * size, 4.0);
}

double BreakdownRing::gap(double size, int segments)
{
    if (segments < 2)
        return 0;
    // The space trimmed from a segment's end, as a share of a turn: 1.5 points along the
    // circumference, at most 0.012. Size 100 gives about 0.0048; size 20 would give 0.024 and is
    // capped.
    return std::min(1.5 / (M_PI * size), 0.012);
}

std::vector<Mark> BreakdownRing::marks(double side) const
{
    const std::vector<Meters::Span> spans = Breakdown::spans(Breakdown::values(items), total);
    int segments = 0;
    // Empty spans don't count, so a lone visible segment gets no gap and can close the ring.
    for (const auto& [lower, upper] : spans)
        segments += upper > lower ? 1 : 0;
    const double w = lineWidth(size);
    const double g = gap(size, segments);
    // The track goes in first, so the segments are drawn over it.
    std::vector<Mark> out{Meters::ringArc(side, side, w, 0, 1, Paint::solid(Meters::track()), false)};
    for (size_t i = 0; i < spans.size() && i < items.size(); ++i) {
        const auto [lower, upper] = spans[i];
        // Both ends lose a gap, so a segment no wider than two gaps has nothing left to draw and
        // shows as track.
        if (upper - lower > 2 * g)
            out.push_back(
                Meters::ringArc(side, side, w, lower + g, upper - g, Paint::solid(Breakdown::colour(items[i])), false));
    }
    return out;
}

View BreakdownRing::body() const
{
    const std::vector<Meters::Span> spans = Breakdown::spans(Breakdown::values(items), total);
    view::Drawing drawing;
    // The drawing keeps a copy of the ring, since it is called with a size later, when this object
    // may be gone.
    drawing.draw = [ring = *this](double w, double h, double) { return ring.marks(std::min(w, h)); };
    view::Frame square;
    square.width = size;
    square.height = size;
    View donut = view::drawing(std::move(drawing)).frame(square);
    if (percent && size >= 28) {
        const double w = lineWidth(size);
        // The number in the centre is the share of the last item, not the sum; rings under 28
        // points have no number.
        const double last = spans.empty() ? 0 : spans.back().second;
        donut = donut.overlay(view::text(Meters::percentText(last, locale))
                                  .font(Design::fixed(std::max(0.22 * size, 9.0), view::Weight::semibold))
                                  .monospacedDigit()
                                  .lineLimit(1)
                                  .minimumScaleFactor(0.6)
                                  .padding(w + 2));
    }
    donut = donut.accessibilityLabel(label.value_or(QString()))
                .accessibilityValue(Breakdown::legendTexts(items, spans, locale).join(QStringLiteral(", ")));
    std::vector<View> row{donut};
    if (label || anyLabel(items)) {
        std::vector<View> legend;
        if (label)
            legend.push_back(smallText(*label, view::Weight::medium).foreground(view::Color::primary()));
        // Adds nothing when just the overall label is present, as rows() skips unlabelled items.
        for (View& line : BreakdownLegend{items, spans, percent, locale}.rows())
            legend.push_back(std::move(line));
        row.push_back(view::vstack(view::HAlign::Leading, 3, std::move(legend)).accessibilityHidden());
    }
    return view::hstack(view::VAlign::Center, 12, std::move(row));
}

} // namespace merrowby
