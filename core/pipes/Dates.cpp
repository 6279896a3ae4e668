/*
 * Turns a JSON value into seconds since the Unix epoch, or none when it can't be read as a moment.
 * A string is trimmed and tried as a number first, then as an internet date and time, then as a
 * bare day or a day and time split by a space. Patterns check the date shapes before Qt parses
 * them, since Qt's ISO reading accepts looser texts.
 */
#include "core/pipes/Formatters.h"

#include "core/text/Unicode.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace merrowby {

namespace Formatters {

namespace {

constexpr double millisecondsAbove = 1e11;

std::optional<double> fromNumber(double number)
{
    if (!std::isfinite(number))
        return std::nullopt;
    // Larger magnitudes count as milliseconds: 1700000000000 becomes 1700000000, while 1700000000
    // stays as it is.
    return std::fabs(number) > millisecondsAbove ? number / 1000 : number;
}

// An internet date and time: full date, "T", full time, optional fraction, "Z" or an offset.
std::optional<double> internetTime(const QString& text, bool fraction)
{
    static const QRegularExpression withFraction(
        QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d+(Z|[+-]\\d{2}:\\d{2})\\z"));
    static const QRegularExpression withoutFraction(
        QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})\\z"));
    if (!(fraction ? withFraction : withoutFraction).match(text).hasMatch())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(text, fraction ? Qt::ISODateWithMs : Qt::ISODate);
    // The pattern checks only digits and marks, so 2024-02-30T00:00:00Z gets this far and is
    // refused here.
    if (!moment.isValid())
        return std::nullopt;
    return double(moment.toMSecsSinceEpoch()) / 1000;
}

} // namespace

std::optional<double> readDate(const JSONValue& value)
{
    if (const std::optional<double> number = value.numberValue())
        return fromNumber(*number);
    const std::optional<QString> raw = value.stringValue();
    if (!raw)
        return std::nullopt;
    const QString text = Unicode::trimmed(*raw);
    if (const std::optional<double> number = looseNumber(JSONValue(text)))
        return fromNumber(*number);
    if (const std::optional<double> moment = internetTime(text, true))
        return moment;
    if (const std::optional<double> moment = internetTime(text, false))
        return moment;
    if (text.size() == 10) {
        static const QRegularExpression day(QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}\\z"));
        if (!day.match(text).hasMatch())
            return std::nullopt;
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        // A bare day means its midnight in UTC, so the result doesn't depend on the machine's time
        // zone.
        return double(QDateTime(date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch()) / 1000;
    }
    // 2024-05-01 10:20:30 is rebuilt as 2024-05-01T10:20:30Z and read as UTC; a fraction or an
    // offset would break the length of 19.
    if (text.size() == 19 && text[10] == u' ')
        return internetTime(text.left(10) + u'T' + text.mid(11) + u'Z', false);
    return std::nullopt;
}

} // namespace Formatters
} // namespace merrowby
