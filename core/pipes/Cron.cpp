// The cron reader of the parse pipe: five fields read into sets of values, the next five runs
// found by walking the days of a bounded window in the scope's zone, and the schedule put in
// one English sentence.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"

#include <QDate>
#include <unicode/gregocal.h>

#include <algorithm>
#include <array>
#include <set>

namespace merrowby {

namespace Formatters {

namespace {

struct CronField {
    QString text; // lower-cased, as written otherwise
    std::set<int> values;
};

// minute, hour, day of the month, month, day of the week
using CronExpression = std::array<CronField, 5>;

const QStringList& monthShortNames()
{
    static const QStringList names{"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    return names;
}

const QStringList& weekdayShortNames()
{
    static const QStringList names{"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    return names;
}

const QStringList& monthFullNames()
{
    static const QStringList names{"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    return names;
}

const QStringList& weekdayFullNames()
{
    static const QStringList names{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return names;
}

// Runs are looked for on the current day and the 1461 after it (four years and a day), and at
// most this many are listed.
constexpr int windowDays = 1462;
constexpr qsizetype maxRuns = 5;

// A whole number in a field holds far fewer digits than this; one past it is refused rather
// than wrapped, so 10^20 is no minute.
constexpr qint64 largestValue = 1'000'000'000;

// An optional sign and decimal digits, nothing else; none when empty, malformed or too large.
std::optional<int> decimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > largestValue)
            return std::nullopt;
    }
    return int(negative ? -value : value);
}

bool isEveryLike(const QString& text)
{
    return text == u"*" || text == u"?";
}

bool startsEveryLike(const QString& text)
{
    return text.startsWith(u'*') || text == u"?";
}

// The step N of a field written "*/N", as written back in decimal.
std::optional<QString> plainStep(const QString& text)
{
    if (!text.startsWith(QStringLiteral("*/")))
        return std::nullopt;
    const QStringView rest = QStringView(text).sliced(2);
    if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Digits only and no longer than a field allows, else the field would not have read.
    const std::optional<int> step = decimalInteger(rest);
    return step ? std::optional(QString::number(*step)) : std::nullopt;
}

// A token of a field: a whole number, else the position of a name plus the value of the first.
std::optional<int> cronValue(const QString& token, const QStringList* names, int offset)
{
    if (token.isEmpty())
        return std::nullopt;
    if (const std::optional<int> number = decimalInteger(token))
        return number;
    if (names) {
        const qsizetype at = names->indexOf(token);
        if (at >= 0)
            return int(at) + offset;
    }
    return std::nullopt;
}

// The values a field names, or none when any piece of it can't be read or falls outside the range.
std::optional<std::set<int>> cronField(const QString& text, int min, int max, const QStringList* names, int offset)
{
    std::set<int> values;
    for (const QString& piece : text.split(u',')) {
        const QStringList parts = piece.split(u'/');
        if (parts.size() > 2)
            return std::nullopt;
        int step = 1;
        if (parts.size() == 2) {
            const std::optional<int> read = parts[1].isEmpty() ? std::nullopt : decimalInteger(parts[1]);
            if (!read || *read <= 0)
                return std::nullopt;
            step = *read;
        }
        const QString& base = parts[0];
        int start = min;
        int end = max;
        if (base != u"*" && base != u"?") {
            const qsizetype dash = base.indexOf(u'-');
            if (dash >= 0) {
                const std::optional<int> from = cronValue(base.first(dash), names, offset);
                const std::optional<int> to = cronValue(base.sliced(dash + 1), names, offset);
                if (!from || !to)
                    return std::nullopt;
                start = *from;
                end = *to;
            } else {
                const std::optional<int> value = cronValue(base, names, offset);
                if (!value)
                    return std::nullopt;
                start = *value;
                end = parts.size() == 2 ? max : *value;
            }
            if (end < start || start < min || end > max)
                return std::nullopt;
        }
        // Wide arithmetic: a step far past the range ends the walk after its first value.
        for (qint64 value = start; value <= end; value += step)
            values.insert(int(value));
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

// MARK: - Next runs

bool dayMatches(const CronExpression& cron, int dayOfMonth, int dayOfWeek)
{
    const bool inMonthDays = cron[2].values.count(dayOfMonth) > 0;
    const bool inWeekdays = cron[4].values.count(dayOfWeek) > 0;
    // Either field left open: both must hold. Both restricted: either is enough.
    if (startsEveryLike(cron[2].text) || startsEveryLike(cron[4].text))
        return inMonthDays && inWeekdays;
    return inMonthDays || inWeekdays;
}

JSONArray nextRuns(const CronExpression& cron, Instant now, const QTimeZone& timeZone)
{
    JSONArray runs;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(detail::icuZone(timeZone).release(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status))
        return runs;
    // A wall time the clocks skip moves forward (and is then refused below); one they repeat is
    // its first occurrence.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar.setTime(detail::icuDate(now), status);
    const QDate today(calendar.get(UCAL_YEAR, status), calendar.get(UCAL_MONTH, status) + 1,
                      calendar.get(UCAL_DATE, status));
    if (U_FAILURE(status) || !today.isValid())
        return runs;
    const std::vector<int> hours(cron[1].values.begin(), cron[1].values.end());
    const std::vector<int> minutes(cron[0].values.begin(), cron[0].values.end());
    const UDate nowMs = detail::icuDate(now);
    for (int offset = 0; offset < windowDays; ++offset) {
        const QDate day = today.addDays(offset);
        if (!cron[3].values.count(day.month()) || !dayMatches(cron, day.day(), day.dayOfWeek() % 7))
            continue;
        for (int hour : hours) {
            for (int minute : minutes) {
                status = U_ZERO_ERROR;
                calendar.clear();
                calendar.set(day.year(), day.month() - 1, day.day(), hour, minute, 0);
                const UDate made = calendar.getTime(status);
                if (U_FAILURE(status) || calendar.get(UCAL_HOUR_OF_DAY, status) != hour || U_FAILURE(status))
                    continue;
                if (made <= nowMs)
                    continue;
                runs.push_back(JSONValue(made / 1000));
                if (qsizetype(runs.size()) == maxRuns)
                    return runs;
            }
        }
    }
    return runs;
}

// MARK: - The sentence

// The words of one field: its pieces as phrases, names spelt out where the field has them.
QString fieldText(const QString& text, const QStringList* fullNames, const QStringList* names, int offset, bool weekday)
{
    const auto nameOf = [&](const QString& token) -> QString {
        if (!fullNames)
            return token;
        if (std::optional<int> number = decimalInteger(token)) {
            int position = (weekday && *number == 7 ? 0 : *number) - offset;
            return position >= 0 && position < fullNames->size() ? fullNames->at(position) : token;
        }
        const qsizetype at = names ? names->indexOf(token) : -1;
        return at >= 0 ? fullNames->at(at) : token;
    };
    QStringList phrases;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = piece.split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString& base = parts[0];
        const std::optional<QString> step = parts.size() > 1 ? std::optional(parts[1]) : std::nullopt;
        if (base == u"*") {
            phrases.append(step ? QStringLiteral("every ") + *step : QStringLiteral("every"));
            continue;
        }
        const qsizetype dash = base.indexOf(u'-');
        const QString label = dash >= 0
                                  ? nameOf(base.first(dash)) + QStringLiteral(" to ") + nameOf(base.sliced(dash + 1))
                                  : nameOf(base);
        if (!step)
            phrases.append(label);
        else
            phrases.append(QStringLiteral("every ") + *step + QStringLiteral(" from ") + label
                           + (dash >= 0 ? QString() : QStringLiteral(" on")));
    }
    if (phrases.isEmpty())
        return text;
    if (phrases.size() == 1)
        return phrases[0];
    const QString last = phrases.takeLast();
    return phrases.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString cronText(const CronExpression& cron)
{
    const QString& minute = cron[0].text;
    const QString& hour = cron[1].text;
    const QString& monthDay = cron[2].text;
    const QString& month = cron[3].text;
    const QString& weekday = cron[4].text;
    QString sentence;
    if (cron[0].values.size() == 1 && cron[1].values.size() == 1 && !minute.contains(u'/') && !hour.contains(u'/')) {
        sentence = QStringLiteral("At %1:%2")
                       .arg(*cron[1].values.begin(), 2, 10, QChar(u'0'))
                       .arg(*cron[0].values.begin(), 2, 10, QChar(u'0'));
    } else {
        const std::optional<QString> minuteStep = plainStep(minute);
        if (isEveryLike(minute))
            sentence = QStringLiteral("Every minute");
        else if (minuteStep)
            sentence = QStringLiteral("Every ") + *minuteStep + QStringLiteral(" minutes");
        else
            sentence = QStringLiteral("At minute ") + fieldText(minute, nullptr, nullptr, 0, false);
        if (isEveryLike(hour)) {
            if (!isEveryLike(minute) && !minuteStep)
                sentence += QStringLiteral(" of every hour");
        } else if (const std::optional<QString> hourStep = plainStep(hour)) {
            sentence += QStringLiteral(", every ") + *hourStep + QStringLiteral(" hours");
        } else if (cron[1].values.size() == 1 && !hour.contains(u'-')) {
            sentence += QStringLiteral(", past hour ") + fieldText(hour, nullptr, nullptr, 0, false);
        } else {
            sentence += QStringLiteral(", during hours ") + fieldText(hour, nullptr, nullptr, 0, false);
        }
    }

    QString monthDayWords;
    if (!isEveryLike(monthDay)) {
        if (const std::optional<QString> step = plainStep(monthDay))
            monthDayWords = QStringLiteral("every ") + *step + QStringLiteral(" days of the month");
        else
            monthDayWords = QStringLiteral("on day ") + fieldText(monthDay, nullptr, nullptr, 0, false)
                            + QStringLiteral(" of the month");
    }
    QString weekdayWords;
    if (!isEveryLike(weekday))
        weekdayWords = QStringLiteral("on ") + fieldText(weekday, &weekdayFullNames(), &weekdayShortNames(), 0, true);
    if (!monthDayWords.isEmpty() && !weekdayWords.isEmpty()) {
        // The same rule as the runs: an open field joins with "and", two restricted with "or".
        const bool both = startsEveryLike(monthDay) || startsEveryLike(weekday);
        sentence += QStringLiteral(", ") + monthDayWords + (both ? QStringLiteral(" and ") : QStringLiteral(" or "))
                    + weekdayWords;
    } else if (!monthDayWords.isEmpty() || !weekdayWords.isEmpty()) {
        sentence += QStringLiteral(", ") + monthDayWords + weekdayWords;
    }

    if (!isEveryLike(month))
        sentence += QStringLiteral(", in ") + fieldText(month, &monthFullNames(), &monthShortNames(), 1, false);
    return sentence;
}

const QList<QPair<QString, QString>>& cronAliases()
{
    static const QList<QPair<QString, QString>> aliases{
        {"@yearly", "0 0 1 1 *"}, {"@annually", "0 0 1 1 *"}, {"@monthly", "0 0 1 * *"}, {"@weekly", "0 0 * * 0"},
        {"@daily", "0 0 * * *"},  {"@midnight", "0 0 * * *"}, {"@hourly", "0 * * * *"},
    };
    return aliases;
}

} // namespace

JSONValue readCron(const QString& text, const QDateTime& now, const QTimeZone& timeZone)
{
    QString expression = text;
    const QString lower = text.toLower();
    for (const auto& [alias, expansion] : cronAliases()) {
        if (lower == alias)
            expression = expansion;
    }
    QStringList fields;
    for (const QString& piece : expression.split(u' ', Qt::SkipEmptyParts))
        fields.append(piece.split(u'\t', Qt::SkipEmptyParts));
    if (fields.size() != 5)
        return JSONValue();
    struct Range {
        int min;
        int max;
        const QStringList* names;
        int offset;
    };
    const std::array<Range, 5> ranges{{
        {0, 59, nullptr, 0},
        {0, 23, nullptr, 0},
        {1, 31, nullptr, 0},
        {1, 12, &monthShortNames(), 1},
        {0, 7, &weekdayShortNames(), 0},
    }};
    CronExpression cron;
    for (size_t i = 0; i < cron.size(); ++i) {
        cron[i].text = fields[qsizetype(i)].toLower();
        std::optional<std::set<int>> values =
            cronField(cron[i].text, ranges[i].min, ranges[i].max, ranges[i].names, ranges[i].offset);
        if (!values)
            return JSONValue();
        cron[i].values = std::move(*values);
    }
    // 7 is Sunday too.
    if (cron[4].values.count(7))
        cron[4].values.insert(0);
    return JSONValue{
        {QStringLiteral("text"), cronText(cron)},
        {QStringLiteral("next"), nextRuns(cron, Instants::fromDateTime(now), timeZone)},
    };
}

} // namespace Formatters
} // namespace merrowby
