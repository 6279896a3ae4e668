/*
 * Finds pipes by name and runs their handlers, and serves the fixed lists of words that go with
 * them. The rows from pipeRows() are the one source: on first use they are indexed, aliases
 * included, in a hash table that is only read afterwards. The general entry looks up the route,
 * applies the null rule and calls the handler, while the two family entries skip that rule and
 * accept only pipes of their own family. In all of them an unknown name hands the value back
 * unchanged.
 */
#include "core/pipes/Formatters.h"

#include "core/pipes/PipeRoutes_p.h"
#include "core/pipes/PipeTable.h"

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
    // Steps on from the hashed slot until it meets an empty one or the same name. A name inserted
    // twice therefore keeps its last route. The table must never fill up: with no empty slot, this
    // loop and the one in find would not end for a new name.
    void insert(const QString& name, Route route)
    {
        size_t at = hashOf(name);
        while (m_slots[at] && m_slots[at]->first != name)
            at = (at + 1) % slotCount;
        m_slots[at] = std::make_pair(name, route);
    }

    const Route* find(QStringView name) const
    {
        // Entries are never removed, so the first empty slot proves that the name is absent.
        for (size_t at = hashOf(name); m_slots[at]; at = (at + 1) % slotCount) {
            const QString& key = m_slots[at]->first;
            // The sizes are compared first because std::equal reads as many units from the name as
            // the key has.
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

// Aliases share the route of their row, so whoever looks one up gets the row with the main name.
Table makeTable()
{
    Table table;
    for (const PipeRow& row : pipeRows()) {
        // The route keeps the row's address, so the rows must stay where they are for as long as
        // the table is used.
        const Route route{row.stage, row.handler, &row};
        table.insert(row.name, route);
        for (const QString& alias : row.aliases)
            table.insert(alias, route);
    }
    return table;
}

} // namespace

const Route* route(QStringView name)
{
    // A local static is initialised once even when several threads make the first call together.
    static const Table table = makeTable();
    return table.find(name);
}

} // namespace detail

const PipeRow* findPipe(QStringView name)
{
    const detail::Route* route = detail::route(name);
    return route ? route->row : nullptr;
}

JSONValue apply(const JSONValue& value, const Pipe& pipe, const QLocale& locale, const QTimeZone& timeZone,
                const QDateTime& now, Use use)
{
    const detail::Route* route = detail::route(pipe.name);
    // An unknown name leaves every value alone, null included.
    if (!route)
        return value;
    // Only pipes of this stage turn null into null unseen; the handlers of other stages receive
    // the null and decide for themselves.
    if (route->stage == Stage::NullRule && value.isNull())
        return JSONValue();
    return route->handler(detail::PipeCall{value, pipe, locale, timeZone, now, use});
}

namespace {

// A pipe of the family run as it is, null rule aside; any other name gives the value. The text
// tools and the detection pipes read no locale.
JSONValue applyFamily(Family family, const JSONValue& value, const QString& name, const std::vector<PipeArg>& args,
                      const QDateTime& now, const QTimeZone& timeZone)
{
    const detail::Route* route = detail::route(name);
    // A known pipe of another family is treated like an unknown name, so a text tool can't be
    // reached through applyDetection.
    if (!route || route->row->family != family)
        return value;
    const Pipe pipe(name, args);
    return route->handler(detail::PipeCall{value, pipe, QLocale::c(), timeZone, now});
}

} // namespace

JSONValue applyTextTool(const JSONValue& value, const QString& name, const std::vector<PipeArg>& args,
                        const QDateTime& now, const QTimeZone& timeZone)
{
    return applyFamily(Family::TextTools, value, name, args, now, timeZone);
}

JSONValue applyDetection(const JSONValue& value, const QString& name, const std::vector<PipeArg>& args)
{
    // The default QDateTime is invalid, so a detection handler can't count on a current time.
    return applyFamily(Family::Detection, value, name, args, QDateTime(), QTimeZone::utc());
}

// Main names only, in row order; aliases are left out.
const QStringList& names()
{
    static const QStringList list = [] {
        QStringList out;
        for (const PipeRow& row : pipeRows())
            out.append(row.name);
        return out;
    }();
    return list;
}

const QStringList& bindingArgs()
{
    static const QStringList list = [] {
        std::vector<const PipeRow*> rows;
        for (const PipeRow& row : pipeRows()) {
            // A place of zero or less keeps a pipe off this list.
            if (row.bindingArgsPlace > 0)
                rows.push_back(&row);
        }
        // Order comes from the places, not the rows: places 2, 0, 1 list the third row, then the
        // first. Places should differ, since std::sort promises no order between equal ones.
        std::sort(rows.begin(), rows.end(), [](const PipeRow* left, const PipeRow* right) {
            return left->bindingArgsPlace < right->bindingArgsPlace;
        });
        QStringList out;
        for (const PipeRow* row : rows)
            out.append(row->name);
        return out;
    }();
    return list;
}

// Like the lists below, built on the first call; later calls return a reference to the same
// object, which stays valid until the program ends.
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
