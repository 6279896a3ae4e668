// Zone names, flags, relative times and calendar days: the words of the date pipes.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"

#include "core/text/Unicode.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>

#include <cmath>
#include <memory>

namespace merrowby {

namespace Formatters {

namespace detail {

QString zoneId(const QTimeZone& zone)
{
    return zone.isValid() ? QString::fromUtf8(zone.id()) : QStringLiteral("UTC");
}

} // namespace detail

namespace {

using detail::icuLocale;
using detail::icuText;
using detail::icuZone;
using detail::qtText;
using detail::zoneId;

using detail::icuDate;

} // namespace

QString zoneAbbreviation(const QTimeZone& zone, Instant at, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"zzz"), icuLocale(locale), status);
    if (U_FAILURE(status))
        return zoneId(zone);
    format.adoptTimeZone(icuZone(zone).release());
    icu::UnicodeString text;
    format.format(icuDate(at), text);
    return text.isEmpty() ? zoneId(zone) : qtText(text);
}

QString zoneText(const QTimeZone& zone, Instant at, const QString& form, const QLocale& locale)
{
    const QString id = zoneId(zone);
    if (form == QStringLiteral("city")) {
        const QStringList pieces = id.split(u'/', Qt::SkipEmptyParts);
        if (pieces.size() >= 2 && pieces.front() != QStringLiteral("Etc"))
            return QString(pieces.back()).replace(u'_', u' ');
        return zoneAbbreviation(zone, at, locale);
    }
    if (form == QStringLiteral("name")) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::TimeZone> icu = icuZone(zone);
        const bool daylight = icu->inDaylightTime(icuDate(at), status);
        std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(icuLocale(locale), status));
        if (U_FAILURE(status) || !names)
            return id;
        icu::UnicodeString canonical;
        icu::TimeZone::getCanonicalID(icuText(id), canonical, status);
        if (U_FAILURE(status))
            canonical = icuText(id);
        icu::UnicodeString name;
        names->getDisplayName(canonical, daylight ? UTZNM_LONG_DAYLIGHT : UTZNM_LONG_STANDARD, icuDate(at), name);
        return name.isEmpty() ? id : qtText(name);
    }
    return zoneAbbreviation(zone, at, locale);
}

std::optional<QString> flag(const QString& text)
{
    const QString upper = Unicode::toUpper(Unicode::trimmed(text));
    if (upper.size() != 2)
        return std::nullopt;
    QString result;
    for (QChar c : upper) {
        if (c < u'A' || c > u'Z')
            return std::nullopt;
        const char32_t indicator = char32_t(c.unicode()) + 127397;
        result += QString::fromUcs4(&indicator, 1);
    }
    return result;
}

QString ago(Instant date, Instant now, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(icuLocale(locale), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                                          status);
    if (U_FAILURE(status))
        return {};
    const double interval = date - now;
    icu::UnicodeString text;
    if (!(std::fabs(interval) >= 10)) {
        format.format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
        return qtText(text);
    }
    // The largest unit of which the interval holds at least one, counted whole.
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    static constexpr Unit units[] = {
        {31536000, UDAT_REL_UNIT_YEAR}, {2592000, UDAT_REL_UNIT_MONTH}, {604800, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},     {3600, UDAT_REL_UNIT_HOUR},     {60, UDAT_REL_UNIT_MINUTE},
    };
    const double magnitude = std::fabs(interval);
    Unit chosen{1, UDAT_REL_UNIT_SECOND};
    for (const Unit& unit : units) {
        if (magnitude >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    const double count = std::trunc(interval / chosen.seconds);
    format.formatNumeric(count, chosen.unit, text, status);
    return U_SUCCESS(status) ? qtText(text) : QString();
}

QString dayText(Instant date, const QTimeZone& zone)
{
    int year = 1970, month = 1, day = 1;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icuZone(zone).release(), status);
    if (U_SUCCESS(status)) {
        calendar.setTime(icuDate(date), status);
        const int y = calendar.get(UCAL_YEAR, status);
        const int m = calendar.get(UCAL_MONTH, status) + 1;
        const int d = calendar.get(UCAL_DATE, status);
        if (U_SUCCESS(status)) {
            year = y;
            month = m;
            day = d;
        }
    }
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

} // namespace Formatters
} // namespace merrowby
