/*
 * Decides what a widget draws of a card: whether a kind of part appears, which end of a long list
 * is kept, and between which moments a timer's digits run.
 */
#include "core/cards/WidgetParts_p.h"
#include "core/catalogue/PartKinds.h"

#include <QTimeZone>

#include <cstdlib>

namespace merrowby {

namespace WidgetParts {

bool shows(const QString& kind)
{
    // A kind the catalogue doesn't know is shown.
    const PartKind* row = PartKinds::find(kind);
    return !row || row->inWidgets;
}

JSONArray rows(const JSONArray& items, bool atEnd)
{
    const size_t count = items.size();
    if (atEnd) {
        if (count <= size_t(endRows))
            return items;
        return JSONArray(items.end() - endRows, items.end());
    }
    if (count <= size_t(maxRows))
        return items;
    return JSONArray(items.begin(), items.begin() + maxRows);
}

QDateTime distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

std::optional<std::pair<QDateTime, QDateTime>> timerRange(const QDateTime& instant, const QDateTime& now,
                                                          const QString& mode, const QString& format)
{
    if (format != QLatin1String("clock") || !instant.isValid() || !now.isValid())
        return std::nullopt;
    constexpr qint64 dayMs = 86'400'000;
    // Exactly 24 hours away, past or future, already gives no range.
    if (std::llabs(instant.msecsTo(now)) >= dayMs)
        return std::nullopt;
    // At 10:00, an instant of 10:05 gives 10:00 to 10:05; one of 9:55 gives the empty range 9:55
    // to 9:55, never a backward one.
    if (mode == QLatin1String("until"))
        return std::pair{std::min(instant, now), instant};
    return std::pair{instant, std::max(instant, distantFuture())};
}

} // namespace WidgetParts
} // namespace merrowby
