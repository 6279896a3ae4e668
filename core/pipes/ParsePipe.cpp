// The parse pipe: which values are read, the length guard, and the reader of each format. YAML
// and TOML go to core/formats' readers, feeds to FeedText.h; the other readers are WebTexts.cpp
// (JWT, URL and query), Colors.cpp, Identifiers.cpp (UUID and ULID), JsonPick.cpp,
// PhpSerial.cpp and Cron.cpp.

#include "core/formats/TOMLText.h"
#include "core/formats/YAMLText.h"
#include "core/pipes/FeedText.h"
#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace Formatters {

namespace {

bool isOneOf(const QString& format, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) {
        if (format == QStringView(name))
            return true;
    }
    return false;
}

// The formats that can say why a text isn't valid.
bool reportsErrors(const QString& format)
{
    return isOneOf(format, {u"json", u"yaml", u"toml"});
}

JSONValue dateSeconds(const JSONValue& value)
{
    const std::optional<Instant> date = readDate(value);
    return date ? JSONValue(*date) : JSONValue();
}

// A reader's outcome: its value, or with reportErrors its "Line n: ..." sentence (null when it
// reads).
JSONValue shaped(Result<JSONValue> read, bool reportErrors)
{
    if (reportErrors)
        return read ? JSONValue() : JSONValue(read.error());
    return read ? std::move(*read) : JSONValue();
}

JSONValue readText(const QString& text, const QString& format, bool reportErrors, const QDateTime& now,
                   const QTimeZone& timeZone)
{
    if (format == u"json") {
        JSONReading reading = readJSON(text);
        if (reportErrors)
            return reading.message ? JSONValue(*reading.message) : JSONValue();
        return reading.value ? std::move(*reading.value) : JSONValue();
    }
    if (format == u"yaml")
        return shaped(YAMLText::parse(text), reportErrors);
    if (format == u"toml")
        return shaped(TOMLText::parse(text), reportErrors);
    if (format == u"jwt")
        return readJWT(text, now);
    if (format == u"url")
        return readURL(text);
    if (format == u"query")
        return readQuery(text);
    if (format == u"php") {
        std::optional<JSONValue> value = readPHP(text);
        return value ? std::move(*value) : JSONValue();
    }
    if (format == u"date")
        return dateSeconds(JSONValue(text));
    if (format == u"color")
        return readColor(text);
    if (format == u"uuid")
        return readUUID(text);
    if (format == u"ulid")
        return readULID(text);
    if (format == u"cron")
        return readCron(text, now, timeZone);
    if (format == u"feed")
        return FeedText::parse(text);
    // A name no reader knows reads nothing.
    return JSONValue();
}

} // namespace

JSONValue parse(const JSONValue& value, const QString& format, bool reportErrors, const QDateTime& now,
                const QTimeZone& timeZone)
{
    QString text;
    switch (value.type()) {
    case JSONValue::Type::Array:
    case JSONValue::Type::Object:
        // Data that is already structured has no error to report.
        if (reportsErrors(format))
            return reportErrors ? JSONValue() : value;
        return JSONValue();
    case JSONValue::Type::Number:
        if (format == u"date")
            return dateSeconds(value);
        text = value.plainText();
        break;
    case JSONValue::Type::String:
        text = *value.stringValue();
        break;
    case JSONValue::Type::Bool:
    case JSONValue::Type::Null:
        return JSONValue();
    }
    // Before trimming and before any reader, whatever the format.
    if (text.size() > textToolLimit) {
        if (reportErrors)
            return QStringLiteral("The text is too long (over %1 characters)").arg(textToolLimit);
        return JSONValue();
    }
    return readText(Unicode::trimmedWithLineBreaks(text), format, reportErrors, now, timeZone);
}

JSONReading readJSON(const QString& text)
{
    if (text.isEmpty())
        return {std::nullopt, QStringLiteral("Nothing to parse")};
    JSONParseError error;
    std::optional<JSONValue> value = JSONValue::parse(text.toUtf8(), &error);
    if (!value)
        return {std::nullopt, error.message.isEmpty() ? QStringLiteral("Not JSON") : error.message};
    return {std::move(value), std::nullopt};
}

} // namespace Formatters
} // namespace merrowby
