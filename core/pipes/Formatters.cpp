#include "core/pipes/Formatters.h"

#include "core/pipes/PipeRoutes_p.h"

#include <QHash>

namespace merrowby {

namespace Formatters {

namespace detail {
namespace {

// The families that have no code of their own yet give the value back as it came, exactly as
// an unknown name does; each plugs in by replacing its handler below.
JSONValue unchanged(const PipeCall& call)
{
    return call.value;
}

using Table = QHash<QString, Route>;

void put(Table& table, std::initializer_list<const char*> pipeNames, Stage stage, Handler handler)
{
    for (const char* name : pipeNames)
        table.insert(QString::fromLatin1(name), Route{stage, handler});
}

Table makeTable()
{
    Table table;
    // These ten see the value as it is, null included.
    put(table, {"count", "where", "share", "search", "sum", "map", "tone", "hue"}, Stage::SeesNull, unchanged);
    put(table, {"default"}, Stage::SeesNull, defaultPipe);
    put(table, {"json"}, Stage::SeesNull, jsonPipe);
    put(table,
        {"number", "compact", "currency", "percent", "delta", "duration", "seconds", "add",     "times", "time",
         "offset", "hour",    "zone",     "ago",     "until", "date",     "start",   "through", "bytes", "avg",
         "min",    "max",     "sort",     "limit",   "pluck", "flat",     "unique",  "join",    "split", "round"},
        Stage::NullRule, unchanged);
    put(table, {"pick"}, Stage::NullRule, pickPipe);
    put(table, {"encode"}, Stage::NullRule, encodePipe);
    put(table, {"decode"}, Stage::NullRule, decodePipe);
    put(table, {"hash"}, Stage::NullRule, hashPipe);
    put(table, {"url"}, Stage::NullRule, urlPipe);
    put(table, {"flag"}, Stage::NullRule, flagPipe);
    put(table, {"truncate"}, Stage::NullRule, truncatePipe);
    put(table, {"upper"}, Stage::NullRule, upperPipe);
    put(table, {"lower"}, Stage::NullRule, lowerPipe);
    put(table, {"trim", "wrap", "replace", "matches", "case", "reverse", "diff", "parse"}, Stage::TextTool, nullptr);
    put(table, {"detect", "sensitive", "mask"}, Stage::Detection, nullptr);
    return table;
}

} // namespace

const Route* route(const QString& name)
{
    static const Table table = makeTable();
    const auto it = table.constFind(name);
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace detail

JSONValue apply(const JSONValue& value, const Pipe& pipe, const QLocale& locale, const QTimeZone& timeZone,
                const QDateTime& now)
{
    const detail::Route* route = detail::route(pipe.name);
    // An unknown name leaves every value alone, null included.
    if (!route)
        return value;
    const detail::PipeCall call{value, pipe, locale, timeZone, now};
    if (route->stage == detail::Stage::SeesNull)
        return route->handler(call);
    if (value.isNull())
        return JSONValue();
    switch (route->stage) {
    case detail::Stage::TextTool:
        return applyTextTool(value, pipe.name, pipe.args, now, timeZone);
    case detail::Stage::Detection:
        return applyDetection(value, pipe.name, pipe.args);
    case detail::Stage::SeesNull:
    case detail::Stage::NullRule:
        break;
    }
    return route->handler(call);
}

const QStringList& names()
{
    static const QStringList list{
        "number",  "compact",  "currency", "percent", "delta",     "duration", "ago",     "until",   "date",
        "bytes",   "truncate", "upper",    "lower",   "map",       "tone",     "hue",     "default", "count",
        "add",     "time",     "offset",   "hour",    "zone",      "flag",     "url",     "where",   "share",
        "times",   "pick",     "encode",   "decode",  "hash",      "seconds",  "sum",     "avg",     "min",
        "max",     "sort",     "limit",    "pluck",   "flat",      "unique",   "join",    "split",   "round",
        "json",    "search",   "through",  "start",   "trim",      "wrap",     "replace", "matches", "case",
        "reverse", "diff",     "parse",    "detect",  "sensitive", "mask"};
    return list;
}

const QStringList& bindingArgs()
{
    static const QStringList list{"add",     "time",    "offset",  "hour",     "zone",  "date",
                                  "default", "times",   "pick",    "currency", "where", "share",
                                  "search",  "replace", "matches", "diff",     "start"};
    return list;
}

const QStringList& dateStyles()
{
    static const QStringList list{"short", "medium", "long", "day", "year", "iso"};
    return list;
}

const QStringList& zoneForms()
{
    static const QStringList list{"short", "city", "name"};
    return list;
}

const QStringList& throughUnits()
{
    static const QStringList list{"year", "quarter", "month", "week", "day"};
    return list;
}

const QStringList& throughForms()
{
    static const QStringList list{"day", "days", "left"};
    return list;
}

const QStringList& encodings()
{
    static const QStringList list{"base64", "base64url", "hex", "wifi", "vcard", "html", "backslash", "php"};
    return list;
}

const QStringList& decodings()
{
    static const QStringList list{"base64", "base64url", "hex", "url", "html", "backslash"};
    return list;
}

const QStringList& hashes()
{
    static const QStringList list{"sha256", "sha1", "md5", "sha512"};
    return list;
}

const QStringList& tones()
{
    static const QStringList list{"good", "warn", "bad", "accent", "neutral"};
    return list;
}

const QStringList& hues()
{
    static const QStringList list{"red",  "orange", "yellow", "green", "mint",  "teal", "cyan",
                                  "blue", "indigo", "purple", "pink",  "brown", "gray"};
    return list;
}

} // namespace Formatters
} // namespace merrowby
