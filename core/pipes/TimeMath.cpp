/*
 * Turns a document value into a date-time whose zone depends on the path taken: text holding a
 * calendar day comes back in the caller's zone, while seconds from readDate come back in UTC.
 */
#include "core/pipes/TimeMath.h"

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <QStringList>

#include <cmath>

namespace merrowby {

namespace TimeMath {

std::optional<QDateTime> date(const JSONValue& value, const QTimeZone& timeZone)
{
    if (const std::optional<QString> raw = value.stringValue()) {
        const QString text = Unicode::trimmed(*raw);
        const QStringList pieces = text.split(u'-');
        if (text.size() == 10 && pieces.size() == 3) {
            bool okYear = false, okMonth = false, okDay = false;
            const QDate day(pieces[0].toInt(&okYear), pieces[1].toInt(&okMonth), pieces[2].toInt(&okDay));
            if (!okYear || !okMonth || !okDay || !day.isValid())
                return std::nullopt;
            // Asked of the zone rather than taken as 00:00, since a clock change can skip
            // midnight.
            const QDateTime start = day.startOfDay(timeZone);
            return start.isValid() ? std::optional<QDateTime>(start) : std::nullopt;
        }
    }
    const std::optional<double> seconds = Formatters::readDate(value);
    if (!seconds)
        return std::nullopt;
    const double milliseconds = std::round(*seconds * 1000);
    // Negating a less-than makes NaN fail as well, and the bound keeps the cast to qint64 below in
    // range.
    if (!(std::fabs(milliseconds) < 8.64e18))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), QTimeZone::utc());
}

} // namespace TimeMath
} // namespace merrowby
