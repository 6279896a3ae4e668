/*
 * Draws a list's daily values as week columns of small day squares. weeks() reads the part's keys
 * against the scope and lets TimeMath sum the items by day and lay out the grid. body() settles
 * the colour and click action once, then draws a DayCell for each day, handing it copies of both
 * along with the context. The finished row goes into a clipped frame in a widget and into a
 * horizontal scroll area elsewhere.
 */
#include "core/cards/Design.h"
#include "core/cards/HeatmapPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/syntax/Expression.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

using view::Color;
using view::View;

std::vector<std::vector<TimeMath::Day>> HeatmapPart::weeks() const
{
    const Scope& scope = context.scope;
    // Kept in a local because items points at its array and is read further down.
    const JSONValue list = PartValues::evaluated(part, QStringLiteral("heatmap"), scope);
    const JSONArray* items = list.arrayValue();
    const std::optional<double> max = PartValues::evaluated(part, QStringLiteral("max"), scope).numberValue();
    const std::optional<QString> start = PartValues::text(part, QStringLiteral("start"), scope);
    const int days = PartValues::wholeNumber(part, QStringLiteral("days")).value_or(defaultDays);
    const TimeMath::Calendar calendar = TimeMath::calendar(start, scope.timeZone, scope.locale);
    // A value that is not an array counts as no values, so the grid is still laid out, with 91
    // days (13 weeks of 7) when "days" gives no number.
    const TimeMath::DayValues values = items ? TimeMath::dailyValues(*items, calendar) : TimeMath::DayValues();
    // The scope's now is the drawing's: the current time, or a widget's snapshot.
    return TimeMath::heatmap(values, days, max, Instants::fromDateTime(scope.now), calendar);
}

Color HeatmapPart::DayCell::fill() const
{
    // Tested before the level, so a future day stays clear even when the list holds a value for
    // it.
    if (day.future)
        return Color::clear();
    // The 0.25 floor keeps low days visible: level 0.5 gives 0.25 + 0.375 = 0.625. A level above 1
    // is capped, so the opacity stops at 1.
    if (day.level > 0)
        return colour.opacity(0.25 + 0.75 * std::min(day.level, 1.0));
    return Design::quaternaryFill();
}

QString HeatmapPart::DayCell::label() const
{
    const Scope& scope = context.scope;
    const JSONValue written = Formatters::apply(
        JSONValue(day.date), Pipe(QStringLiteral("date"), {PipeArg::string(QStringLiteral("medium"))}), scope.locale,
        scope.timeZone, scope.now);
    return written.plainText() + QStringLiteral(": ") + JSONValue::numberText(day.value);
}

View HeatmapPart::DayCell::body() const
{
    view::Frame frame;
    frame.width = square;
    frame.height = square;
    const QString said = label();
    View shape = view::roundedRectangle(2).fill(fill()).frame(frame).accessibilityLabel(said);
    if (action && !day.future && !context.inWidget) {
        JSONObject args{{QStringLiteral("date"), day.date}, {QStringLiteral("value"), day.value}};
        // The cell is a temporary inside HeatmapPart::body(), so the closure takes copies of the
        // context, action name and arguments instead of pointing at it.
        shape = view::button(shape, [context = context, name = *action, args] {
                    context.onAction(name, args);
                }).buttonStyle(view::ButtonStyle::plain());
    }
    // Added last, so the tooltip covers the plain square and the button alike.
    return shape.help(said);
}

View HeatmapPart::body() const
{
    const Scope& scope = context.scope;
    const Color colour = Design::hue(PartValues::text(part, QStringLiteral("hue"), scope))
                             .value_or(context.accent.value_or(Color::accent()));
    const std::optional<QString> action = PartValues::literal(part, QStringLiteral("on_select"));

    std::vector<View> columns;
    for (const std::vector<TimeMath::Day>& week : weeks()) {
        std::vector<View> cells;
        cells.reserve(week.size());
        for (const TimeMath::Day& day : week)
            cells.push_back(DayCell{day, colour, action, context}.body());
        columns.push_back(view::vstack(view::HAlign::Center, gap, std::move(cells)));
    }
    const View row = view::hstack(view::VAlign::Top, gap, std::move(columns));
    view::Frame tall;
    tall.height = height;
    if (context.inWidget) {
        // Nothing scrolls in a widget: the latest weeks at the trailing edge, the oldest cut.
        return view::zstack(view::Alignment::trailing, {view::rectangle().fill(Color::clear()), row.fixedSize()})
            .clipShape(view::ShapeGeometry::rounded(0))
            .frame(tall);
    }
    view::Scroll area;
    area.content = row;
    area.vertical = false;
    area.horizontal = true;
    area.showsIndicators = false;
    area.anchorsAtEnd = true; // the current week in view
    return View(std::make_shared<const view::Node>(view::Node{std::move(area)})).frame(tall);
}

} // namespace merrowby
