/*
 * Makes each ICU date format on first request, keeps it for later calls on the same thread, and
 * converts strings between Qt and ICU.
 */
#include "core/cards/CalendarFormats_p.h"
#include "core/time/IcuTime.h"

#include <QHash>

#include <memory>

namespace merrowby {

namespace CalendarTexts {

QString fromIcu(const icu::UnicodeString& text)
{
    // The length is passed because getBuffer() doesn't promise a terminating null.
    return QString::fromUtf16(text.getBuffer(), text.length());
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

icu::DateFormat* keptFormat(const QString& skeleton, const TimeMath::Calendar& calendar)
{
    thread_local QHash<QString, std::shared_ptr<icu::DateFormat>> kept;
    constexpr qsizetype keptLimit = 64;
    // The locale is keyed by the tag ICU reads, which keeps its script (sr-Latn and sr share one
    // name() but write differently).
    const QString key = skeleton + u'|' + calendar.locale.bcp47Name() + u'|' + QString::fromUtf8(calendar.timeZone.id())
                        + u'|' + calendar.identifier;
    if (const auto found = kept.constFind(key); found != kept.constEnd())
        return found->get();
    const icu::Locale locale = IcuTime::locale(calendar);
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::DateFormat> format(
        skeleton.isEmpty() ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)
                           : icu::DateFormat::createInstanceForSkeleton(toIcu(skeleton), locale, status));
    // createTimeInstance takes no status, so its failure shows only as a null format. A failure
    // isn't kept, and the next call tries again.
    if (U_FAILURE(status) || !format)
        return nullptr;
    format->adoptTimeZone(IcuTime::zone(calendar.timeZone).release());
    // Clearing destroys the formats handed out earlier on this thread, so a caller finishes with
    // one pointer before asking for another.
    if (kept.size() >= keptLimit)
        kept.clear();
    kept.insert(key, format);
    return format.get();
}

} // namespace CalendarTexts
} // namespace merrowby
