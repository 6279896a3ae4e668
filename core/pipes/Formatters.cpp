#include "core/pipes/Formatters.h"

#include "core/pipes/PipeRoutes_p.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace merrowby {

namespace Formatters {

namespace detail {
namespace {

// The names of the pipes in a small open-addressed table: this lookup runs for every pipe of
// every binding shown, and the names are few and short, so a light hash over their units and
// one comparison beat a general hash table.
class Table {
public:
    void insert(const QString& name, Route route)
    {
        size_t at = hashOf(name);
        while (m_slots[at] && m_slots[at]->first != name)
            at = (at + 1) % slotCount;
        m_slots[at] = std::make_pair(name, route);
    }

    const Route* find(QStringView name) const
    {
        for (size_t at = hashOf(name); m_slots[at]; at = (at + 1) % slotCount) {
            const QString& key = m_slots[at]->first;
            if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin()))
                return &m_slots[at]->second;
        }
        return nullptr;
    }

private:
    static constexpr size_t slotCount = 256; // over four times the names, so runs stay short

    static size_t hashOf(QStringView name)
    {
        uint32_t hash = 2166136261u;
        for (const QChar c : name)
            hash = (hash ^ c.unicode()) * 16777619u;
        return hash % slotCount;
    }

    std::array<std::optional<std::pair<QString, Route>>, slotCount> m_slots;
};

void put(Table& table, std::initializer_list<const char*> pipeNames, Stage stage, Handler handler)
{
    for (const char* name : pipeNames)
        table.insert(QString::fromLatin1(name), Route{stage, handler});
}

Table makeTable()
{
    Table table;
    // default, json, count, where, share, search, sum, map, tone and hue see the value as it is,
    // null included.
    put(table, {"default"}, Stage::SeesNull, defaultPipe);
    put(table, {"json"}, Stage::SeesNull, jsonPipe);
    put(table, {"pick"}, Stage::NullRule, pickPipe);
    // Numbers, dates, lists and tables.
    put(table, {"count"}, Stage::SeesNull, countPipe);
    put(table, {"where"}, Stage::SeesNull, wherePipe);
    put(table, {"share"}, Stage::SeesNull, sharePipe);
    put(table, {"search"}, Stage::SeesNull, searchPipe);
    put(table, {"sum"}, Stage::SeesNull, sumPipe);
    put(table, {"map"}, Stage::SeesNull, mapPipe);
    put(table, {"tone"}, Stage::SeesNull, tonePipe);
    put(table, {"hue"}, Stage::SeesNull, huePipe);
    put(table, {"number"}, Stage::NullRule, numberPipe);
    put(table, {"compact"}, Stage::NullRule, compactPipe);
    put(table, {"currency"}, Stage::NullRule, currencyPipe);
    put(table, {"percent"}, Stage::NullRule, percentPipe);
    put(table, {"delta"}, Stage::NullRule, deltaPipe);
    put(table, {"bytes"}, Stage::NullRule, bytesPipe);
    put(table, {"round"}, Stage::NullRule, roundPipe);
    put(table, {"add"}, Stage::NullRule, addPipe);
    put(table, {"times"}, Stage::NullRule, timesPipe);
    put(table, {"time"}, Stage::NullRule, timePipe);
    put(table, {"hour"}, Stage::NullRule, hourPipe);
    put(table, {"offset"}, Stage::NullRule, offsetPipe);
    put(table, {"zone"}, Stage::NullRule, zonePipe);
    put(table, {"ago"}, Stage::NullRule, agoPipe);
    put(table, {"until"}, Stage::NullRule, untilPipe);
    put(table, {"date"}, Stage::NullRule, datePipe);
    put(table, {"start"}, Stage::NullRule, startPipe);
    put(table, {"through"}, Stage::NullRule, throughPipe);
    put(table, {"duration"}, Stage::NullRule, durationPipe);
    put(table, {"seconds"}, Stage::NullRule, secondsPipe);
    put(table, {"avg"}, Stage::NullRule, avgPipe);
    put(table, {"min"}, Stage::NullRule, minPipe);
    put(table, {"max"}, Stage::NullRule, maxPipe);
    put(table, {"sort"}, Stage::NullRule, sortPipe);
    put(table, {"limit"}, Stage::NullRule, limitPipe);
    put(table, {"pluck"}, Stage::NullRule, pluckPipe);
    put(table, {"flat"}, Stage::NullRule, flatPipe);
    put(table, {"unique"}, Stage::NullRule, uniquePipe);
    put(table, {"join"}, Stage::NullRule, joinPipe);
    put(table, {"split"}, Stage::NullRule, splitPipe);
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
    return table.find(name);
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
