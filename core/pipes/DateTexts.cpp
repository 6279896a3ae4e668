// Zone names, flags, relative times and calendar days: the words of the date pipes.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"
#include "core/pipes/ThreadKept_p.h"
#include "core/text/Unicode.h"

#include <QPair>
#include <unicode/dtptngen.h>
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

// Puts moments and zones into words through ICU: dates and times, zone names, relative phrases and
// ISO days, with flags made from two letters besides. The costly ICU objects sit in thread-local
// stores under the locale, zone identifier, pattern or form they depend on, and are built when a
// store asks for them. Kept calendars carry the time of their last use, so code that reads fields
// or writes text sets the moment first. When ICU can't build an object, the helpers answer null or
// none and the public functions fall back to something plain, such as the zone identifier, an
// empty text or 1970-01-01.
QString zoneId(const QTimeZone& zone)
{
    return zone.isValid() ? QString::fromUtf8(zone.id()) : QStringLiteral("UTC");
}

namespace {

// What ICU makes of a zone follows from its identifier alone (a fixed offset's names the offset).
QByteArray zoneKey(const QTimeZone& zone)
{
    return zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
}

// Holds everything madeDateFormat builds from, so equal keys can share one formatter. A new input
// to that function needs a field here, or calls that differ only in it would get each other's
// formatter.
struct DateFormatKey {
    QLocale locale;
    QByteArray zone;
    QString pattern;
    DateForm form;

    friend bool operator==(const DateFormatKey&, const DateFormatKey&) = default;
};

size_t qHash(const DateFormatKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.locale, key.zone, key.pattern, int(key.form));
}

// The locale's generator of patterns from templates of fields, which reads most of the locale's
// calendar data when made.
icu::DateTimePatternGenerator* keptGenerator(const QLocale& locale)
{
    // One generator per thread, because getBestPattern is not a const method and sharing it
    // between threads would need a lock.
    thread_local ThreadKept<QLocale, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    return generators
        .get(locale,
             [&] {
                 UErrorCode status = U_ZERO_ERROR;
                 std::unique_ptr<icu::DateTimePatternGenerator> generator(
                     icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
                 return U_SUCCESS(status) ? std::move(generator) : nullptr;
             })
        .get();
}

// A formatter with the calendar it writes through: ICU's own writing of a moment clones the
// formatter's calendar each time.
struct KeptDateFormat {
    std::unique_ptr<icu::DateFormat> format;
    // A clone of the format's calendar with the zone already set. Its time is whatever the last
    // call left, so keptDateText sets it before each writing.
    std::unique_ptr<icu::Calendar> calendar;
};

// Builds the pair for one key, or an empty pair when ICU fails, which keptDateText recognises by
// the null format.
KeptDateFormat madeDateFormat(DateForm form, const QString& pattern, const QLocale& locale, const QTimeZone& zone)
{
    const icu::Locale icu = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    switch (form) {
    case DateForm::ShortTime:
    case DateForm::MediumTime:
        // This factory takes no status and can answer null, which is why the check after the
        // switch looks at the pointer as well.
        format.reset(icu::DateFormat::createTimeInstance(
            form == DateForm::MediumTime ? icu::DateFormat::kMedium : icu::DateFormat::kShort, icu));
        break;
    case DateForm::Pattern:
        format = std::make_unique<icu::SimpleDateFormat>(icuText(pattern), icu, status);
        break;
    case DateForm::Template:
    case DateForm::GregorianTemplate: {
        icu::DateTimePatternGenerator* generator = keptGenerator(locale);
        if (!generator)
            return {};
        // The template only names the fields; the generator picks their order and separators.
        // 'yMMMd' becomes 'MMM d, y' in US English.
        const icu::UnicodeString best = generator->getBestPattern(icuText(pattern), status);
        if (U_FAILURE(status))
            return {};
        format = std::make_unique<icu::SimpleDateFormat>(best, icu, status);
        if (form == DateForm::GregorianTemplate && U_SUCCESS(status)) {
            // A status of its own: if the Gregorian calendar can't be made, the format stays
            // usable with the locale's calendar.
            UErrorCode made = U_ZERO_ERROR;
            auto calendar = std::make_unique<icu::GregorianCalendar>(icu, made);
            if (U_SUCCESS(made))
                format->adoptCalendar(calendar.release());
        }
        break;
    }
    }
    if (!format || U_FAILURE(status) || !format->getCalendar())
        return {};
    // The zone lives in the format's calendar, so it is set after the calendar may have been
    // replaced; the other order would lose it. The format adopts the zone, hence the release.
    format->adoptTimeZone(icuZone(zone).release());
    // The moment is written through this calendar: Gregorian ones count days as the readers do.
    std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
    if (!calendar)
        return {};
    // Only the clone is changed, so text has to be written through it and not through the format's
    // own calendar.
    IcuTime::proleptic(*calendar);
    return {std::move(format), std::move(calendar)};
}

} // namespace

std::optional<QString> keptDateText(DateForm form, const QString& pattern, Instant at, const QLocale& locale,
                                    const QTimeZone& zone)
{
    thread_local ThreadKept<DateFormatKey, KeptDateFormat> formats;
    const KeptDateFormat& kept = formats.get(DateFormatKey{locale, zoneKey(zone), pattern, form},
                                             [&] { return madeDateFormat(form, pattern, locale, zone); });
    if (!kept.format)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The const reference doesn't protect what its pointers lead to: this changes the kept
    // calendar, which is possible without a lock because the store belongs to the thread.
    kept.calendar->setTime(icuDate(at), status);
    icu::UnicodeString text;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    if (U_SUCCESS(status))
        kept.format->format(*kept.calendar, text, position);
    // If the time could not be set this is an empty text, not none, so a caller that needs words
    // has to test for both.
    return qtText(text);
}

// Lends out the thread's own calendar, or null when ICU fails. The store keeps ownership, so a
// caller must neither delete the pointer nor pass it to another thread.
icu::Calendar* keptCalendar(const QLocale& locale, const QTimeZone& zone)
{
    thread_local ThreadKept<QPair<QLocale, QByteArray>, std::unique_ptr<icu::Calendar>> calendars;
    return calendars
        .get({locale, zoneKey(zone)},
             [&]() -> std::unique_ptr<icu::Calendar> {
                 UErrorCode status = U_ZERO_ERROR;
                 auto calendar =
                     std::make_unique<icu::GregorianCalendar>(icuZone(zone).release(), icuLocale(locale), status);
                 if (U_FAILURE(status))
                     return nullptr;
                 IcuTime::proleptic(*calendar);
                 return calendar;
             })
        .get();
}

} // namespace detail

namespace {

using detail::icuLocale;
using detail::icuText;
using detail::icuZone;
using detail::qtText;
using detail::zoneId;

using detail::icuDate;

// The formatters of relative times and the names of zones, a thread's for each locale.
const icu::RelativeDateTimeFormatter* relativeFormat(const QLocale& locale, UDateRelativeDateTimeFormatterStyle style)
{
    // The key is the locale alone, so each style needs its own store. Any style but the long one
    // lands in the short store, and a third style would need another.
    thread_local detail::ThreadKept<QLocale, std::unique_ptr<icu::RelativeDateTimeFormatter>> shortFormats;
    thread_local detail::ThreadKept<QLocale, std::unique_ptr<icu::RelativeDateTimeFormatter>> longFormats;
    auto& formats = style == UDAT_STYLE_LONG ? longFormats : shortFormats;
    return formats
        .get(locale,
             [&]() -> std::unique_ptr<icu::RelativeDateTimeFormatter> {
                 UErrorCode status = U_ZERO_ERROR;
                 auto format = std::make_unique<icu::RelativeDateTimeFormatter>(icuLocale(locale), nullptr, style,
                                                                                UDISPCTX_CAPITALIZATION_NONE, status);
                 if (U_FAILURE(status))
                     return nullptr;
                 return format;
             })
        .get();
}

const icu::TimeZoneNames* zoneNames(const QLocale& locale)
{
    thread_local detail::ThreadKept<QLocale, std::unique_ptr<icu::TimeZoneNames>> names;
    return names
        .get(locale,
             [&] {
                 UErrorCode status = U_ZERO_ERROR;
                 std::unique_ptr<icu::TimeZoneNames> made(
                     icu::TimeZoneNames::createInstance(icuLocale(locale), status));
                 return U_SUCCESS(status) ? std::move(made) : nullptr;
             })
        .get();
}

// The identifier ICU names a zone by ("US/Pacific" is "America/Los_Angeles"), a lookup in its
// zone data.
const icu::UnicodeString& canonicalId(const QString& id)
{
    thread_local detail::ThreadKept<QString, icu::UnicodeString> ids;
    return ids.get(id, [&] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString canonical;
        icu::TimeZone::getCanonicalID(icuText(id), canonical, status);
        // On failure the identifier itself stands in, so the name lookup still has something to
        // ask for.
        return U_SUCCESS(status) ? canonical : icuText(id);
    });
}

} // namespace

QString zoneAbbreviation(const QTimeZone& zone, Instant at, const QLocale& locale)
{
    // The pattern 'zzz' asks for the short name in force at that moment, so Los Angeles in US
    // English gives PST in winter and PDT in summer.
    const std::optional<QString> text =
        detail::keptDateText(detail::DateForm::Pattern, QStringLiteral("zzz"), at, locale, zone);
    return !text || text->isEmpty() ? zoneId(zone) : *text;
}

QString zoneText(const QTimeZone& zone, Instant at, const QString& form, const QLocale& locale)
{
    const QString id = zoneId(zone);
    if (form == QStringLiteral("city")) {
        const QStringList pieces = id.split(u'/', Qt::SkipEmptyParts);
        // 'America/New_York' gives 'New York', and 'America/Argentina/Buenos_Aires' gives 'Buenos
        // Aires'. 'UTC' is a single piece and 'Etc/GMT+5' holds no city, so both get the
        // abbreviation.
        if (pieces.size() >= 2 && pieces.front() != QStringLiteral("Etc"))
            return QString(pieces.back()).replace(u'_', u' ');
        return zoneAbbreviation(zone, at, locale);
    }
    if (form == QStringLiteral("name")) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Calendar* calendar = detail::keptCalendar(QLocale::c(), zone);
        // Only the calendar's zone is asked, so its time need not be set. Without a calendar the
        // status stays good and the standard name is used.
        const bool daylight = calendar && calendar->getTimeZone().inDaylightTime(icuDate(at), status);
        const icu::TimeZoneNames* names = zoneNames(locale);
        if (U_FAILURE(status) || !names)
            return id;
        icu::UnicodeString name;
        // The canonical identifier lets an alias such as 'US/Pacific' find the names of
        // 'America/Los_Angeles'.
        names->getDisplayName(canonicalId(id), daylight ? UTZNM_LONG_DAYLIGHT : UTZNM_LONG_STANDARD, icuDate(at), name);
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
        // Shifts a letter to its regional indicator: 'A' is 65, and 65 + 127397 = 127462, which is
        // U+1F1E6. Two of these in a row are drawn as a flag, so 'de' gives the German one. The
        // pair is not checked against a list of countries.
        const char32_t indicator = char32_t(c.unicode()) + 127397;
        result += QString::fromUcs4(&indicator, 1);
    }
    return result;
}

namespace {

// The relative text of a moment: numeric ("1 day ago") or named where the locale has a name
// ("yesterday"), counted whole in the largest unit of which the interval holds at least one.
QString relativeText(Instant date, Instant now, const QLocale& locale, UDateRelativeDateTimeFormatterStyle style,
                     bool named)
{
    const icu::RelativeDateTimeFormatter* format = relativeFormat(locale, style);
    if (!format)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const double interval = date - now;
    icu::UnicodeString text;
    // Written as a negation so that an interval that is not a number also ends here, as every
    // ordering comparison with one is false. Less than 10 seconds either way reads as now.
    if (!(std::fabs(interval) >= 10)) {
        format->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
        return qtText(text);
    }
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Ordered from the largest down, because the loop stops at the first unit that fits. A year
    // counts as 365 days and a month as 30.
    static constexpr Unit units[] = {
        {31536000, UDAT_REL_UNIT_YEAR}, {2592000, UDAT_REL_UNIT_MONTH}, {604800, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY},     {3600, UDAT_REL_UNIT_HOUR},     {60, UDAT_REL_UNIT_MINUTE},
    };
    const double magnitude = std::fabs(interval);
    // Stays in force for intervals from 10 seconds up to a minute, which no listed unit fits.
    Unit chosen{1, UDAT_REL_UNIT_SECOND};
    for (const Unit& unit : units) {
        if (magnitude >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    // Truncation counts only completed units, and the sign tells ICU past from future: -100000
    // seconds picks the day, -100000 / 86400 is about -1.16, and the count is -1, '1 day ago'.
    const double count = std::trunc(interval / chosen.seconds);
    if (named)
        format->format(count, chosen.unit, text, status);
    else
        format->formatNumeric(count, chosen.unit, text, status);
    return U_SUCCESS(status) ? qtText(text) : QString();
}

} // namespace

QString ago(Instant date, Instant now, const QLocale& locale)
{
    return relativeText(date, now, locale, UDAT_STYLE_SHORT, false);
}

QString agoNamed(Instant date, Instant now, const QLocale& locale)
{
    return relativeText(date, now, locale, UDAT_STYLE_LONG, true);
}

QString dayText(Instant date, const QTimeZone& zone)
{
    // These defaults are replaced only when all three fields were read, so a half-read date is
    // never written.
    int year = 1970, month = 1, day = 1;
    UErrorCode status = U_ZERO_ERROR;
    if (icu::Calendar* calendar = detail::keptCalendar(QLocale::c(), zone)) {
        calendar->setTime(icuDate(date), status);
        // The year as ISO 8601 numbers it (0 is 1 BC), as the day reader reads it.
        const int y = calendar->get(UCAL_EXTENDED_YEAR, status);
        // ICU counts months from 0, so January needs the added 1.
        const int m = calendar->get(UCAL_MONTH, status) + 1;
        const int d = calendar->get(UCAL_DATE, status);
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
