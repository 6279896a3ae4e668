#include "core/time/CalendarEvents.h"

#include "core/text/Unicode.h"
#include "core/time/DayLayout.h"

#include <QHash>

namespace merrowby {

namespace TimeMath {

namespace {

std::optional<QString> trimmedText(const JSONObject& object, const QString& name)
{
    const std::optional<QString> text = object.value(name).stringValue();
    if (!text)
        return std::nullopt;
    const QString trimmed = Unicode::trimmed(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool isDayText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && Unicode::trimmed(*text).size() == 10;
}

} // namespace

std::vector<Event> events(const JSONArray& list, const QTimeZone& timeZone)
{
    std::vector<Event> out;
    out.reserve(list.size());
    for (const JSONValue& element : list) {
        Event event;
        event.item = element;
        const JSONObject* object = element.objectValue();
        if (!object) {
            const std::optional<Instant> start = date(element, timeZone);
            if (!start)
                continue;
            event.start = *start;
            event.allDay = isDayText(element);
            event.key = QString::number(*start, 'g', 17);
            out.push_back(std::move(event));
            continue;
        }
        const JSONValue startValue = object->value(QStringLiteral("start"));
        const JSONValue dateValue = object->value(QStringLiteral("date"));
        const bool fromStart = !startValue.isNull();
        const JSONValue& source = fromStart ? startValue : dateValue;
        const std::optional<Instant> start = date(source, timeZone);
        if (!start)
            continue;
        event.start = *start;
        if (const std::optional<Instant> end = date(object->value(QStringLiteral("end")), timeZone);
            end && *end > *start)
            event.end = end;
        const JSONValue title = object->value(QStringLiteral("title"));
        event.title =
            (title.isNull() ? object->value(QStringLiteral("label")) : title).stringValue().value_or(QString());
        if (const JSONValue allDay = object->value(QStringLiteral("all_day")); !allDay.isNull())
            event.allDay = allDay.isTruthy();
        else
            event.allDay = !fromStart || isDayText(source);
        event.hue = object->value(QStringLiteral("hue")).stringValue();
        event.location = trimmedText(*object, QStringLiteral("location"));
        event.note = trimmedText(*object, QStringLiteral("note"));
        if (!event.note)
            event.note = trimmedText(*object, QStringLiteral("notes"));
        if (!event.note)
            event.note = trimmedText(*object, QStringLiteral("description"));
        const std::optional<QString> id = object->value(QStringLiteral("id")).stringValue();
        event.key = id ? *id : event.title + QLatin1Char('@') + QString::number(*start, 'g', 17);
        out.push_back(std::move(event));
    }
    return out;
}

std::vector<Event> events(const std::vector<Event>& all, Instant day, const Calendar& calendar)
{
    std::vector<Event> out;
    const std::optional<Instant> first = startOfDay(day, calendar);
    if (!first)
        return out;
    const std::optional<Instant> next = addDays(*first, 1, calendar);
    if (!next)
        return out;
    for (const Event& event : all) {
        if (!(event.start < *next))
            continue;
        if (event.end ? *event.end > *first : event.start >= *first)
            out.push_back(event);
    }
    return out;
}

QStringList keys(const std::vector<Event>& events)
{
    QStringList out;
    QHash<QString, int> seen;
    for (const Event& event : events) {
        const int repeat = seen.value(event.key, 0);
        seen.insert(event.key, repeat + 1);
        out.append(repeat == 0 ? event.key : event.key + QLatin1Char('#') + QString::number(repeat));
    }
    return out;
}

} // namespace TimeMath
} // namespace merrowby
