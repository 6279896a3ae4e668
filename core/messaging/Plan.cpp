#include "core/messaging/Plan.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

// Date, time to the second and a zone designator; no fractions.
std::optional<QDateTime> internetDate(const JSONValue& value)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const std::optional<QString> text = value.stringValue();
    if (!text || !shape.match(*text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(*text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<std::int64_t> whole(const JSONValue& value)
{
    const std::optional<double> number = value.numberValue();
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number)
        return std::nullopt;
    if (std::abs(*number) >= 9.2e18)
        return *number > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return std::int64_t(*number);
}

QString bytes(std::int64_t count, const QLocale& locale)
{
    return locale.formattedDataSize(count, 1, QLocale::DataSizeSIFormat);
}

} // namespace

std::optional<Plan> Plan::parse(const JSONValue& profile)
{
    const JSONValue plan = profile["plan"];
    const std::optional<QString> key = plan["key"].stringValue();
    const std::optional<QString> name = plan["name"].stringValue();
    if (!key || !name)
        return std::nullopt;
    Plan result;
    result.key = *key;
    result.name = *name;
    result.endsAt = internetDate(plan["ends_at"]);
    if (std::optional<std::int64_t> mebibytes = whole(plan["limits"]["storage_mb"])) {
        constexpr std::int64_t mebibyte = 1048576;
        constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
        if (*mebibytes > most / mebibyte)
            result.keptLimit = most;
        else if (*mebibytes < -(most / mebibyte))
            result.keptLimit = -most;
        else
            result.keptLimit = *mebibytes * mebibyte;
    }
    result.lifetime = plan["lifetime"].boolValue().value_or(false);
    result.beta = plan["beta"].boolValue().value_or(false);
    result.relay = plan["relay"].boolValue().value_or(false);
    result.keptBytes = whole(plan["kept"]).value_or(0);
    return result;
}

std::optional<QString> Plan::keptLine(const QLocale& locale) const
{
    if (!relay)
        return std::nullopt;
    QString line = QStringLiteral("Card files: ") + bytes(keptBytes, locale);
    if (keptLimit && *keptLimit >= 1)
        line += QStringLiteral(" of ") + bytes(*keptLimit, locale);
    return line + QStringLiteral(" in Merrowby cloud");
}

QString Plan::line(const QLocale& locale, const QTimeZone& timeZone) const
{
    if (beta)
        return name + QStringLiteral(", free during the beta");
    if (!lifetime && endsAt) {
        // The locale's long date with the month abbreviated and without the weekday.
        QString format = locale.dateFormat(QLocale::LongFormat);
        format.remove(QRegularExpression(QStringLiteral("dddd[,\\s]*")));
        format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        return name + QStringLiteral(", until ")
               + locale.toString(endsAt->toTimeZone(timeZone).date(), format.trimmed());
    }
    return name;
}

} // namespace merrowby
