#include "core/cards/CalendarEventTexts_p.h"

#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/time/IcuTime.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <QHash>

#include <memory>

namespace merrowby {

namespace CalendarTexts {

namespace {

enum class Form { ShortTime, Skeleton };

QString qtText(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale localeOf(const TimeMath::Calendar& calendar)
{
    icu::Locale locale = IcuTime::locale(calendar.locale);
    UErrorCode status = U_ZERO_ERROR;
    if (!calendar.identifier.isEmpty())
        locale.setKeywordValue("calendar", calendar.identifier.toLatin1().constData(), status);
    return locale;
}

std::unique_ptr<icu::DateFormat> madeFormat(Form form, const char* skeleton, const TimeMath::Calendar& calendar)
{
    const icu::Locale locale = localeOf(calendar);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    if (form == Form::ShortTime) {
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    } else {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status) || !generator)
            return nullptr;
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_FAILURE(status))
            return nullptr;
        format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    }
    if (!format || U_FAILURE(status))
        return nullptr;
    format->adoptTimeZone(IcuTime::zone(calendar.timeZone).release());
    return format;
}

// Formats are costly to make and every event row writes a few texts, so each thread keeps the
// ones it made, per calendar and form. The locale is keyed by the tag ICU reads, which keeps
// its script (sr-Latn and sr share one name() but write differently).
QString formatted(Form form, const char* skeleton, Instant date, const TimeMath::Calendar& calendar)
{
    thread_local QHash<QString, std::shared_ptr<icu::DateFormat>> kept;
    constexpr qsizetype keptLimit = 64;
    const QString key = QString::fromLatin1(skeleton) + u'|' + calendar.locale.bcp47Name() + u'|'
                        + QString::fromUtf8(calendar.timeZone.id()) + u'|' + calendar.identifier + u'|'
                        + QString::number(int(form));
    std::shared_ptr<icu::DateFormat> format = kept.value(key);
    if (!format) {
        format = madeFormat(form, skeleton, calendar);
        if (!format)
            return {};
        if (kept.size() >= keptLimit)
            kept.clear();
        kept.insert(key, format);
    }
    icu::UnicodeString text;
    format->format(date * 1000, text);
    return qtText(text);
}

bool sameDay(Instant a, Instant b, const TimeMath::Calendar& calendar)
{
    const std::optional<Instant> first = TimeMath::dayStart(a, calendar);
    return first && first == TimeMath::dayStart(b, calendar);
}

} // namespace

view::Color eventColor(const TimeMath::Event& event, const JSONObject& part, const CardContext& context)
{
    if (const std::optional<view::Color> own = Design::hue(event.hue))
        return *own;
    if (const std::optional<view::Color> partHue =
            Design::hue(PartValues::text(part, QStringLiteral("hue"), context.scope)))
        return *partHue;
    return context.accent.value_or(view::Color::accent());
}

QString timeText(Instant date, const TimeMath::Calendar& calendar)
{
    return formatted(Form::ShortTime, "", date, calendar);
}

QString dayText(Instant date, const TimeMath::Calendar& calendar)
{
    return formatted(Form::Skeleton, "EEEMMMd", date, calendar);
}

QString whenText(const TimeMath::Event& event, const TimeMath::Calendar& calendar)
{
    const QString start = dayText(event.start, calendar);
    if (event.allDay) {
        // An all-day event ends at the first moment after it: its last day holds the second before.
        if (event.end && Instants::inRange(*event.end - 1) && !sameDay(event.start, *event.end - 1, calendar))
            return start + spanSeparator + dayText(*event.end - 1, calendar) + QStringLiteral(", all day");
        return start + QStringLiteral(", all day");
    }
    QString text = start + QStringLiteral(", ") + timeText(event.start, calendar);
    if (!event.end)
        return text;
    if (sameDay(event.start, *event.end, calendar))
        return text + spanSeparator + timeText(*event.end, calendar);
    return text + spanSeparator + dayText(*event.end, calendar) + QStringLiteral(", ") + timeText(*event.end, calendar);
}

QString monthTitle(Instant date, const TimeMath::Calendar& calendar)
{
    return formatted(Form::Skeleton, "MMMMy", date, calendar);
}

QString dayTitle(Instant date, const TimeMath::Calendar& calendar, Instant now)
{
    const std::optional<Instant> day = TimeMath::dayStart(date, calendar);
    const std::optional<Instant> today = TimeMath::dayStart(now, calendar);
    if (day && today) {
        if (*day == *today)
            return QStringLiteral("Today");
        if (TimeMath::nextDayStart(*today, calendar) == day)
            return QStringLiteral("Tomorrow");
    }
    return dayText(date, calendar);
}

} // namespace CalendarTexts
} // namespace merrowby
