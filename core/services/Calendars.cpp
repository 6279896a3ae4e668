/*
 * Turns calendar and reminder records into the JSON values given to apps, and reads the arguments
 * that select them. Events are sorted, capped and converted one by one, which is where the join
 * link, the hue word and the cut notes are worked out. The finished array is also the input of
 * refreshIn, which finds the next moment at which it goes out of date. Reminders take a similar
 * path without the timing. The current time comes in as unix seconds, and the one lasting object
 * that others can change is the observer list behind changes().
 */
#include "core/services/Calendars.h"

#include "core/text/SpacesAndTabs.h"
#include "core/text/Unicode.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// Seconds rounded to a whole number, halves away from zero.
double whole(double seconds)
{
    return std::round(seconds);
}

// Absent text becomes a JSON null, so the key is still present in the value.
JSONValue optionalText(const std::optional<QString>& text)
{
    if (!text)
        return JSONValue();
    return JSONValue(*text);
}

} // namespace

namespace Calendars {

QString noEvents()
{
    return QStringLiteral("Calendars aren't available here");
}

QString noReminders()
{
    return QStringLiteral("Reminders aren't available here");
}

const QStringList& meetingHosts()
{
    // Video meetings, business and personal chat meetings, web conferences, and video calls.
    static const QStringList hosts{
        QStringLiteral("zoom.us"),        QStringLiteral("meet.google.com"), QStringLiteral("teams.microsoft.com"),
        QStringLiteral("teams.live.com"), QStringLiteral("webex.com"),       QStringLiteral("facetime.apple.com")};
    return hosts;
}

std::optional<QString> joinLink(const QList<std::optional<QString>>& texts)
{
    // A link runs from its scheme to the first space or character that can't stand in a link;
    // punctuation that ends a sentence is not part of it.
    static const QRegularExpression links(QStringLiteral("\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s<>\"'`]+"));
    // The link pattern runs on to the next space, so it also takes in closing punctuation: a link
    // written in brackets before a full stop would otherwise keep ")." at its end.
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?)\\]}]+$"));
    for (const std::optional<QString>& text : texts) {
        if (!text)
            continue;
        for (QRegularExpressionMatchIterator found = links.globalMatch(*text); found.hasNext();) {
            QString written = found.next().captured();
            written.remove(trailing);
            // Strict mode rejects a malformed link where the default mode would try to repair it.
            // A link that fails a test is skipped and the search goes on, in the same text and
            // then the next.
            const QUrl url(written, QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
                continue;
            const QString host = url.host().toLower();
            // The added dot accepts subdomains but keeps out a longer name that merely ends in the
            // same letters.
            for (const QString& meeting : meetingHosts())
                if (host == meeting || host.endsWith(u'.' + meeting))
                    return written;
        }
    }
    return std::nullopt;
}

QString hue(double red, double green, double blue)
{
    const double most = std::max({red, green, blue});
    const double least = std::min({red, green, blue});
    // Black is settled first because the next step divides by the largest component.
    if (most <= 0)
        return QStringLiteral("gray");
    const double chroma = most - least;
    // Weak colours are gray. This also catches equal components, whose zero chroma would be a
    // divisor below.
    if (chroma / most <= 0.2)
        return QStringLiteral("gray");
    // The largest component picks a third of the colour circle, and the other two place the angle
    // within it, in units of 60 degrees. With red largest the result can be negative: (1, 0, 0.5)
    // gives -0.5, so -30 degrees, which wraps to 330 and reads as pink.
    double sector = 0;
    if (red == most)
        sector = std::fmod((green - blue) / chroma, 6.0);
    else if (green == most)
        sector = (blue - red) / chroma + 2;
    else
        sector = (red - green) / chroma + 4;
    double angle = sector * 60;
    if (angle < 0)
        angle += 360;
    // Brown is a dark orange: (0.5, 0.25, 0) and (1, 0.5, 0) both lie at 30 degrees, but only the
    // first is dark enough.
    if (angle >= 15 && angle < 45 && most < 0.6)
        return QStringLiteral("brown");
    // Upper bounds in ascending order, each exclusive, so 15 degrees is already orange. Red stands
    // at both ends because it spans the zero angle.
    static const std::pair<double, const char*> bounds[] = {
        {15, "red"},   {45, "orange"}, {70, "yellow"},  {150, "green"},  {170, "mint"}, {190, "teal"},
        {205, "cyan"}, {235, "blue"},  {260, "indigo"}, {290, "purple"}, {340, "pink"}, {360, "red"}};
    for (const auto& [bound, name] : bounds)
        if (bound > angle)
            return QString::fromLatin1(name);
    return QStringLiteral("red");
}

QString hue(const std::optional<QString>& colour)
{
    if (!colour)
        return QStringLiteral("gray");
    // "#" and one to four hex digits per component ("#rgb", "#rrggbb", ... "#rrrrggggbbbb"), as
    // calendar stores write colours; any other writing has no hue.
    static const QRegularExpression written(
        QRegularExpression::anchoredPattern(QStringLiteral("#(?:[0-9A-Fa-f]{3}){1,4}")));
    const QString text = colour->trimmed();
    if (!written.match(text).hasMatch())
        return QStringLiteral("gray");
    // The length after "#" gives the digits per component, and their largest value is the divisor.
    // "#f80" has one digit each, so 15 divides and 8 becomes about 0.53; "#ff8000" has two and
    // divides by 255.
    const int digits = int(text.size() - 1) / 3;
    const double most = std::pow(16.0, digits) - 1;
    const auto component = [&](int index) { return text.mid(1 + index * digits, digits).toInt(nullptr, 16) / most; };
    return hue(component(0), component(1), component(2));
}

std::optional<qint64> wholeNumber(const JSONValue& value)
{
    if (const std::optional<double> number = value.numberValue()) {
        // Below 9e15 a double holds whole numbers exactly and the cast fits. 3.0 passes and 3.5
        // doesn't; infinity fails the size test.
        if (std::trunc(*number) != *number || std::fabs(*number) >= 9e15)
            return std::nullopt;
        return qint64(*number);
    }
    const std::optional<QString> text = value.stringValue();
    if (!text)
        return std::nullopt;
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    const QString written = Unicode::trimmedOfSpacesAndTabs(*text);
    if (!digits.match(written).hasMatch())
        return std::nullopt;
    // Text is parsed as an integer directly, so it can exceed the limit for JSON numbers. Digits
    // that overflow 64 bits give none.
    bool fits = false;
    const qint64 number = written.toLongLong(&fits);
    if (!fits)
        return std::nullopt;
    return number;
}

int days(const JSONValue& query)
{
    const std::optional<qint64> number = wholeNumber(query["days"]);
    if (!number || *number < 2)
        return 1;
    // The minimum is taken in 64 bits before narrowing, so a huge number can't wrap: 400 gives 31.
    return int(std::min<qint64>(*number, maxDays));
}

QStringList calendarNames(const JSONValue& query)
{
    const JSONValue names = query["calendars"];
    QStringList picked;
    const auto take = [&picked](const JSONValue& name) {
        const std::optional<QString> text = name.stringValue();
        if (text && !text->isEmpty() && !picked.contains(*text))
            picked.append(*text);
    };
    if (names.isString())
        take(names);
    else if (const JSONArray* list = names.arrayValue())
        for (const JSONValue& name : *list)
            take(name);
    return picked;
}

QString noCalendar(const QStringList& asked, const QStringList& titles)
{
    QStringList quoted;
    // Both lists are sorted, so the sentence doesn't depend on the order given: asking for b and a
    // reads 'a' or 'b'.
    for (const QString& name : Unicode::sortedByCodePoints(asked))
        quoted.append(u'\'' + name + u'\'');
    QStringList unique = titles;
    unique.removeDuplicates();
    return QStringLiteral("No calendar is called ") + quoted.join(QStringLiteral(" or "))
           + QStringLiteral(". Calendars: ") + Unicode::sortedByCodePoints(unique).join(QStringLiteral(", "));
}

std::pair<double, double> window(double now, int days)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(now * 1000)));
    const QDate today = moment.toLocalTime().date();
    // Days are added to the date, not as 86400 seconds each, so a window across a clock change
    // still ends where a local day starts. startOfDay also copes with days on which midnight is
    // skipped.
    const QDateTime start = today.startOfDay();
    const QDateTime end = today.addDays(days).startOfDay();
    return {double(start.toSecsSinceEpoch()), end.isValid() ? double(end.toSecsSinceEpoch()) : now};
}

QString cut(const QString& text, int characters)
{
    // A character takes at least one UTF-16 unit, so a short enough text returns without the
    // search for boundaries.
    if (text.size() <= characters)
        return text;
    const std::vector<qsizetype> boundaries = Unicode::graphemeBoundaries(text);
    // Boundaries include the start, so n characters have n + 1 of them. With a limit of 3, four
    // characters give five boundaries, and the one at index 3 ends the third character.
    if (qsizetype(boundaries.size()) <= characters + 1)
        return text;
    return text.left(boundaries[size_t(characters)]);
}

JSONValue eventValue(const Event& event, double now)
{
    QString status = QStringLiteral("accepted");
    // An event on which the user has no answer of their own counts as accepted, and so does an
    // answer the store records as Other.
    switch (event.own.value_or(Answer::Accepted)) {
    case Answer::None:
    case Answer::Pending:
        status = QStringLiteral("pending");
        break;
    case Answer::Declined:
        status = QStringLiteral("declined");
        break;
    case Answer::Tentative:
        status = QStringLiteral("tentative");
        break;
    case Answer::Accepted:
    case Answer::Other:
        break;
    }
    // The url field is tried first, then the location, then the notes. The notes are searched in
    // full, so a link beyond the cut is still found.
    const std::optional<QString> join = joinLink({event.url, event.location, event.notes});
    JSONObject value;
    // The start tells apart occurrences that share a store identifier. It is rounded down here but
    // to the nearest second in "start": 100.6 gives "@100" and 101.
    value.insert(QStringLiteral("id"), event.id + u'@' + QString::number(qint64(std::floor(event.start))));
    value.insert(QStringLiteral("title"), event.title);
    value.insert(QStringLiteral("start"), whole(event.start));
    value.insert(QStringLiteral("end"), whole(event.end));
    value.insert(QStringLiteral("all_day"), event.allDay);
    // The end is exclusive, so an event of zero length is never ongoing.
    value.insert(QStringLiteral("ongoing"), event.start <= now && now < event.end);
    value.insert(QStringLiteral("location"), optionalText(event.location));
    value.insert(QStringLiteral("notes"),
                 optionalText(event.notes ? std::optional<QString>(cut(*event.notes, maxNotes)) : std::nullopt));
    value.insert(QStringLiteral("calendar"), event.calendar);
    value.insert(QStringLiteral("hue"), hue(event.colour));
    value.insert(QStringLiteral("join"), optionalText(join));
    value.insert(QStringLiteral("attendees"), event.attendees);
    value.insert(QStringLiteral("status"), status);
    return JSONValue(std::move(value));
}

JSONValue eventsValue(std::vector<Event> events, double now)
{
    // Sorting comes before the cap, so the latest events are the ones dropped.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    if (events.size() > size_t(maxEvents))
        events.resize(size_t(maxEvents));
    JSONArray values;
    values.reserve(events.size());
    for (const Event& event : events)
        values.push_back(eventValue(event, now));
    return JSONValue(std::move(values));
}

std::optional<double> nextChange(const JSONValue& events, double after)
{
    const JSONArray* list = events.arrayValue();
    if (!list)
        return std::nullopt;
    std::optional<double> next;
    for (const JSONValue& event : *list) {
        if (!event.objectValue())
            continue;
        for (const char* key : {"start", "end"})
            if (const std::optional<double> at = event[QString::fromLatin1(key)].numberValue())
                if (*at > after && (!next || *at < *next))
                    next = *at;
    }
    return next;
}

Observers<>& changes()
{
    // Created on first use and shared from then on, so every caller reaches the same observers.
    static Observers<> notice;
    return notice;
}

double refreshIn(const JSONValue& events, double now)
{
    double next = now + refreshSeconds;
    // A one-day window ends at the next local midnight. With that hours away and an event starting
    // in 20 seconds, the wait is 20 and not 60.
    next = std::min(next, window(now, 1).second);
    if (const std::optional<double> change = nextChange(events, now))
        next = std::min(next, *change);
    return std::max(next - now, 0.0);
}

std::optional<bool> flag(const JSONValue& value)
{
    if (const std::optional<bool> yes = value.boolValue())
        return yes;
    const std::optional<QString> text = value.stringValue();
    if (!text)
        return std::nullopt;
    const QString word = Unicode::trimmedOfSpacesAndTabs(*text).toLower();
    if (word == u"true" || word == u"yes" || word == u"on" || word == u"1")
        return true;
    if (word == u"false" || word == u"no" || word == u"off" || word == u"0")
        return false;
    return std::nullopt;
}

Result<bool> doneFlag(const JSONValue& value)
{
    // Blank text has to be caught before flag, which reads it as none and would lead to the
    // failure.
    if (value.isNull() || (value.isString() && Unicode::trimmedOfSpacesAndTabs(value.plainText()).isEmpty()))
        return true;
    if (const std::optional<bool> done = flag(value))
        return *done;
    return failed(QStringLiteral("reminders.done's done is true or false, not '") + value.plainText() + u'\'');
}

JSONValue reminderValue(const Reminder& reminder)
{
    JSONObject value;
    value.insert(QStringLiteral("id"), reminder.id);
    value.insert(QStringLiteral("title"), reminder.title);
    // Set to null first, so the key exists for a reminder without a due time.
    value.insert(QStringLiteral("due"), JSONValue());
    if (reminder.due)
        value.insert(QStringLiteral("due"), whole(*reminder.due));
    value.insert(QStringLiteral("notes"),
                 optionalText(reminder.notes ? std::optional<QString>(cut(*reminder.notes, maxNotes)) : std::nullopt));
    value.insert(QStringLiteral("list"), reminder.list);
    value.insert(QStringLiteral("priority"), reminder.priority);
    value.insert(QStringLiteral("done"), reminder.done);
    return JSONValue(std::move(value));
}

JSONValue remindersValue(std::vector<Reminder> reminders)
{
    // Two reminders without a due time compare as equal, which lets the stable sort keep their
    // order: none, 20, none, 10 becomes 10, 20, none, none.
    std::stable_sort(reminders.begin(), reminders.end(), [](const Reminder& a, const Reminder& b) {
        if (!a.due || !b.due)
            return a.due.has_value() && !b.due.has_value();
        return *a.due < *b.due;
    });
    // Undated reminders stand last, so they are the first to go when the list is too long.
    if (reminders.size() > size_t(maxEvents))
        reminders.resize(size_t(maxEvents));
    JSONArray values;
    values.reserve(reminders.size());
    for (const Reminder& reminder : reminders)
        values.push_back(reminderValue(reminder));
    return JSONValue(std::move(values));
}

QString noList(const QString& name, const QStringList& titles)
{
    return QStringLiteral("There's no Reminders list called '") + name + QStringLiteral("'. Lists: ")
           + Unicode::sortedByCodePoints(titles).join(QStringLiteral(", "));
}

} // namespace Calendars
} // namespace merrowby
