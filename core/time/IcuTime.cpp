#include "core/time/IcuTime.h"

#include <QDateTime>

#include <unicode/simpletz.h>
#include <unicode/unistr.h>

namespace merrowby {

namespace IcuTime {

std::unique_ptr<icu::TimeZone> zone(const QTimeZone& zone)
{
    const QByteArray id = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(id.toStdString());
    std::unique_ptr<icu::TimeZone> icu(icu::TimeZone::createTimeZone(name));
    // ICU knows no "UTC+05:30": a fixed offset that it can't name keeps its offset, not UTC's.
    if (zone.isValid() && !zone.hasTransitions() && *icu == icu::TimeZone::getUnknown()) {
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

} // namespace IcuTime
} // namespace merrowby
