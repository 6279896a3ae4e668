/*
 * Builds ICU time zones, locales and calendars from their Qt and part-calendar counterparts. A
 * calendar request takes its zone and locale from the helpers here, is made proleptic, and is then
 * kept per thread until a different part calendar is asked for. Callers on a thread therefore
 * share one mutable object, still set to whatever time the last of them gave it.
 */
#include "core/time/IcuTime.h"

#include <QDateTime>
#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>

namespace merrowby {

namespace IcuTime {

std::unique_ptr<icu::TimeZone> zone(const QTimeZone& zone)
{
    const QByteArray id = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(id.toStdString());
    std::unique_ptr<icu::TimeZone> icu(icu::TimeZone::createTimeZone(name));
    // ICU knows no "UTC+05:30": a fixed offset that it can't name keeps its offset, not UTC's.
    if (zone.isValid() && !zone.hasTransitions() && *icu == icu::TimeZone::getUnknown()) {
        // The zone has no transitions, so its offset at any moment will do. Qt gives seconds and
        // ICU takes milliseconds: +05:30 is 19800 and becomes 19800000.
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
        icu = std::make_unique<icu::SimpleTimeZone>(offset * 1000, name);
    }
    return icu;
}

icu::Locale locale(const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_SUCCESS(status) ? result : icu::Locale::getRoot();
}

icu::Locale locale(const TimeMath::Calendar& calendar)
{
    icu::Locale result = locale(calendar.locale);
    UErrorCode status = U_ZERO_ERROR;
    if (!calendar.identifier.isEmpty())
        result.setKeywordValue("calendar", calendar.identifier.toLatin1().constData(), status);
    return result;
}

void proleptic(icu::Calendar& calendar)
{
    if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(&calendar)) {
        UErrorCode status = U_ZERO_ERROR;
        gregorian->setGregorianChange(U_DATE_MIN, status);
    }
}

icu::Calendar* calendar(const TimeMath::Calendar& calendar)
{
    thread_local std::optional<TimeMath::Calendar> keptFor;
    thread_local std::unique_ptr<icu::Calendar> kept;
    if (kept && keptFor && *keptFor == calendar)
        return kept.get();
    UErrorCode status = U_ZERO_ERROR;
    // createInstance takes ownership of the zone, even when it fails, hence the release.
    std::unique_ptr<icu::Calendar> made(
        icu::Calendar::createInstance(zone(calendar.timeZone).release(), locale(calendar), status));
    if (U_FAILURE(status) || !made) {
        kept.reset();
        keptFor.reset();
        return nullptr;
    }
    proleptic(*made);
    // ICU honours the next-valid option for skipped times only in a lenient calendar.
    made->setLenient(true);
    made->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // Where the clocks fall back over midnight, the day starts at the first of the two.
    made->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    made->setFirstDayOfWeek(UCalendarDaysOfWeek(std::clamp(calendar.firstWeekday, 1, 7)));
    // This deletes the calendar kept before, so a pointer from an earlier call must not be used
    // once another part calendar has been asked for.
    kept = std::move(made);
    keptFor = calendar;
    return kept.get();
}

} // namespace IcuTime
} // namespace merrowby
