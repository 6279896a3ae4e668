#pragma once

// Calendar events read from a document list, and the events of one day.

#include "core/json/JSONValue.h"
#include "core/time/Instant.h"
#include "core/time/TimeMath.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace merrowby {

namespace TimeMath {

// One event: its start, an end kept only when after the start, the title (may be empty), an
// optional hue word, whether it lasts all day, the trimmed location and note (never empty), the
// element it was read from and a key naming it within its list.
struct Event {
    Instant start = 0;
    std::optional<Instant> end;
    QString title;
    std::optional<QString> hue;
    bool allDay = false;
    std::optional<QString> location;
    std::optional<QString> note;
    JSONValue item;
    QString key;
    friend bool operator==(const Event&, const Event&) = default;
};

// The events of a list, in order; elements without a readable start are left out.
std::vector<Event> events(const JSONArray& list, const QTimeZone& timeZone);

// The events that touch the day holding `day`, in their order: a start before the next day's
// first moment and an end after the day's first moment (without an end, a start at or after it).
std::vector<Event> events(const std::vector<Event>& all, Instant day, const Calendar& calendar);

// One text per event, unique within the list: a repeated key gets "#" and its repeat's number.
QStringList keys(const std::vector<Event>& events);

} // namespace TimeMath
} // namespace merrowby
