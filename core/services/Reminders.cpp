/*
 * Reads a reminder's due value into an instant and holds the accepted accuracy words. due() tries
 * the forms in turn, null, number, blank text, numeric text, then internet date-time, and the
 * first that fits wins.
 */
#include "core/services/Reminders.h"

#include "core/text/SpacesAndTabs.h"

#include <QRegularExpression>

#include <cmath>

namespace merrowby {

namespace Calendars {

std::optional<double> dueNumber(const QString& written)
{
    const QString text = Unicode::trimmedOfSpacesAndTabs(written);
    // Digits with an optional sign, fraction and exponent; no words such as "inf".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern alone doesn't bound the size: "1e999" matches it but is too large for a double,
    // so it gives none.
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

Result<std::optional<Instant>> due(const JSONValue& value)
{
    if (value.isNull())
        return std::optional<Instant>();
    if (const std::optional<double> seconds = value.numberValue())
        return std::optional<Instant>(*seconds);
    const QString text = Unicode::trimmedOfSpacesAndTabs(value.plainText());
    // Only real strings are read further; a boolean, say, goes straight to the failure, which
    // quotes its plain text.
    if (value.stringValue()) {
        if (text.isEmpty())
            return std::optional<Instant>();
        // Digits alone are always seconds, so "2026" is 2026 seconds after the start of 1970, not
        // a year.
        if (const std::optional<double> seconds = dueNumber(text))
            return std::optional<Instant>(*seconds);
        static const QRegularExpression internetTime(QRegularExpression::anchoredPattern(QStringLiteral(
            "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})")));
        // The pattern checks the form only. A text such as one with month 13 still has to get
        // through readDate, and falls to the failure below when that gives nothing.
        if (internetTime.match(text).hasMatch()) {
            if (const std::optional<Instant> at = Formatters::readDate(JSONValue(text)))
                return std::optional<Instant>(*at);
        }
    }
    return failed(QStringLiteral("reminders.add's due takes a time in unix seconds (or ISO 8601 like "
                                 "2026-11-23T09:00:00Z), not '")
                  + text + u'\'');
}

} // namespace Calendars

namespace Location {

const QStringList& accuracies()
{
    static const QStringList words{QStringLiteral("best"), QStringLiteral("city")};
    return words;
}

} // namespace Location
} // namespace merrowby
