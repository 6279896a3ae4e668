/*
 * Draws the month, year, day and week pages as view trees. A page's body() asks TimeMath which
 * days and events to show, builds one child for each cell, label or block, and hands the children
 * to a placement closure that works out rectangles once a width is offered. Children and
 * rectangles are matched by index, so both lists must be filled in the same order. The pages share
 * a CalendarPage for the events, the calendar and the current moment, and send taps through it.
 * Inside a widget they make no buttons.
 */
#include "core/cards/CalendarPart_p.h"
#include "core/cards/Design.h"
#include "core/expr/Bindings.h"
#include "core/time/DailyValues.h"
#include "core/view/View.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace merrowby {

using namespace view;

namespace {

// Children in rows of `columns` equal columns that share the offered width (each at least
// `least` wide); a row is as tall as its tallest child, or each child square when `square`.
View evenGrid(std::vector<View> children, int columns, double across, double down, double least, bool square)
{
    Placement placement;
    // count is taken here, before children is moved away at the end; the closure couldn't ask the
    // emptied vector later.
    placement.place = [columns, across, down, least, square, count = children.size()](
                          std::optional<double> offered, const Placement::HeightOf& heightOf, bool) {
        const double ideal = columns * least + (columns - 1) * across;
        // With 7 columns of at least 10 and gaps of 4, ideal is 7 * 10 + 6 * 4 = 94. A smaller
        // offer, an infinite one or none gives 94; an offer of 304 makes each column (304 - 24) /
        // 7 = 40 wide.
        const double width = offered && std::isfinite(*offered) ? std::max(*offered, ideal) : ideal;
        const double side = (width - (columns - 1) * across) / columns;
        Placement::Result result;
        result.rects.resize(count);
        double top = 0;
        for (std::size_t first = 0; first < count; first += std::size_t(columns)) {
            double tallest = 0;
            const std::size_t end = std::min(count, first + std::size_t(columns));
            // The row's height has to be known before its rectangles are written, hence two
            // passes. Children are measured at the final column width; square cells aren't
            // measured at all. The last row may be short, so end stops at count.
            for (std::size_t i = first; i < end; ++i)
                tallest = std::max(tallest, square ? side : heightOf(i, side));
            for (std::size_t i = first; i < end; ++i)
                result.rects[i] = {double(i - first) * (side + across), top, side, tallest};
            top += tallest + down;
        }
        // The loop adds a gap after the last row too, which is taken off here. Without children
        // top is still 0, and taking off the gap would give a negative height.
        result.height = count == 0 ? 0 : top - down;
        return result;
    };
    return placed(std::move(placement), std::move(children));
}

// A fixed-width leading column beside equal day columns, all as tall as the tallest.
View labelledColumns(View label, std::vector<View> days, double labelWidth, double gap,
                     std::optional<double> height = std::nullopt)
{
    // The label goes in first: child 0 is the label and child i + 1 is day i. The measuring and
    // the rectangles below depend on that order.
    std::vector<View> children{std::move(label)};
    for (View& day : days)
        children.push_back(std::move(day));
    Placement placement;
    placement.place = [labelWidth, gap, height, count = children.size()](std::optional<double> offered,
                                                                         const Placement::HeightOf& heightOf, bool) {
        const std::size_t columns = count - 1;
        // A day needs its gap and at least 10. With a label of 40, a gap of 4 and 7 days, least is
        // 40 + 7 * 14 = 138, and an offer of 334 leaves (334 - 40 - 28) / 7 = 38 for a day.
        const double least = labelWidth + double(columns) * (gap + 10);
        const double width = offered && std::isfinite(*offered) ? std::max(*offered, least) : least;
        const double dayWidth = columns ? (width - labelWidth - double(columns) * gap) / double(columns) : 0;
        double tallest = height.value_or(0);
        // A given height replaces the measuring. The hour grid passes one, as its height follows
        // from the hours shown and not from its contents.
        if (!height) {
            tallest = heightOf(0, labelWidth);
            for (std::size_t i = 1; i < count; ++i)
                tallest = std::max(tallest, heightOf(i, dayWidth));
        }
        Placement::Result result;
        result.rects.push_back({0, 0, labelWidth, tallest});
        for (std::size_t i = 0; i < columns; ++i)
            result.rects.push_back({labelWidth + gap + double(i) * (dayWidth + gap), 0, dayWidth, tallest});
        result.height = tallest;
        return result;
    };
    return placed(std::move(placement), std::move(children));
}

QString eventCount(int count)
{
    // The leading comma lets callers append this to a spoken date: 1 gives ", 1 event" and 3 gives
    // ", 3 events".
    return QStringLiteral(", %1 %2").arg(count).arg(count == 1 ? QStringLiteral("event") : QStringLiteral("events"));
}

QString untitled(const TimeMath::Event& event)
{
    return event.title.isEmpty() ? QStringLiteral("Untitled") : event.title;
}

Font gridFont(int weight)
{
    return Design::fixed(CalendarPart::textSize, weight);
}

} // namespace

// ---- month ------------------------------------------------------------------------------------

bool MonthGrid::fills() const
{
    const JSONValue* marks = page.calendarPart->part.find(QStringLiteral("marks"));
    const std::optional<QString> source = marks ? marks->stringValue() : std::nullopt;
    // The key's text is evaluated in the scope, so a bound value can switch the look. A missing
    // key, one that isn't text, or a result other than "fill" gives dots.
    return source
           && Bindings::evaluate(*source, page.calendarPart->context.scope).stringValue() == QStringLiteral("fill");
}

std::vector<MonthGrid::Day> MonthGrid::days() const
{
    std::vector<Day> out;
    for (Instant date : TimeMath::monthGrid(month, page.calendar)) {
        Day day;
        day.day = date;
        day.number = TimeMath::dayOfMonth(date, page.calendar);
        // The grid can hold days of the neighbouring months, which cell() draws paler. The
        // comparisons go through page.calendar, since its zone decides on which date a moment
        // falls.
        day.inMonth = TimeMath::sameMonth(date, month, page.calendar);
        day.isToday = TimeMath::sameDay(date, page.now, page.calendar);
        // page.events must be set before this runs. An empty list is fine and simply leaves the
        // days without events.
        day.events = TimeMath::events(*page.events, date, page.calendar);
        out.push_back(std::move(day));
    }
    return out;
}

QString MonthGrid::accessibility(const Day& day) const
{
    // The skeleton only names the fields wanted (year, full month, full weekday, day); ICU puts
    // them in the locale's own order.
    QString spoken = CalendarTexts::format(QStringLiteral("yMMMMEEEEd"), day.day, page.calendar);
    if (!day.events.empty())
        spoken += eventCount(int(day.events.size()));
    return spoken;
}

View MonthGrid::cell(const Day& day) const
{
    const bool fill = fills();
    const Color accent = page.calendarPart->context.accent.value_or(Color::accent());
    // Collected for both looks: they become circles, or with fill the first one tints the cell. No
    // more than maxDots are shown, while the spoken text counts all the day's events.
    std::vector<Color> dots;
    for (std::size_t i = 0; i < day.events.size() && i < std::size_t(maxDots); ++i)
        dots.push_back(page.eventColor(day.events[i]));
    std::vector<View> dotViews;
    if (!fill)
        for (const Color& colour : dots)
            dotViews.push_back(circle().fill(colour).frame(Frame{.width = dotSide, .height = dotSide}));
    const View number = text(QString::number(day.number))
                            .font(gridFont(day.isToday ? Weight::semibold : Weight::regular))
                            .monospacedDigit()
                            .foreground(day.isToday   ? accent
                                        : day.inMonth ? Color::primary()
                                                      : Color::tertiary());
    // The dot row is dotSide tall even when it holds nothing, so the numbers of a week stay on one
    // line whether or not their days have events.
    const View content =
        vstack(HAlign::Center, gap,
               {number, hstack(VAlign::Center, gap, std::move(dotViews)).frame(Frame{.height = dotSide})})
            .frame(Frame{.maxWidth = infinity})
            .padding(EdgesVertical, 3)
            .background(
                roundedRectangle(5).fill(fill && !dots.empty() ? dots.front().opacity(fillOpacity) : Color::clear()))
            .opacity(day.inMonth ? 1 : outsideOpacity);
    const QString spoken = accessibility(day);
    const std::optional<QString> action = page.dayAction();
    // Without an "on_day" action, or in a widget, the cell carries its spoken label but takes no
    // tap.
    if (!action || page.calendarPart->context.inWidget)
        return content.accessibilityLabel(spoken);
    // The tap comes after this grid is gone, so the button holds its own copy of the page and not
    // a pointer to the grid. The copy shares the part and the events with the other buttons.
    const CalendarPage shown = page;
    return button(content.accessibilityLabel(spoken),
                  [shown, name = *action, date = day.day] { shown.runDay(name, date, date); })
        .buttonStyle(ButtonStyle::plain());
}

View MonthGrid::body() const
{
    std::vector<View> children;
    // The weekday letters are the first row of the same grid, so they get the same column widths
    // as the numbers. This needs exactly 7 symbols, beginning with the weekday on which monthGrid
    // begins.
    for (const QString& letter : TimeMath::weekdaySymbols(page.calendar))
        children.push_back(text(letter)
                               .font(gridFont(Weight::regular))
                               .foreground(Color::secondary())
                               .frame(Frame{.maxWidth = infinity}));
    for (const Day& day : days())
        children.push_back(cell(day));
    return evenGrid(std::move(children), 7, gap, gap, 10, false);
}

// ---- year -------------------------------------------------------------------------------------

double YearView::opacity(int count, int highest)
{
    // highest is 0 in a year without events, so this also keeps the division below from a zero.
    if (highest <= 0 || count <= 0)
        return 0;
    // A day with events starts at 0.25, so that a single event stays visible beside a very busy
    // day. With a highest of 4, one event gives 0.4375, two give 0.625 and four give 1.
    return std::min(double(count) / double(highest), 1.0) * 0.75 + 0.25;
}

int YearView::monthsPerRow() const
{
    // Both numbers divide a year of twelve months into full rows: four rows of 3 or three rows of
    // 4.
    return page.calendarPart->context.width == CardWidth::Narrow ? 3 : 4;
}

View YearView::body() const
{
    const TimeMath::Calendar& calendar = page.calendar;
    const CardContext& context = page.calendarPart->context;
    const std::vector<Instant> months = TimeMath::monthsOfYear(year, calendar);
    // The events of each day of the year, counted once for the whole year.
    const std::map<Instant, int> counts = TimeMath::yearCounts(*page.events, year, calendar);
    // The busiest day sets one scale for the whole year, so the same shade stands for the same
    // number of events in each month.
    int highest = 0;
    for (const auto& [day, count] : counts)
        highest = std::max(highest, count);
    const JSONValue* hueValue = page.calendarPart->part.find(QStringLiteral("hue"));
    const std::optional<QString> hueSource = hueValue ? hueValue->stringValue() : std::nullopt;
    const std::optional<Color> hue =
        hueSource ? Design::hue(Bindings::evaluate(*hueSource, context.scope).stringValue()) : std::nullopt;
    const Color accent = context.accent.value_or(Color::accent());
    // The squares take the part's hue when it evaluates to a known one. An event's own colour
    // isn't used, since one square can stand for several events. The current month's name keeps
    // the accent either way.
    const Color mark = hue.value_or(accent);
    // Today's outline and the lookup in counts compare moments for equality, so they rely on
    // monthGrid giving its days as day starts in this same calendar.
    const std::optional<Instant> today = TimeMath::dayStart(page.now, calendar);
    const std::optional<QString> action = context.inWidget ? std::nullopt : page.dayAction();
    // Empty in a widget, as action is, which leaves the names and squares below as plain views. It
    // is also empty when the page was given nothing to open months with.
    const std::function<void(Instant)> opens = context.inWidget ? nullptr : open;

    std::vector<View> cells;
    for (Instant month : months) {
        const bool current = TimeMath::sameMonth(month, page.now, calendar);
        View name = text(CalendarTexts::format(QStringLiteral("MMM"), month, calendar))
                        .font(gridFont(Weight::semibold))
                        .foreground(current ? accent : Color::primary());
        if (opens)
            name = button(name.accessibilityLabel(QStringLiteral("Open ") + CalendarTexts::monthTitle(month, calendar)),
                          [opens, month] { opens(month); })
                       .buttonStyle(ButtonStyle::plain());
        std::vector<View> squares;
        for (Instant day : TimeMath::monthGrid(month, calendar)) {
            // Days outside the month still take a place, or the month's first day would slide into
            // the first column. They are clear, and hidden from accessibility too, as they are
            // drawn again in their own month.
            if (!TimeMath::sameMonth(day, month, calendar)) {
                squares.push_back(rectangle().fill(Color::clear()).accessibilityHidden());
                continue;
            }
            const auto found = counts.find(day);
            const int count = found == counts.end() ? 0 : found->second;
            const double shade = opacity(count, highest);
            // A shade of 0 means no events and gets the neutral fill; a mark at opacity 0 would
            // leave the day invisible.
            View square = roundedRectangle(corner).fill(shade > 0 ? mark.opacity(shade) : Design::quaternaryFill());
            if (today && *today == day)
                square = square.overlay(roundedRectangle(corner).strokeBorder(Color::primary(), 1));
            QString spoken = CalendarTexts::format(QStringLiteral("yMMMMd"), day, calendar);
            if (count > 0)
                spoken += eventCount(count);
            square = square.accessibilityLabel(spoken);
            // The day's own action goes before opening the month. Without the action a tap on a
            // day opens its month, and with neither the square takes no tap.
            if (action) {
                const CalendarPage shown = page;
                square = button(square, [shown, name = *action, day] {
                             shown.runDay(name, day, day);
                         }).buttonStyle(ButtonStyle::plain());
            } else if (opens) {
                square = button(square, [opens, month] { opens(month); }).buttonStyle(ButtonStyle::plain());
            }
            squares.push_back(square);
        }
        cells.push_back(
            vstack(HAlign::Leading, nameGap, {name, evenGrid(std::move(squares), 7, dayGap, dayGap, 1, true)}));
    }
    return evenGrid(std::move(cells), monthsPerRow(), monthGap, monthGap, 10, false);
}

// ---- day and week ------------------------------------------------------------------------------

View DayWeekView::block(const TimeMath::Block& placedBlock, bool compact) const
{
    const TimeMath::Event& event = placedBlock.event;
    const Color colour = page.eventColor(event);
    std::vector<View> titleLine;
    // The arrows come before the title, so that a long title is cut at its end and not at the
    // arrows. A block flagged both above and below shows both.
    if (placedBlock.above)
        titleLine.push_back(symbol(QStringLiteral("arrow.up")).fontWeight(Weight::bold));
    if (placedBlock.below)
        titleLine.push_back(symbol(QStringLiteral("arrow.down")).fontWeight(Weight::bold));
    View title = text(untitled(event)).font(gridFont(Weight::semibold));
    // fixedSize lets a compact title keep its full width on one line; the clip shape below cuts
    // what runs past the lane.
    title = compact ? title.lineLimit(1).fixedSize(true, false) : title.lineLimit(2);
    titleLine.push_back(title);
    std::vector<View> lines{hstack(VAlign::Center, 2, std::move(titleLine))};
    // top and bottom are fractions of the hours shown, so the product is the block's length in
    // hours. With 12 hours, a block from 0.25 to 0.375 lasts 1.5 hours and gets a time line. A
    // block under an hour shows its title alone.
    if (double(hours.length()) * (placedBlock.bottom - placedBlock.top) >= 1) {
        // A carried block says when it ends instead of when it started. An event without an end
        // falls back to its start.
        const QString when =
            placedBlock.carried
                ? QStringLiteral("until ") + CalendarTexts::timeText(event.end.value_or(event.start), page.calendar)
                : CalendarTexts::timeText(event.start, page.calendar);
        View time =
            text(when).font(gridFont(Weight::regular)).monospacedDigit().foreground(Color::secondary()).lineLimit(1);
        if (compact)
            time = time.fixedSize(true, false);
        lines.push_back(time);
    }
    // The infinite frame stretches the tint and the coloured bar over the whole rectangle that
    // dayColumn gives the block, not just behind its text. The clip comes last, so that it rounds
    // the bar and the text as well as the tint.
    const View content =
        vstack(HAlign::Leading, 0, std::move(lines))
            .padding(EdgeInsets{1, compact ? 4.0 : 5.0, 1, compact ? 0.0 : 2.0})
            .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
            .background(roundedRectangle(4).fill(colour.opacity(0.2)))
            .overlay(rectangle().fill(colour).frame(Frame{.width = 2.5, .maxHeight = infinity}), Alignment::leading)
            .clipShape(ShapeGeometry::rounded(4));
    QStringList spoken{untitled(event), CalendarTexts::whenText(event, page.calendar)};
    if (event.location)
        spoken.append(*event.location);
    return page.eventButton(event, content, spoken.join(QStringLiteral(", ")));
}

View DayWeekView::dayColumn(Instant day, const TimeMath::DayLayout& layout) const
{
    const double height = gridHeight();
    const bool isToday = TimeMath::sameDay(day, page.now, page.calendar);
    const Color accent = page.calendarPart->context.accent.value_or(Color::accent());
    const std::optional<QString> action = page.calendarPart->context.inWidget ? std::nullopt : page.dayAction();

    // Back to front: the tint, the hour lines, the hours that take taps, the blocks, the now line.
    std::vector<View> children;
    // A push to children goes with one to this list, in the same order, because the placement
    // pairs them by index. Unlike x and width, y and height are already in points.
    std::vector<Placement::Rect> fixed; // x and width as fractions of the column's width
    children.push_back(rectangle().fill(isToday ? accent.opacity(0.05) : Color::clear()));
    fixed.push_back({0, 0, 1, height});
    // The closing hour gets a line as well: hours 8 to 18 make 11 lines, but only 10 tap targets
    // in the loop below.
    for (int h = hours.lower; h <= hours.upper; ++h) {
        children.push_back(rectangle().fill(Design::quaternaryFill()));
        fixed.push_back({0, double(h - hours.lower) * hourHeight, 1, 0.5});
    }
    if (action) {
        // A tap on empty time runs "on_day" for the hour under it: one target per hour of the grid.
        for (int h = hours.lower; h < hours.upper; ++h) {
            // The middle of the row keeps the fraction away from the border between two hours.
            // With hours 8 to 18, hour 9 gives (1 + 0.5) / 10 = 0.15.
            const double fraction = (double(h - hours.lower) + 0.5) / double(std::max(hours.length(), 1));
            const Instant date = TimeMath::slot(day, fraction, hours, page.calendar);
            const CalendarPage shown = page;
            // The tapped time is sent as the date, while the day selects the events that go with
            // it, so the action receives the whole day's items and not just that hour's.
            children.push_back(
                button(
                    rectangle().fill(Color::clear()).accessibilityLabel(CalendarTexts::timeText(date, page.calendar)),
                    [shown, name = *action, date, day] { shown.runDay(name, date, day); })
                    .buttonStyle(ButtonStyle::plain()));
            fixed.push_back({0, double(h - hours.lower) * hourHeight, 1, hourHeight});
        }
    }
    // Lanes narrower than `compactLane` draw their blocks compact. The lane's width follows from
    // the card's width class, the label column and the number of days shown.
    const double cardWidth = page.calendarPart->context.width.points() - 2 * Design::Space::l;
    // Worked out ahead of layout, because a block must know whether it is compact while it is
    // being built. For a cardWidth of 300, a label of 40, gaps of 4 and 7 days, a column is (300 -
    // 68) / 7 = 33.1 wide, and a block in one of two lanes counts as 16.6.
    const double columnWidth =
        (cardWidth - labelWidth - double(days.size()) * columnGap) / double(std::max<std::size_t>(days.size(), 1));
    // Marks where the blocks begin in both lists, whatever number of hour lines and tap targets
    // came before. The placement narrows only the blocks.
    const std::size_t firstBlock = children.size();
    for (const TimeMath::Block& placedBlock : layout.blocks) {
        // Lanes are equal shares of the column: a block in column 1 of 3 starts at 1/3 of the
        // width and takes 1/3.
        const double lane = 1.0 / double(std::max(placedBlock.columns, 1));
        children.push_back(block(placedBlock, columnWidth * lane < compactLane));
        fixed.push_back({double(placedBlock.column) * lane, placedBlock.top * height, lane,
                         std::max((placedBlock.bottom - placedBlock.top) * height, minimumBlock)});
    }
    const std::size_t blockCount = layout.blocks.size();
    if (isToday) {
        const TimeMath::HourRange range = hours;
        const TimeMath::Calendar calendar = page.calendar;
        // The place comes from the moment the timeline passes in and not from page.now, so the
        // line can move each minute without the page being built again. The closure holds copies
        // because this view is gone by then.
        children.push_back(timeline(Cadence::Minute, [range, calendar, day, height](const QDateTime& now) {
                               const std::optional<double> place =
                                   TimeMath::position(double(now.toMSecsSinceEpoch()) / 1000, day, range, calendar);
                               if (!place)
                                   return empty();
                               return rectangle()
                                   .fill(Color::hue(Hue::Red))
                                   .frame(Frame{.height = nowLine})
                                   .padding(EdgeTop, std::max(0.0, *place * height - nowLine / 2))
                                   .frame(
                                       Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top});
                           }).accessibilityHidden());
        fixed.push_back({0, 0, 1, height});
    }

    Placement placement;
    placement.place = [fixed, height, firstBlock, count = blockCount](std::optional<double> offered,
                                                                      const Placement::HeightOf&, bool) {
        // Without a finite offer the width is 10, the same least width labelledColumns allows a
        // day.
        const double width = offered && std::isfinite(*offered) ? *offered : 10;
        Placement::Result result;
        for (std::size_t i = 0; i < fixed.size(); ++i) {
            const Placement::Rect& at = fixed[i];
            const bool isBlock = i >= firstBlock && i < firstBlock + count;
            // A block gives up one point on its right so that neighbouring lanes don't touch: in a
            // column of 120 with two lanes, the first block covers 0 to 59 and the second starts
            // at 60. The max keeps a tiny lane from a negative width.
            result.rects.push_back(
                {at.x * width, at.y, std::max(0.0, at.width * width - (isBlock ? 1 : 0)), at.height});
        }
        result.height = height;
        return result;
    };
    return placed(std::move(placement), std::move(children)).frame(Frame{.height = height});
}

View DayWeekView::body() const
{
    const TimeMath::Calendar& calendar = page.calendar;
    const double height = gridHeight();
    // The layout works in fractions of the grid, so the least block height that dayColumn draws in
    // points is converted here: 16 points of 640 would be 0.025. The outer max guards the division
    // when the grid has no height.
    const double minimum = minimumBlock / std::max(height, 1.0);
    const Color accent = page.calendarPart->context.accent.value_or(Color::accent());
    std::vector<TimeMath::DayLayout> layouts;
    bool anyAllDay = false;
    // layouts[i] belongs to days[i]; the all-day row and the day columns below both rely on it.
    for (Instant day : days) {
        layouts.push_back(TimeMath::dayLayout(*page.events, day, hours, minimum, calendar));
        anyAllDay = anyAllDay || !layouts.back().allDay.empty();
    }

    std::vector<View> rows;
    // A single day gets no header row, since the part's title already names it.
    if (days.size() >= 2) {
        std::vector<View> cells;
        for (Instant day : days) {
            const bool isToday = TimeMath::sameDay(day, page.now, calendar);
            const QString weekday = CalendarTexts::format(QStringLiteral("EEE"), day, calendar);
            const QString number = CalendarTexts::format(QStringLiteral("d"), day, calendar);
            cells.push_back(vstack(HAlign::Center, 0,
                                   {text(weekday).font(gridFont(Weight::regular)).foreground(Color::secondary()),
                                    text(number)
                                        .font(gridFont(Weight::semibold))
                                        .monospacedDigit()
                                        .foreground(isToday ? accent : Color::primary())})
                                .frame(Frame{.maxWidth = infinity})
                                .accessibilityLabel(weekday + QStringLiteral(", ") + number));
        }
        // The clear label holds the place of the hour labels, so the weekday names stand over
        // their own columns.
        rows.push_back(labelledColumns(rectangle().fill(Color::clear()).frame(Frame{.width = labelWidth, .height = 1}),
                                       std::move(cells), labelWidth, columnGap));
    }
    // One all-day event on any day brings in the row for the whole page. Days without one still
    // add an empty column, which keeps the other days' chips under the right date.
    if (anyAllDay) {
        std::vector<View> columns;
        for (const TimeMath::DayLayout& layout : layouts) {
            std::vector<View> chips;
            for (const TimeMath::Event& event : layout.allDay) {
                const View chip = text(untitled(event))
                                      .font(gridFont(Weight::regular))
                                      .lineLimit(1)
                                      .padding(EdgeInsets{1, 4, 1, 4})
                                      .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
                                      .background(roundedRectangle(4).fill(page.eventColor(event).opacity(0.22)));
                chips.push_back(page.eventButton(event, chip, untitled(event) + QStringLiteral(", all day")));
            }
            columns.push_back(vstack(HAlign::Center, 2, std::move(chips))
                                  .frame(Frame{.maxWidth = infinity, .alignment = Alignment::top}));
        }
        rows.push_back(labelledColumns(text(QStringLiteral("all-day"))
                                           .font(gridFont(Weight::regular))
                                           .foreground(Color::secondary())
                                           .frame(Frame{.width = labelWidth, .alignment = Alignment::topLeading}),
                                       std::move(columns), labelWidth, columnGap));
    }

    // The hour labels, each a point above its hour line.
    const Instant base = TimeMath::dayStart(days.empty() ? page.now : days.front(), calendar).value_or(page.now);
    std::vector<View> labels;
    std::vector<double> tops;
    for (int h = hours.lower; h < hours.upper; ++h) {
        // The template "j" asks ICU for the hour in the locale's preferred cycle, such as 9 AM or
        // 09. The first day shown supplies the hours for all columns.
        labels.push_back(text(CalendarTexts::format(QStringLiteral("j"), TimeMath::hour(h, base, calendar), calendar))
                             .font(gridFont(Weight::regular))
                             .monospacedDigit()
                             .foreground(Color::secondary())
                             .lineLimit(1)
                             .minimumScaleFactor(0.7));
        tops.push_back(double(h - hours.lower) * hourHeight - 1);
    }
    Placement labelPlacement;
    // A label keeps its measured height, while the result reports the full grid height to match
    // the day columns beside it.
    labelPlacement.place = [tops, height](std::optional<double>, const Placement::HeightOf& heightOf, bool) {
        Placement::Result result;
        for (std::size_t i = 0; i < tops.size(); ++i)
            result.rects.push_back({0, tops[i], labelWidth, heightOf(i, labelWidth)});
        result.height = height;
        return result;
    };
    std::vector<View> dayColumns;
    // The day's moment in whole seconds is the column's identity, so a column is known by its date
    // and not by its position on the page.
    for (std::size_t i = 0; i < days.size(); ++i)
        dayColumns.push_back(dayColumn(days[i], layouts[i]).id(QString::number(days[i], 'f', 0)));
    rows.push_back(labelledColumns(placed(std::move(labelPlacement), std::move(labels)), std::move(dayColumns),
                                   labelWidth, columnGap, height));
    return vstack(HAlign::Leading, rowGap, std::move(rows));
}

} // namespace merrowby
