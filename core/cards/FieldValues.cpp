#include "core/cards/FieldValues_p.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"

#include <QStringList>

#include <cmath>

namespace merrowby {

std::vector<FieldOption> FieldOption::list(const JSONValue& options,
                                           const std::function<QString(const JSONValue&)>& label)
{
    std::vector<FieldOption> result;
    const JSONArray* elements = options.arrayValue();
    if (!elements)
        return result;
    for (const JSONValue& element : *elements) {
        if (element.isNull())
            continue;
        if (const JSONObject* object = element.objectValue()) {
            const JSONValue* value = object->find(QStringLiteral("value"));
            if (!value || value->isNull())
                continue;
            FieldOption option;
            const JSONValue* text = object->find(QStringLiteral("label"));
            option.label = text && !text->isNull() ? label(*text) : value->plainText();
            option.value = *value;
            if (const JSONValue* icon = object->find(QStringLiteral("icon")))
                option.icon = icon->stringValue();
            result.push_back(std::move(option));
            continue;
        }
        const QString plain = element.plainText();
        result.push_back(FieldOption{plain, JSONValue(plain), std::nullopt});
    }
    return result;
}

std::optional<JSONValue> FieldOption::match(const JSONValue& value, const std::vector<FieldOption>& options)
{
    for (const FieldOption& option : options)
        if (option.value == value)
            return option.value;
    if (value.isNull())
        return std::nullopt;
    const QString plain = value.plainText();
    for (const FieldOption& option : options)
        if (option.value.plainText() == plain)
            return option.value;
    return std::nullopt;
}

namespace FieldValues {

QString valueText(const JSONValue& value, const std::optional<QString>& format, const QString& unit, const Scope& scope)
{
    const std::optional<double> number = value.numberValue();
    if (!number || !std::isfinite(*number))
        return dash;
    QString text;
    if (format && !format->isEmpty()) {
        const Scope withValue = scope.with(JSONObject{{QStringLiteral("value"), JSONValue(*number)}});
        text = Bindings::evaluate(QStringLiteral("$value | ") + *format, withValue).plainText();
    } else {
        text = Formatters::decimals(*number, std::nullopt, scope.locale);
    }
    if (!unit.isEmpty() && unit != dash)
        text += (unit.front().isLetter() ? QStringLiteral(" ") : QString()) + unit;
    return text;
}

double stepped(double current, double step, std::optional<double> min, std::optional<double> max)
{
    double next = current + step;
    // Far from zero the nine decimals are beyond a double's precision and the scaling would
    // overflow: the sum stands as it is.
    if (const double scaled = std::round(next * 1e9); std::isfinite(scaled))
        next = scaled / 1e9;
    if (min && !(next >= *min))
        next = *min;
    if (max)
        next = std::min(next, *max);
    return next;
}

std::optional<std::pair<int, int>> clockTime(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    if (!text)
        return std::nullopt;
    const QStringList pieces = text->split(QLatin1Char(':'));
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    const auto digits = [](const QString& piece) {
        if (piece.isEmpty())
            return false;
        for (const QChar c : piece)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    if (!digits(pieces[0]) || !digits(pieces[1]) || pieces[1].size() != 2)
        return std::nullopt;
    // Leading zeros are read like any digits; an hour too long to read is out of range anyway.
    bool read = false;
    const int hour = pieces[0].toInt(&read);
    const int minute = pieces[1].toInt();
    if (!read || hour > 23 || minute > 59)
        return std::nullopt;
    return std::pair{hour, minute};
}

JSONValue clockText(const QDateTime& date)
{
    const QTime time = date.time();
    const int hour = time.isValid() ? time.hour() : 0;
    const int minute = time.isValid() ? time.minute() : 0;
    return JSONValue(QString::asprintf("%02d:%02d", hour, minute));
}

QString numberText(double number, const QLocale& locale)
{
    if (!std::isfinite(number))
        return QString();
    return locale.toString(number, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> readNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double number = locale.toDouble(trimmed, &ok);
    if (!ok) {
        // People type a plain or no-break space where the locale groups with a narrow one.
        QString spaced = trimmed;
        const QString group = locale.groupSeparator();
        for (const QChar blank : {QChar(0x20), QChar(0xA0), QChar(0x202F)})
            spaced.replace(blank, group);
        number = locale.toDouble(spaced, &ok);
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace FieldValues
} // namespace merrowby
