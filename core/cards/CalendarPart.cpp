/*
 * Reads the calendar part's keys, decides which view and page to show, and builds the view
 * switcher, the header and the page itself. body() keeps a Paging state with the picked view and
 * the number of steps from the anchor. Taps on the switcher, the header or a month of the year
 * write a new Paging, from which the view and page are worked out again. The page views receive a
 * CalendarPage with the part, calendar, events and current moment, and come back to it for event
 * colours, event buttons and the day action.
 */
#include "core/cards/CalendarAgenda_p.h"
#include "core/cards/CalendarEventButton_p.h"
#include "core/cards/CalendarFormats_p.h"
#include "core/cards/CalendarPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/ViewMemory.h"
#include "core/expr/Bindings.h"
#include "core/text/DrawableText.h"
#include "core/time/IcuTime.h"
#include "core/view/View.h"

#include <QDateTime>
#include <unicode/dtitvfmt.h>

#include <cmath>
#include <memory>

namespace merrowby {

using namespace view;

namespace {

// A clamped count of a part key: a number of at least 1 cut to a whole one up to `most`; below
// 1 or not a number 1; anything else the default.
int count(const JSONValue& value, int fallback, int most)
{
    const std::optional<double> number = value.isNumber() ? value.numberValue() : std::nullopt;
    if (!number)
        return fallback;
    // Written as a negation so that NaN, which fails the comparison, also becomes 1.
    if (!(*number >= 1))
        return 1;
    // The cap comes before the cast, because a double too large for an int can't be converted.
    // With a most of 60, 7.9 gives 7 and 1e12 gives 60.
    return int(std::min(std::floor(*number), double(most)));
}

bool usable(Instant at)
{
    // Keeps NaN, infinite and far-off moments away from ICU; format() writes a dash for them.
    return std::isfinite(at) && std::abs(at) <= Instants::limit;
}

} // namespace

// ---- texts ------------------------------------------------------------------------------------

QString CalendarTexts::format(const QString& skeleton, Instant at, const TimeMath::Calendar& calendar)
{
    icu::DateFormat* format = keptFormat(skeleton, calendar);
    if (!format || !usable(at))
        return QStringLiteral("—");
    icu::UnicodeString out;
    // An Instant counts seconds and ICU counts milliseconds.
    format->format(at * 1000, out);
    return fromIcu(out);
}

QString CalendarTexts::interval(const QString& skeleton, Instant from, Instant to, const TimeMath::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    // An interval format writes the parts both ends share only once, as in "Mar 14 – 16, 2025" in
    // US English. It is made anew on each call, unlike the formats from keptFormat().
    std::unique_ptr<icu::DateIntervalFormat> spanFormat(
        icu::DateIntervalFormat::createInstance(toIcu(skeleton), IcuTime::locale(calendar), status));
    // When the span can't be written, the start stands alone, and format() turns that into a dash
    // if the start is unusable too.
    if (U_FAILURE(status) || !spanFormat || !usable(from) || !usable(to))
        return format(skeleton, from, calendar);
    spanFormat->adoptTimeZone(IcuTime::zone(calendar.timeZone).release());
    icu::UnicodeString out;
    icu::FieldPosition position;
    const icu::DateInterval span(from * 1000, to * 1000);
    spanFormat->format(&span, out, position, status);
    if (U_FAILURE(status))
        return format(skeleton, from, calendar);
    return fromIcu(out);
}

// ---- the part ---------------------------------------------------------------------------------

bool CalendarPart::isView(const QString& name)
{
    return name == QStringLiteral("month") || name == QStringLiteral("agenda") || name == QStringLiteral("day")
           || name == QStringLiteral("week") || name == QStringLiteral("year");
}

QString CalendarPart::viewLabel(const QString& view)
{
    if (view == QStringLiteral("agenda"))
        return QStringLiteral("Agenda");
    if (view == QStringLiteral("day"))
        return QStringLiteral("Day");
    if (view == QStringLiteral("week"))
        return QStringLiteral("Week");
    if (view == QStringLiteral("year"))
        return QStringLiteral("Year");
    // Any other name counts as the month, just as body() draws the month grid when no other view
    // matches.
    return QStringLiteral("Month");
}

QString CalendarPart::stepUnit(const QString& view, int days, bool narrow)
{
    // These words are spoken after "Previous" and "Next", so they have to name the distance
    // TimeMath::step moves for the same view, days and narrow.
    if (view == QStringLiteral("agenda"))
        return days == 1 ? QStringLiteral("day") : QString::number(days) + QStringLiteral(" days");
    if (view == QStringLiteral("day"))
        return QStringLiteral("day");
    if (view == QStringLiteral("week"))
        return narrow ? QStringLiteral("3 days") : QStringLiteral("week");
    if (view == QStringLiteral("year"))
        return QStringLiteral("year");
    return QStringLiteral("month");
}

TimeMath::Calendar CalendarPart::calendar() const
{
    return TimeMath::calendar(std::nullopt, context.scope.timeZone, context.scope.locale);
}

std::vector<TimeMath::Event> CalendarPart::events(const TimeMath::Calendar& calendar) const
{
    const JSONValue list = PartValues::evaluated(part, QStringLiteral("calendar"), context.scope);
    const JSONArray* array = list.arrayValue();
    // A "calendar" value that isn't a list gives no events, and the page is drawn empty.
    return array ? TimeMath::events(*array, calendar.timeZone) : std::vector<TimeMath::Event>{};
}

QStringList CalendarPart::views() const
{
    // The card's order is kept: it is the order of the switcher, and the first name is the view
    // shown when nothing else decides. Unknown names are left out.
    QStringList offered;
    if (const JSONArray* list = part.value(QStringLiteral("views")).arrayValue())
        for (const JSONValue& name : *list)
            if (const std::optional<QString> text = name.stringValue(); text && isView(*text))
                offered.append(*text);
    return offered;
}

std::optional<QString> CalendarPart::viewValue() const
{
    return PartValues::evaluated(part, QStringLiteral("view"), context.scope).stringValue();
}

QString CalendarPart::currentView(const std::optional<QString>& picked) const
{
    // The pick comes first, and the remembered view is read only without one. Either counts only
    // while it is still offered; the "view" key may name a view outside the list. With week and
    // day offered, "agenda" remembered and no "view" key, the result is week.
    const QStringList offered = views();
    std::optional<QString> candidate = picked;
    if (!candidate)
        if (const std::optional<QString> key = storedViewKey())
            candidate = ViewMemory::text(*key);
    if (candidate && offered.contains(*candidate))
        return *candidate;
    if (const std::optional<QString> named = viewValue(); named && isView(*named))
        return *named;
    if (!offered.isEmpty())
        return offered.front();
    return QStringLiteral("month");
}

std::optional<QString> CalendarPart::storedViewKey() const
{
    // A raw value starting with $ is bound, and the value behind it decides the view. A remembered
    // pick would be tried first in currentView() and override it, so there is no key to store one
    // under.
    if (const std::optional<QString> raw = part.value(QStringLiteral("view")).stringValue();
        raw && raw->startsWith(u'$'))
        return std::nullopt;
    if (!context.viewStateKey)
        return std::nullopt;
    // The calendar's source and the offered views are part of the key, so a pick is forgotten when
    // either changes. For month and week offered, the key ends in ".month,week".
    const QString main = part.value(QStringLiteral("calendar")).stringValue().value_or(QString());
    return ViewMemory::key(QStringLiteral("calendar"), {*context.viewStateKey, main}) + QLatin1Char('.')
           + views().join(QLatin1Char(','));
}

Instant CalendarPart::drawnAt() const
{
    // A widget takes the moment in its scope as now; elsewhere the clock is read.
    const QDateTime now = context.inWidget ? context.scope.now : QDateTime::currentDateTimeUtc();
    return double(now.toMSecsSinceEpoch()) / 1000;
}

Instant CalendarPart::anchor(const TimeMath::Calendar& calendar) const
{
    const JSONValue date = PartValues::evaluated(part, QStringLiteral("date"), context.scope);
    // A missing or unreadable "date" makes the current moment the anchor.
    if (const std::optional<Instant> read = TimeMath::date(date, calendar.timeZone))
        return *read;
    return drawnAt();
}

int CalendarPart::agendaDays() const
{
    return count(PartValues::evaluated(part, QStringLiteral("days"), context.scope), defaultDays, maxDays);
}

int CalendarPart::agendaLimit() const
{
    return count(PartValues::evaluated(part, QStringLiteral("limit"), context.scope), defaultLimit, maxLimit);
}

bool CalendarPart::workWeek() const
{
    return part.value(QStringLiteral("work_week")).boolValue().value_or(false);
}

QString CalendarPart::agendaTitle(Instant page, int days, bool atStart, const TimeMath::Calendar& calendar, Instant now)
{
    // "Today" and "Next 7 days" are true only for an unmoved page that begins today. After a step,
    // or with an anchor on another day, the dates are written out.
    if (atStart && TimeMath::sameDay(page, now, calendar))
        return days == 1 ? QStringLiteral("Today") : QStringLiteral("Next %1 days").arg(days);
    if (days == 1)
        return CalendarTexts::dayTitle(page, calendar, now);
    // The first day counts as one of them, so 7 days from March 14 end on March 20.
    const Instant last = TimeMath::addingDays(page, days - 1, calendar).value_or(page);
    return CalendarTexts::interval(QStringLiteral("yMMMd"), page, last, calendar);
}

QString CalendarPart::title(const QString& view, Instant page, long long offset,
                            const TimeMath::Calendar& calendar) const
{
    const Instant now = drawnAt();
    if (view == QStringLiteral("agenda"))
        return agendaTitle(page, agendaDays(), offset == 0, calendar, now);
    if (view == QStringLiteral("day"))
        return CalendarTexts::dayTitle(page, calendar, now);
    if (view == QStringLiteral("week")) {
        // Asks for the same columns body() gives the week grid, so the title's span matches the
        // days drawn, also on a narrow card or with a work week.
        const std::vector<Instant> shown =
            TimeMath::columns(page, view, context.width == CardWidth::Narrow, workWeek(), calendar);
        if (shown.size() > 1 && shown.back() > shown.front())
            return CalendarTexts::interval(QStringLiteral("yMMMd"), shown.front(), shown.back(), calendar);
        return CalendarTexts::dayTitle(page, calendar, now);
    }
    if (view == QStringLiteral("year")) {
        // The bare number: a locale's era and digits belong to its dates, not to this title.
        const int year = TimeMath::yearNumber(page, calendar);
        // A year number of 0 or less is shown as a dash.
        return year > 0 ? QString::number(year) : QStringLiteral("—");
    }
    return CalendarTexts::monthTitle(page, calendar);
}

View CalendarPart::body() const
{
    // The builder may run after body() has returned, so it holds a copy of the part and not a
    // pointer to it.
    const CalendarPart calendarPart = *this;
    return build([calendarPart](BuildScope& scope) {
        const CardContext& context = calendarPart.context;
        const State<Paging> paging = scope.state<Paging>(QStringLiteral("paging"), Paging{});
        const std::optional<QString> viewValue = calendarPart.viewValue();
        // A new value of a bound view clears the pick; a new card width goes back to the anchor.
        Paging now = paging.get();
        if (now.picked && now.pickedUnder != viewValue)
            now.picked.reset();
        // Only the local copy changes here; the stored state waits for the next tap. If the card
        // returns to its former width before that, its former page comes back.
        if (now.offsetWidth != context.width)
            now.offset = 0;
        const long long offset = now.offset;

        const TimeMath::Calendar calendar = calendarPart.calendar();
        const QString view = calendarPart.currentView(now.picked);
        const QStringList offered = calendarPart.views();
        const bool narrow = context.width == CardWidth::Narrow;
        const int days = calendarPart.agendaDays();
        const Instant anchor = calendarPart.anchor(calendar);
        // The page is counted from the anchor each time and not from the page before it, so a step
        // forward and a step back end where they began.
        const Instant page = TimeMath::step(anchor, view, offset, days, narrow, calendarPart.workWeek(), calendar);
        const Color accent = context.accent.value_or(Color::accent());
        const CardWidth width = context.width;

        const auto setOffset = [paging, width, viewValue](Paging base, long long value) {
            base.offset = value;
            base.offsetWidth = width;
            // Paging keeps the pick, so it is marked again with the current "view" value; the
            // check above would otherwise drop it at the next build.
            if (base.picked)
                base.pickedUnder = viewValue;
            paging.set(base);
        };
        const auto choose = [calendarPart, paging, width, viewValue](const QString& name) {
            // A fresh Paging lets go of the old offset, since its steps were counted in the former
            // view's unit: ten weeks on isn't ten months on.
            Paging chosen;
            chosen.picked = name;
            chosen.pickedUnder = viewValue;
            chosen.offsetWidth = width;
            paging.set(chosen);
            if (const std::optional<QString> key = calendarPart.storedViewKey())
                ViewMemory::setText(*key, name);
        };

        std::vector<View> rows;
        // With fewer than two views there is nothing to switch between, and a widget gets no
        // switcher.
        if (offered.size() >= 2 && !context.inWidget) {
            std::vector<View> segments;
            for (const QString& name : offered) {
                const bool on = name == view;
                const View segment =
                    text(viewLabel(name))
                        .font(Design::fixed(textSize, Weight::regular))
                        .lineLimit(1)
                        .padding(EdgesHorizontal, 8)
                        .padding(EdgesVertical, 2)
                        .frame(Frame{.maxWidth = infinity})
                        .background(roundedRectangle(5).fill(on ? accent.opacity(0.9) : Color::clear()))
                        .foreground(on ? Color::white() : Color::primary());
                segments.push_back(button(segment, [choose, name] { choose(name); })
                                       .buttonStyle(ButtonStyle::plain())
                                       .accessibilityLabel(viewLabel(name)));
            }
            rows.push_back(hstack(VAlign::Center, 2, std::move(segments))
                               .padding(2)
                               .background(roundedRectangle(7).fill(Color::primary().opacity(0.07)))
                               .accessibilityLabel(QStringLiteral("View")));
        }

        const QString unit = stepUnit(view, days, narrow);
        std::vector<View> header{text(calendarPart.title(view, page, offset, calendar))
                                     .font(Design::fixed(textSize, Weight::semibold))
                                     .lineLimit(1),
                                 spacer()};
        // Offset 0 is the anchor's page, so the way back is offered only after a step away from
        // it.
        if (offset != 0)
            header.push_back(button(text(QStringLiteral("Today"))
                                        .font(Design::fixed(textSize, Weight::regular))
                                        .foreground(Color::secondary()),
                                    [setOffset, now] { setOffset(now, 0); })
                                 .buttonStyle(ButtonStyle::plain()));
        // Both arrows start from the corrected copy and not from the stored state, which may still
        // hold a dropped pick or an offset from another card width.
        header.push_back(
            button(symbol(QStringLiteral("chevron.left")).accessibilityLabel(QStringLiteral("Previous ") + unit),
                   [setOffset, now, offset] { setOffset(now, offset - 1); })
                .buttonStyle(ButtonStyle::plain()));
        header.push_back(
            button(symbol(QStringLiteral("chevron.right")).accessibilityLabel(QStringLiteral("Next ") + unit),
                   [setOffset, now, offset] { setOffset(now, offset + 1); })
                .buttonStyle(ButtonStyle::plain()));
        rows.push_back(hstack(VAlign::Center, headerSpacing, std::move(header)));

        CalendarPage shown;
        // The page is copied into many buttons. Shared pointers let those copies use one part and
        // one list of events.
        shown.calendarPart = std::make_shared<const CalendarPart>(calendarPart);
        shown.calendar = calendar;
        shown.events = std::make_shared<const std::vector<TimeMath::Event>>(calendarPart.events(calendar));
        shown.now = calendarPart.drawnAt();
        View content;
        if (view == QStringLiteral("agenda")) {
            content =
                AgendaView{TimeMath::agenda(*shown.events, page, days, calendarPart.agendaLimit(), shown.now, calendar),
                           calendarPart.part, context, calendar, shown.now}
                    .body();
        } else if (view == QStringLiteral("day") || view == QStringLiteral("week")) {
            DayWeekView grid;
            grid.page = shown;
            grid.days = TimeMath::columns(page, view, narrow, calendarPart.workWeek(), calendar);
            grid.hours =
                TimeMath::hours(PartValues::evaluated(calendarPart.part, QStringLiteral("hours"), context.scope));
            content = grid.body();
        } else if (view == QStringLiteral("year")) {
            YearView year;
            year.page = shown;
            year.year = page;
            // currentView() turns down a pick that isn't offered, so without "month" among the
            // views the year page gets nothing to open a month with.
            if (offered.contains(QStringLiteral("month")))
                year.open = [choose, paging, width, viewValue, anchor, calendar](Instant month) {
                    // This has to come first, as it replaces the whole Paging; the offset is then
                    // set on top of what it stored. With the anchor in March and a tap on June,
                    // the offset is 3, and stepping three months from the anchor reaches June.
                    choose(QStringLiteral("month"));
                    Paging opened = paging.get();
                    opened.offset = TimeMath::monthsBetween(anchor, month, calendar).value_or(0);
                    opened.offsetWidth = width;
                    opened.pickedUnder = viewValue;
                    paging.set(opened);
                };
            content = year.body();
        } else {
            MonthGrid grid;
            grid.page = shown;
            grid.month = page;
            content = grid.body();
        }
        // The view's name is the identity of the content, so switching views replaces it, while
        // paging within one view keeps it.
        rows.push_back(content.id(view));
        return vstack(HAlign::Leading, spacing, std::move(rows));
    });
}

// ---- what the pages share -----------------------------------------------------------------------

Color CalendarPage::eventColor(const TimeMath::Event& event) const
{
    return CalendarTexts::eventColor(event, calendarPart->part, calendarPart->context);
}

std::optional<QString> CalendarPage::dayAction() const
{
    return calendarPart->part.value(QStringLiteral("on_day")).stringValue();
}

void CalendarPage::runDay(const QString& action, Instant date, Instant day) const
{
    // The events are chosen by day, while date only travels along: a tap on an hour of the day
    // grid sends that time together with the items of the whole day. A day without events sends an
    // empty list.
    JSONArray items;
    for (const TimeMath::Event& event : TimeMath::events(*events, day, calendar))
        items.push_back(event.item);
    JSONObject args;
    args.insert(QStringLiteral("date"), JSONValue(date));
    args.insert(QStringLiteral("items"), JSONValue(std::move(items)));
    // Without a handler the tap does nothing.
    if (calendarPart->context.onAction)
        calendarPart->context.onAction(action, args);
}

View CalendarPage::eventButton(const TimeMath::Event& event, const View& content, const QString& label) const
{
    // In a widget the content keeps its spoken label but isn't wrapped in a button.
    if (calendarPart->context.inWidget)
        return content.accessibilityLabel(label);
    return EventButton{event, label, calendarPart->part, calendarPart->context, calendar, content}.body();
}

} // namespace merrowby
