#pragma once

// The colours and texts every view of the calendar part gives its events and days: an event's
// colour, the time of a moment, an event's when line, the title of a month and of a day. Plain
// functions of their inputs, written in the calendar's locale, calendar system and zone.

#include "core/cards/CardContext.h"
#include "core/time/CalendarEvents.h"
#include "core/view/Color.h"

#include <QString>

namespace merrowby {

namespace CalendarTexts {

// The event's own hue word, else the part's evaluated "hue", else the card's accent, else the
// system accent.
view::Color eventColor(const TimeMath::Event& event, const JSONObject& part, const CardContext& context);

// The time of day in the locale's short style (9:30 AM, 09:30).
QString timeText(Instant date, const TimeMath::Calendar& calendar);

// The weekday, day and month in the locale's short form (Fri, Mar 14).
QString dayText(Instant date, const TimeMath::Calendar& calendar);

// When the event happens: "Fri, Mar 14, all day", "Fri, Mar 14 – Sun, Mar 16, all day",
// "Fri, Mar 14, 9:00 AM – 10:30 AM", or with the end's day when it ends on another day.
QString whenText(const TimeMath::Event& event, const TimeMath::Calendar& calendar);

// The full month name and the year (March 2025).
QString monthTitle(Instant date, const TimeMath::Calendar& calendar);

// "Today" or "Tomorrow" as seen from `now`, else the short day form.
QString dayTitle(Instant date, const TimeMath::Calendar& calendar, Instant now);

// Between the two ends of a span: a space, an en dash and a space.
inline const QString spanSeparator = QStringLiteral(" \u2013 ");

} // namespace CalendarTexts
} // namespace merrowby
