/*
 * Turns document values into seconds since 1970, and converts such seconds to and from Qt
 * date-times. A text is tried as an internet date and time, then as a number, then as the two
 * shorter date forms, and the first that fits wins. The parsing helpers share one position, `at`,
 * which each moves past what it has read, so they must run in the order of the text. A form that
 * doesn't fit gives none, not a partial moment.
 */
#include "core/time/Instant.h"

#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <cmath>

namespace merrowby {

namespace Instants {

bool inRange(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) <= limit;
}

QDateTime toDateTime(Instant instant)
{
    if (!inRange(instant))
        return {};
    // Floor rather than truncation, so that moments before 1970 also go to the earlier
    // millisecond: -0.0005 becomes -1, not 0. The range check above keeps the cast within qint64.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(instant * 1000)), QTimeZone::utc());
}

Instant fromDateTime(const QDateTime& dateTime)
{
    return double(dateTime.toMSecsSinceEpoch()) / 1000;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's civil calendar).
static qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before. 1970-01-01 is day 306 of year 1969, that is day 135080 of era 4, and
    // 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Integer division cuts toward zero, so negative years are first shifted by 399 to land in the
    // earlier era: year -1 is year 399 of era -1.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Instant civilDay(qint64 year, int month, int day)
{
    return double(daysFromCivil(year, month, day)) * 86400;
}

int daysInMonth(qint64 year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace Instants

namespace Formatters {

namespace {

// Reads exactly `count` ASCII digits at `at`, moving past them.
bool digits(QStringView text, qsizetype& at, int count, int& out)
{
    if (at + count > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    // Moved only on success, so a failed read leaves both `at` and `out` as they were.
    at += count;
    out = value;
    return true;
}

bool expect(QStringView text, qsizetype& at, char16_t c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// yyyy-MM-dd from `at`: midnight UTC of that day.
std::optional<Instant> fullDate(QStringView text, qsizetype& at)
{
    int year = 0, month = 0, day = 0;
    if (!digits(text, at, 4, year) || !expect(text, at, u'-') || !digits(text, at, 2, month) || !expect(text, at, u'-')
        || !digits(text, at, 2, day))
        return std::nullopt;
    // civilDay checks nothing itself, so a day such as 2023-02-29 has to be refused here.
    if (month < 1 || month > 12 || day < 1 || day > Instants::daysInMonth(year, month))
        return std::nullopt;
    return Instants::civilDay(year, month, day);
}

// The internet date and time: full date, "T", HH:mm:ss, an optional fraction, "Z" or ±HH:mm.
std::optional<Instant> internetDateTime(QStringView text)
{
    qsizetype at = 0;
    const std::optional<Instant> day = fullDate(text, at);
    if (!day || !expect(text, at, u'T'))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (!digits(text, at, 2, hour) || !expect(text, at, u':') || !digits(text, at, 2, minute) || !expect(text, at, u':')
        || !digits(text, at, 2, second))
        return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    double fraction = 0;
    if (at < text.size() && text[at] == u'.') {
        ++at;
        double scale = 0.1;
        const qsizetype start = at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            fraction += scale * (text[at].unicode() - u'0');
            scale /= 10;
            ++at;
        }
        if (at == start)
            return std::nullopt;
    }
    double offset = 0;
    if (expect(text, at, u'Z')) {
    } else if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        const double sign = text[at] == u'-' ? -1 : 1;
        ++at;
        int offsetHours = 0, offsetMinutes = 0;
        if (!digits(text, at, 2, offsetHours) || !expect(text, at, u':') || !digits(text, at, 2, offsetMinutes))
            return std::nullopt;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offset = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    // Clocks ahead of UTC show a time sooner, so the offset is taken off:
    // 1970-01-01T02:00:00+02:00 is 7200 - 7200 = 0.
    return *day + hour * 3600 + minute * 60 + second + fraction - offset;
}

std::optional<Instant> fromNumber(double number, FarMoments far)
{
    // Exactly 1e11 still counts as seconds. 1.7e12 is read as milliseconds and gives 1.7e9; 1e16
    // gives 1e13, which is past the limit and left to `far`.
    const double seconds = std::fabs(number) > 1e11 ? number / 1000 : number;
    if (Instants::inRange(seconds))
        return seconds;
    // NaN has no nearest moment, so it gives none whatever `far` says.
    if (far == FarMoments::None || std::isnan(seconds))
        return std::nullopt;
    return std::copysign(Instants::limit, seconds);
}

} // namespace

std::optional<Instant> readDate(const JSONValue& value, FarMoments far)
{
    if (const std::optional<double> number = value.numberValue())
        return fromNumber(*number, far);
    const std::optional<QString> string = value.stringValue();
    if (!string)
        return std::nullopt;
    const QString text = Unicode::trimmed(*string);
    // No text is both a date and time and a number; the cheaper reading of the commoner form
    // comes first.
    if (const std::optional<Instant> moment = internetDateTime(text))
        return moment;
    if (const std::optional<double> number = NumberText::readWhole(text))
        return fromNumber(*number, far);
    if (text.size() == 10) {
        qsizetype at = 0;
        return fullDate(text, at);
    }
    // Date, space and HH:mm:ss fill all 19 characters, leaving no room for a fraction or a zone,
    // so the added Z is the only one.
    if (text.size() == 19 && text[10] == u' ')
        return internetDateTime(QString(text.left(10) + u'T' + text.mid(11) + u'Z'));
    return std::nullopt;
}

} // namespace Formatters
} // namespace merrowby
