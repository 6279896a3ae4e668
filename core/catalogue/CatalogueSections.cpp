/*
 * Cuts the agent catalogue down for get_catalog, either to one line of text per entry or to one
 * section in full. summary() copies the catalogue and rewrites the sections listed by indexed()
 * through line(). section() looks a key up in the untouched catalogue, and pairs its answer with
 * an error flag. Key lists are sorted by code points, so the same catalogue gives the same text
 * each time.
 */
#include "core/catalogue/CatalogueSections.h"

#include "core/text/Unicode.h"

namespace merrowby {

namespace CatalogueSections {

namespace {

// A member that is a text; members of other types count as missing.
std::optional<QString> textMember(const JSONValue& entry, const char* key)
{
    const JSONValue* value = entry.member(QString::fromLatin1(key));
    return value ? value->stringValue() : std::nullopt;
}

} // namespace

const QStringList& indexed()
{
    static const QStringList names{QStringLiteral("components"), QStringLiteral("formatters"), QStringLiteral("steps"),
                                   QStringLiteral("permissions"), QStringLiteral("system")};
    return names;
}

const QString& hint()
{
    static const QString text =
        QStringLiteral("This is the summary. Components, formatters, steps and permissions are one line each "
                       "here: before using one, get its props and example with get_catalog { \"section\": "
                       "\"components\", \"names\": [\"list\", \"timer\"] }. The same goes for system (what a "
                       "{ \"system\": \"audio\" } source's value holds). Any other key of the catalogue works "
                       "as a section too, and { \"full\": true } returns everything.");
    return text;
}

JSONValue line(const QString& section, const JSONValue& entry)
{
    // A missing description becomes an empty text, so an entry without one still gets a line made
    // of its suffix alone.
    QString text = textMember(entry, "description").value_or(QString());
    if (section == QLatin1String("components")) {
        const JSONValue* props = entry.member(QStringLiteral("props"));
        const JSONObject* object = props ? props->objectValue() : nullptr;
        // A component without props gets no empty brackets. With the description "A row" and the
        // props "gap" and "align" the line is "A row (align, gap)".
        if (object && !object->isEmpty()) {
            const QStringList keys = Unicode::sortedByCodePoints(object->keys());
            text += QStringLiteral(" (") + keys.join(QStringLiteral(", ")) + u')';
        }
    } else if (section == QLatin1String("formatters")) {
        if (auto example = textMember(entry, "example"))
            text += QStringLiteral(" \u00B7 ") + *example;
    } else if (section == QLatin1String("steps")) {
        if (auto permission = textMember(entry, "permission"))
            text += QStringLiteral(" \u00B7 needs ") + *permission;
    } else if (section == QLatin1String("permissions")) {
        // Assigned, not appended: the description stays only when there is no shown_as text.
        if (auto shown = textMember(entry, "shown_as"))
            text = *shown;
    }
    return JSONValue(text);
}

JSONValue summary(const JSONValue& catalogue)
{
    const JSONObject* whole = catalogue.objectValue();
    // Starts from a copy of the whole catalogue, so keys outside the indexed sections pass through
    // without being named here.
    JSONObject result = whole ? *whole : JSONObject();
    for (const QString& name : indexed()) {
        const JSONValue* sectionValue = result.find(name);
        const JSONObject* entries = sectionValue ? sectionValue->objectValue() : nullptr;
        // An indexed section that is missing or not an object stays as it is.
        if (!entries)
            continue;
        JSONObject lines;
        for (const JSONObject::Member& entry : *entries)
            lines.insert(entry.key, line(name, entry.value));
        // The entries are read through a pointer into result, so the lines are built completely
        // before this replaces the section they come from.
        result.insert(name, JSONValue(std::move(lines)));
    }
    return JSONValue(std::move(result));
}

std::pair<JSONValue, bool> section(const JSONValue& catalogue, const QString& name,
                                   const std::optional<QStringList>& names)
{
    const JSONObject* whole = catalogue.objectValue();
    const JSONValue* value = whole ? whole->find(name) : nullptr;
    if (!value) {
        // The error answer lists the keys that would have worked. A catalogue that is not an
        // object gives an empty list.
        const QStringList sectionNames = Unicode::sortedByCodePoints(whole ? whole->keys() : QStringList());
        JSONArray allowed(sectionNames.begin(), sectionNames.end());
        return {JSONValue({{QStringLiteral("error"), QStringLiteral("No section '") + name + u'\''},
                           {QStringLiteral("allowed"), JSONValue(std::move(allowed))}}),
                true};
    }

    const JSONObject* entries = value->objectValue();
    // Names can pick entries only out of an object, so a section of another type is returned whole
    // even when names are given.
    if (!names || names->isEmpty() || !entries)
        return {JSONValue({{name, *value}}), false};

    JSONObject picked;
    JSONArray unknown;
    for (const QString& entryName : *names) {
        if (const JSONValue* entry = entries->find(entryName))
            picked.insert(entryName, *entry);
        else
            unknown.push_back(entryName);
    }
    // Taken before picked is moved from on the next line. One hit is enough for success: asking
    // for "list" and "nope" returns list, with "nope" under "unknown" and the flag false.
    const bool noneFound = picked.isEmpty();
    JSONObject result{{name, JSONValue(std::move(picked))}};
    if (!unknown.empty()) {
        const QStringList entryNames = Unicode::sortedByCodePoints(entries->keys());
        result.insert(QStringLiteral("unknown"), JSONValue(std::move(unknown)));
        result.insert(QStringLiteral("allowed"), JSONValue(JSONArray(entryNames.begin(), entryNames.end())));
    }
    return {JSONValue(std::move(result)), noneFound};
}

} // namespace CatalogueSections
} // namespace merrowby
