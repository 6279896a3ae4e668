// The date and time pipes: time, hour, offset, zone, ago, until, date, start, through, duration
// and seconds.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/text/DurationText.h"
#include "core/time/TimeMath.h"

#include <unicode/calendar.h>

#include <cmath>

namespace merrowby {

namespace Formatters::detail {

namespace {

// The locale's own format for a template of fields ("EEEMMMd"), in the locale's calendar or in
// the Gregorian one.
QString fromTemplate(const QString& skeleton, Instant at, const QLocale& locale, const QTimeZone& zone, bool gregorian)
{
    // Without a usable format the ISO day is written instead, even where the template asked for
    // the year alone.
    std::optional<QString> text =
        keptDateText(gregorian ? DateForm::GregorianTemplate : DateForm::Template, skeleton, at, locale, zone);
    return text ? std::move(*text) : dayText(at, zone);
}

// What the pipes write can show a moment past any calendar's range: it shows as the nearest one.
std::optional<Instant> dateOf(const PipeCall& call)
{
    return readDate(call.value, FarMoments::Nearest);
}

// A pipe over the value's moment seen in the zone its argument `zoneAt` names: a value that is no
// moment passes through as it came, a zone that names none answers null.
template <typename Body>
JSONValue inZone(const PipeCall& call, int zoneAt, Body body)
{
    // The value is read before the zone, so one that is no moment passes through even when the
    // zone argument names nothing.
    const std::optional<Instant> at = dateOf(call);
    if (!at)
        return call.value;
    const std::optional<QTimeZone> zone = zoneArgument(call.pipe.args, zoneAt, call.timeZone);
    if (!zone)
        return JSONValue();
    return body(*at, *zone);
}

} // namespace

JSONValue timePipe(const PipeCall& call)
{
    return inZone(call, 0, [&call](Instant at, const QTimeZone& zone) {
        // A missing argument compares unequal to the literal, which leaves the short form.
        const bool seconds = textArgument(call.pipe.args, 1) == QStringLiteral("seconds");
        std::optional<QString> text =
            keptDateText(seconds ? DateForm::MediumTime : DateForm::ShortTime, QString(), at, call.locale, zone);
        return text ? JSONValue(std::move(*text)) : call.value;
    });
}

JSONValue hourPipe(const PipeCall& call)
{
    return inZone(call, 0, [](Instant at, const QTimeZone& zone) {
        // This calendar is shared by calls on the thread, so its time has to be set before a field
        // is read. The fixed C locale lets all display locales use the same one for a zone.
        icu::Calendar* calendar = keptCalendar(QLocale::c(), zone);
        if (!calendar)
            return JSONValue();
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(icuDate(at), status);
        const int hour = calendar->get(UCAL_HOUR_OF_DAY, status);
        const int minute = calendar->get(UCAL_MINUTE, status);
        if (U_FAILURE(status))
            return JSONValue();
        // The minutes become hundredths of an hour and the seconds are dropped: 14:20 gives 14 +
        // 33 / 100 = 14.33, and 23:59 gives 23.98, so the result stays below 24.
        return JSONValue(hour + std::round(minute / 60.0 * 100) / 100);
    });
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
    // Both offsets are taken at the value's own moment, because zones change their clocks on
    // different dates. New York against London is -18000 seconds in January, but -14400 in the
    // March weeks when only New York has moved.
    const QDateTime moment = Instants::toDateTime(*at);
    const int difference = a->offsetFromUtc(moment) - b->offsetFromUtc(moment);
    if (difference == 0)
        return QStringLiteral("0h");
    // The sign is written here, so durationText gets the magnitude alone: -18000 becomes a minus
    // and the text of 18000.
    return (difference > 0 ? QStringLiteral("+") : QStringLiteral("-"))
           + durationText(std::abs(difference), call.locale);
}

JSONValue zonePipe(const PipeCall& call)
{
    return inZone(call, 0, [&call](Instant at, const QTimeZone& zone) {
        // With no form given, 'short' is passed on, which zoneText answers with the abbreviation.
        return JSONValue(
            zoneText(zone, at, textArgument(call.pipe.args, 1).value_or(QStringLiteral("short")), call.locale));
    });
}

JSONValue agoPipe(const PipeCall& call)
{
    // The distance between two moments is the same in every zone, so no zone argument is read.
    const std::optional<Instant> at = dateOf(call);
    return at ? JSONValue(ago(*at, Instants::fromDateTime(call.now), call.locale)) : call.value;
}

JSONValue untilPipe(const PipeCall& call)
{
    // When no moment comes back the answer is an empty text, not the value itself as in agoPipe.
    const std::optional<Instant> at = TimeMath::started(call.value, FarMoments::Nearest);
    if (!at)
        return QString();
    // Anything but 'short', a missing argument included, counts as 'clock'.
    const QString form =
        textArgument(call.pipe.args, 0) == QStringLiteral("short") ? QStringLiteral("short") : QStringLiteral("clock");
    // Rounding up keeps the countdown from showing 0 early: 0.2 seconds left still count as 1. A
    // moment already past is held at 0, so -3.5 becomes -3 and then 0.
    const double left = std::max(std::ceil(*at - Instants::fromDateTime(call.now)), 0.0);
    return TimeMath::timerText(left, form);
}

JSONValue datePipe(const PipeCall& call)
{
    // The style comes first among the arguments here, so the zone is the second one.
    return inZone(call, 1, [&call](Instant at, const QTimeZone& zone) {
        const QString style = textArgument(call.pipe.args, 0).value_or(QString());
        if (style == QStringLiteral("iso"))
            return JSONValue(dayText(at, zone));
        if (style == QStringLiteral("day"))
            return JSONValue(fromTemplate(QStringLiteral("EEEMMMd"), at, call.locale, zone, false));
        // Only the year on its own is forced into the Gregorian calendar. In a locale that counts
        // Buddhist years, 2024 would otherwise read 2567.
        if (style == QStringLiteral("year"))
            return JSONValue(fromTemplate(QStringLiteral("y"), at, call.locale, zone, true));
        // Numeric, long and abbreviated day styles with the year, in the locale's calendar.
        const QString skeleton = style == QStringLiteral("short")  ? QStringLiteral("yMd")
                                 : style == QStringLiteral("long") ? QStringLiteral("yMMMMd")
                                                                   : QStringLiteral("yMMMd");
        return JSONValue(fromTemplate(skeleton, at, call.locale, zone, false));
    });
}

JSONValue startPipe(const PipeCall& call)
{
    // Without a unit the value goes back unread, before its moment or the zone is looked at.
    const std::optional<QString> unit = textArgument(call.pipe.args, 0);
    if (!unit)
        return call.value;
    return inZone(call, 1, [&call, &unit](Instant at, const QTimeZone& zone) {
        return JSONValue(periodStart(at, *unit, call.locale, zone));
    });
}

JSONValue throughPipe(const PipeCall& call)
{
    const std::optional<Instant> at = dateOf(call);
    const std::optional<QString> unit = textArgument(call.pipe.args, 0);
    if (!at || !unit)
        return call.value;
    // The zone is the call's own, since the second argument is taken by another setting, which is
    // handed on even when absent.
    return through(*at, *unit, textArgument(call.pipe.args, 1), call.locale, call.timeZone);
}

JSONValue durationPipe(const PipeCall& call)
{
    const std::optional<double> seconds = looseNumber(call.value);
    if (!seconds)
        return call.value;
    const std::optional<QString> form = textArgument(call.pipe.args, 0);
    // The clock form returns before the sign is considered, so a plus is added only to the worded
    // form below.
    if (form == QStringLiteral("clock"))
        return TimeMath::timerText(*seconds, QStringLiteral("clock"));
    const QString text = durationText(*seconds, call.locale);
    // Zero and negative durations stay as durationText writes them; only a value above zero gets
    // the plus.
    return form == QStringLiteral("signed") && *seconds > 0 ? u'+' + text : text;
}

JSONValue secondsPipe(const PipeCall& call)
{
    const DurationText::Read read = DurationText::read(call.value.plainText());
    // The rest is answered before the seconds are checked, so text in which no duration was found
    // can still yield its remainder. An empty remainder answers null, not an empty text.
    if (textArgument(call.pipe.args, 0) == QStringLiteral("rest"))
        return read.rest.isEmpty() ? JSONValue() : JSONValue(read.rest);
    return read.seconds ? JSONValue(*read.seconds) : JSONValue();
}

} // namespace Formatters::detail
} // namespace merrowby
