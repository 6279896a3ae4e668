/*
 * Turns JSON values into moments, picks a part's calendar and works out what timers and progress
 * values show. A value goes from started to date, which sends text shaped like a day to dayDate
 * and anything else to Formatters::readDate; none from either is passed back up. The calendar sums
 * are ICU's, with zones and locales converted by IcuTime. The one object that changes between
 * calls is Ticks::Entries, which holds its next date and moves on with each next().
 */
#include "core/time/TimeMath.h"

#include "core/text/Unicode.h"
#include "core/time/IcuTime.h"
#include "core/time/TimeZones.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace merrowby {

namespace TimeMath {

namespace {

// A piece of a day text: digits with an optional leading "+", nothing else.
std::optional<int> piece(QStringView text)
{
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Can't overflow: dayDate takes 10 characters with two dashes and a year of 4, so no piece
        // is longer than 4.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

bool looksLikeDay(const QString& text)
{
    return text.size() == 10 && text.count(u'-') == 2;
}

} // namespace

std::optional<Instant> date(const JSONValue& value, const QTimeZone& timeZone, Formatters::FarMoments far)
{
    if (const std::optional<QString> string = value.stringValue()) {
        const QString trimmed = Unicode::trimmed(*string);
        if (looksLikeDay(trimmed))
            return dayDate(trimmed, timeZone);
    }
    return Formatters::readDate(value, far);
}

std::optional<Instant> dayDate(const QString& text, const QTimeZone& timeZone)
{
    // Needed here too, since callers can skip date. Two dashes also guarantee the three pieces
    // indexed below.
    if (!looksLikeDay(text))
        return std::nullopt;
    const QStringList pieces = text.split(u'-');
    if (pieces[0].size() != 4)
        return std::nullopt;
    const std::optional<int> year = piece(pieces[0]);
    const std::optional<int> month = piece(pieces[1]);
    const std::optional<int> day = piece(pieces[2]);
    if (!year || !month || !day)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence release().
    icu::GregorianCalendar calendar(IcuTime::zone(timeZone).release(), status);
    if (U_FAILURE(status))
        return std::nullopt;
    IcuTime::proleptic(calendar);
    // Lenient lets month 13 of 2024 become January 2025, and the skipped-time option below has no
    // effect without it.
    calendar.setLenient(true);
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // Drops the current time the calendar was built with; otherwise its hour and minutes would
    // stay in the result.
    calendar.clear();
    calendar.set(*year, *month - 1, *day);
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status) || !std::isfinite(millis))
        return std::nullopt;
    // A day past the month's end has rolled over by now: 2024-02-30 reads back as 1 March, and 1
    // is not 30. A day of 0 fails the same way.
    if (calendar.get(UCAL_DATE, status) != *day || U_FAILURE(status))
        return std::nullopt;
    return millis / 1000;
}

std::optional<Instant> started(const JSONValue& value, Formatters::FarMoments far)
{
    return started(value, TimeZones::system(), far);
}

std::optional<Instant> started(const JSONValue& value, const QTimeZone& timeZone, Formatters::FarMoments far)
{
    const std::optional<Instant> moment = date(value, timeZone, far);
    // Written as a negated test so that NaN is refused as well.
    if (!moment || !(*moment > 0))
        return std::nullopt;
    return moment;
}

Calendar calendar(const std::optional<QString>& start, const QTimeZone& timeZone, const QLocale& locale)
{
    Calendar result;
    result.timeZone = timeZone;
    result.locale = locale;
    result.identifier = QStringLiteral("gregorian");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> own(
        icu::Calendar::createInstance(IcuTime::zone(timeZone).release(), IcuTime::locale(locale), status));
    // If ICU gives no calendar, the result stays "gregorian" with weeks from Sunday.
    if (U_SUCCESS(status) && own) {
        result.identifier = QString::fromLatin1(own->getType());
        result.firstWeekday = int(own->getFirstDayOfWeek(status));
    }
    if (start == QStringLiteral("monday"))
        result.firstWeekday = 2;
    else if (start == QStringLiteral("sunday"))
        result.firstWeekday = 1;
    return result;
}

double fraction(Instant from, Instant to, Instant now)
{
    const double span = to - from;
    if (span > 0) {
        const double ratio = (now - from) / span;
        // Also catches NaN, as when both now and the span are infinite.
        if (!(ratio >= 0))
            return 0;
        return ratio >= 1 ? 1 : ratio;
    }
    return now >= from ? 1 : 0;
}

double timerSeconds(Instant instant, Instant now, const QString& mode)
{
    // With 2.8 seconds between the two moments, "until" shows 3 and counting up shows 2, so a
    // countdown reaches 0 only at the instant itself.
    const double count = mode == QStringLiteral("until") ? std::ceil(instant - now) : std::floor(now - instant);
    return count > 0 ? count : 0;
}

namespace {

QString twoDigits(qint64 n)
{
    return n <= 9 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

} // namespace

QString timerText(double seconds, const QString& format)
{
    qint64 s = 0;
    // The cap comes before the cast, because converting a double too large for qint64 is
    // undefined.
    if (std::isfinite(seconds) && seconds > 0)
        s = qint64(std::floor(std::min(seconds, maxTimerSeconds)));
    const qint64 days = s / 86400;
    const qint64 hours = s % 86400 / 3600;
    const qint64 minutes = s % 3600 / 60;
    const qint64 rest = s % 60;
    // 93784 seconds is 1 day, 2 hours, 3 minutes and 4 seconds: "1d 2h" here, "1d 02:03:04" below.
    if (format == QStringLiteral("short")) {
        if (days > 0)
            return hours == 0 ? QStringLiteral("%1d").arg(days) : QStringLiteral("%1d %2h").arg(days).arg(hours);
        if (hours > 0)
            return minutes == 0 ? QStringLiteral("%1h").arg(hours) : QStringLiteral("%1h %2m").arg(hours).arg(minutes);
        if (minutes > 0)
            return QStringLiteral("%1m").arg(minutes);
        return QStringLiteral("%1s").arg(rest);
    }
    const QString clock = twoDigits(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(rest);
    if (days > 0)
        return QString::number(days) + QStringLiteral("d ") + clock;
    if (hours > 0)
        return clock;
    return QString::number(minutes) + u':' + twoDigits(rest);
}

Ticks::Entries::Entries(Instant from, std::optional<Instant> end) : m_end(end)
{
    // A start no calendar can hold gives no dates rather than a count that runs off.
    if (Instants::inRange(from))
        m_next = std::floor(from);
}

std::optional<Instant> Ticks::Entries::next()
{
    const std::optional<Instant> current = m_next;
    if (!current)
        return std::nullopt;
    // The end is tested against the date being returned, so from 10.4 with end 12.5 come 10, 11,
    // 12 and 13, then none.
    if (m_end && !(*current < *m_end))
        m_next.reset();
    else
        m_next = *current + 1;
    return current;
}

} // namespace TimeMath
} // namespace merrowby
