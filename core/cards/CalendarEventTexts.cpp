/*
 * Turns calendar instants and events into the texts and colours that the calendar views show. The
 * date texts all go through formatted(), which uses ICU formats kept for the given calendar, while
 * days are compared by their starts in that calendar.
 */
#include "core/cards/CalendarEventTexts_p.h"
#include "core/cards/CalendarFormats_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"

namespace merrowby {

namespace CalendarTexts {

namespace {

enum class Form { ShortTime, Skeleton };

QString formatted(Form form, const char* skeleton, Instant date, const TimeMath::Calendar& calendar)
{
    // The short time form ignores the skeleton and asks for its format with an empty string. If no
    // format can be had, the text is empty.
    icu::DateFormat* format = keptFormat(form == Form::ShortTime ? QString() : QString::fromLatin1(skeleton), calendar);
    if (!format)
        return {};
    icu::UnicodeString text;
    // ICU counts milliseconds and an Instant counts seconds, so 60 is passed as 60000.
    format->format(date * 1000, text);
    return fromIcu(text);
}

bool sameDay(Instant a, Instant b, const TimeMath::Calendar& calendar)
{
    // A day start that can't be found on either side makes the answer false, never an accidental
    // match of two empty values.
    const std::optional<Instant> first = TimeMath::dayStart(a, calendar);
    return first && first == TimeMath::dayStart(b, calendar);
}

} // namespace

view::Color eventColor(const TimeMath::Event& event, const JSONObject& part, const CardContext& context)
{
    if (const std::optional<view::Color> own = Design::hue(event.hue))
        return *own;
    if (const std::optional<view::Color> partHue =
            Design::hue(PartValues::text(part, QStringLiteral("hue"), context.scope)))
        return *partHue;
    return context.accent.value_or(view::Color::accent());
}

QString timeText(Instant date, const TimeMath::Calendar& calendar)
{
    return formatted(Form::ShortTime, "", date, calendar);
}

QString dayText(Instant date, const TimeMath::Calendar& calendar)
{
    return formatted(Form::Skeleton, "EEEMMMd", date, calendar);
}

QString whenText(const TimeMath::Event& event, const TimeMath::Calendar& calendar)
{
    const QString start = dayText(event.start, calendar);
    // From Monday 00:00 to Wednesday 00:00, one second back lands on Tuesday, so the text spans
    // Monday to Tuesday. An end at Tuesday 00:00 lands on Monday and names a single day.
    if (event.allDay) {
        // An all-day event ends at the first moment after it: its last day holds the second before.
        if (event.end && Instants::inRange(*event.end - 1) && !sameDay(event.start, *event.end - 1, calendar))
            return start + spanSeparator + dayText(*event.end - 1, calendar) + QStringLiteral(", all day");
        return start + QStringLiteral(", all day");
    }
    QString text = start + QStringLiteral(", ") + timeText(event.start, calendar);
    if (!event.end)
        return text;
    // The end's day is left out only when it is the start's day; a timed event ending at midnight
    // names the next day.
    if (sameDay(event.start, *event.end, calendar))
        return text + spanSeparator + timeText(*event.end, calendar);
    return text + spanSeparator + dayText(*event.end, calendar) + QStringLiteral(", ") + timeText(*event.end, calendar);
}

QString monthTitle(Instant date, const TimeMath::Calendar& calendar)
{
    return formatted(Form::Skeleton, "MMMMy", date, calendar);
}

QString dayTitle(Instant date, const TimeMath::Calendar& calendar, Instant now)
{
    const std::optional<Instant> day = TimeMath::dayStart(date, calendar);
    const std::optional<Instant> today = TimeMath::dayStart(now, calendar);
    if (day && today) {
        if (*day == *today)
            return QStringLiteral("Today");
        // The calendar finds the next day, since adding 24 hours would miss it when the clocks
        // change.
        if (TimeMath::nextDayStart(*today, calendar) == day)
            return QStringLiteral("Tomorrow");
    }
    return dayText(date, calendar);
}

} // namespace CalendarTexts
} // namespace merrowby
