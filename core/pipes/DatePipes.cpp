// The date and time pipes: time, hour, offset, zone, ago, until, date, start, through, duration
// and seconds.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"
#include "core/pipes/PipeRoutes_p.h"

#include "core/text/DurationText.h"
#include "core/time/TimeMath.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <cmath>

namespace merrowby {

namespace Formatters::detail {

namespace {

QString written(icu::DateFormat& format, const QTimeZone& zone, Instant at)
{
    format.adoptTimeZone(icuZone(zone).release());
    icu::UnicodeString text;
    format.format(icuDate(at), text);
    return qtText(text);
}

// The locale's own format for a template of fields ("EEEMMMd"), in the locale's calendar or in
// the Gregorian one.
QString fromTemplate(const char16_t* skeleton, Instant at, const QLocale& locale, const QTimeZone& zone, bool gregorian)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icu = icuLocale(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu, status));
    if (U_FAILURE(status))
        return dayText(at, zone);
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    icu::SimpleDateFormat format(pattern, icu, status);
    if (U_FAILURE(status))
        return dayText(at, zone);
    if (gregorian) {
        auto calendar = std::make_unique<icu::GregorianCalendar>(icu, status);
        if (U_SUCCESS(status))
            format.adoptCalendar(calendar.release());
    }
    return written(format, zone, at);
}

std::optional<Instant> dateOf(const PipeCall& call)
{
    return readDate(call.value);
}

} // namespace

JSONValue timePipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    if (!at)
        return call.value;
    const std::optional<QTimeZone> zone = zoneArgument(call.pipe.args, 0, call.timeZone);
    if (!zone)
        return JSONValue();
    const bool seconds = textArgument(call.pipe.args, 1) == QStringLiteral("seconds");
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(
        seconds ? icu::DateFormat::kMedium : icu::DateFormat::kShort, icuLocale(call.locale)));
    if (!format)
        return call.value;
    return written(*format, *zone, *at);
}

JSONValue hourPipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    if (!at)
        return call.value;
    const std::optional<QTimeZone> zone = zoneArgument(call.pipe.args, 0, call.timeZone);
    if (!zone)
        return JSONValue();
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icuZone(*zone).release(), status);
    calendar.setTime(icuDate(*at), status);
    const int hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    const int minute = calendar.get(UCAL_MINUTE, status);
    if (U_FAILURE(status))
        return JSONValue();
    return hour + std::round(minute / 60.0 * 100) / 100;
}

JSONValue offsetPipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    if (!at)
        return call.value;
    const std::optional<QTimeZone> a = zoneArgument(call.pipe.args, 0, call.timeZone);
    const std::optional<QTimeZone> b = zoneArgument(call.pipe.args, 1, call.timeZone);
    if (!a || !b)
        return JSONValue();
    const QDateTime moment = Instants::toDateTime(*at);
    const int difference = a->offsetFromUtc(moment) - b->offsetFromUtc(moment);
    if (difference == 0)
        return QStringLiteral("0h");
    return (difference > 0 ? QStringLiteral("+") : QStringLiteral("-"))
           + durationText(std::abs(difference), call.locale);
}

JSONValue zonePipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    if (!at)
        return call.value;
    const std::optional<QTimeZone> zone = zoneArgument(call.pipe.args, 0, call.timeZone);
    if (!zone)
        return JSONValue();
    return zoneText(*zone, *at, textArgument(call.pipe.args, 1).value_or(QStringLiteral("short")), call.locale);
}

JSONValue agoPipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    return at ? JSONValue(ago(*at, Instants::fromDateTime(call.now), call.locale)) : call.value;
}

JSONValue untilPipe(const PipeCall& call)
{
    const std::optional<Instant> at = TimeMath::started(call.value);
    if (!at)
        return QString();
    const QString form =
        textArgument(call.pipe.args, 0) == QStringLiteral("short") ? QStringLiteral("short") : QStringLiteral("clock");
    const double left = std::max(std::ceil(*at - Instants::fromDateTime(call.now)), 0.0);
    return TimeMath::timerText(left, form);
}

JSONValue datePipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    if (!at)
        return call.value;
    const std::optional<QTimeZone> zone = zoneArgument(call.pipe.args, 1, call.timeZone);
    if (!zone)
        return JSONValue();
    const QString style = textArgument(call.pipe.args, 0).value_or(QString());
    if (style == QStringLiteral("iso"))
        return dayText(*at, *zone);
    if (style == QStringLiteral("day"))
        return fromTemplate(u"EEEMMMd", *at, call.locale, *zone, false);
    if (style == QStringLiteral("year"))
        return fromTemplate(u"y", *at, call.locale, *zone, true);
    // Numeric, long and abbreviated day styles with the year, in the locale's calendar.
    const char16_t* skeleton = style == QStringLiteral("short")  ? u"yMd"
                               : style == QStringLiteral("long") ? u"yMMMMd"
                                                                 : u"yMMMd";
    return fromTemplate(skeleton, *at, call.locale, *zone, false);
}

JSONValue startPipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    const std::optional<QString> unit = textArgument(call.pipe.args, 0);
    if (!at || !unit)
        return call.value;
    const std::optional<QTimeZone> zone = zoneArgument(call.pipe.args, 1, call.timeZone);
    if (!zone)
        return JSONValue();
    return periodStart(*at, *unit, call.locale, *zone);
}

JSONValue throughPipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    const std::optional<QString> unit = textArgument(call.pipe.args, 0);
    if (!at || !unit)
        return call.value;
    return through(*at, *unit, textArgument(call.pipe.args, 1), call.locale, call.timeZone);
}

JSONValue durationPipe(const PipeCall& call)
{
    const std::optional<double> seconds = looseNumber(call.value);
    if (!seconds)
        return call.value;
    const std::optional<QString> form = textArgument(call.pipe.args, 0);
    if (form == QStringLiteral("clock"))
        return TimeMath::timerText(*seconds, QStringLiteral("clock"));
    const QString text = durationText(*seconds, call.locale);
    return form == QStringLiteral("signed") && *seconds > 0 ? u'+' + text : text;
}

JSONValue secondsPipe(const PipeCall& call)
{
    const DurationText::Read read = DurationText::read(call.value.plainText());
    if (textArgument(call.pipe.args, 0) == QStringLiteral("rest"))
        return read.rest.isEmpty() ? JSONValue() : JSONValue(read.rest);
    return read.seconds ? JSONValue(*read.seconds) : JSONValue();
}

} // namespace Formatters::detail
} // namespace merrowby
