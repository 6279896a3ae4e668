#pragma once

// How the agent catalogue is cut down for get_catalog: every entry of the five indexed
// sections as one line of text, or one section (or some of its entries) in full. The
// catalogue's content is the resource of AgentCatalogue.h; only its shape matters here.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace merrowby {

namespace CatalogueSections {

// "components", "formatters", "steps", "permissions", "system".
const QStringList& indexed();

// The text the summary answer of get_catalog carries as "more".
const QString& hint();

// The catalogue with each entry of the indexed sections replaced by its line; other keys pass
// through. A catalogue that is not an object gives an empty object.
JSONValue summary(const JSONValue& catalogue);

// One entry as a line: its description, with the sorted prop names of a component, the example
// of a formatter or the permission a step needs; a permission's shown_as replaces it.
JSONValue line(const QString& section, const JSONValue& entry);

// The section under `name` (only the named entries when `names` is a non-empty list and the
// section is an object), and whether that is an error: a missing section, or names none of
// which the section has.
std::pair<JSONValue, bool> section(const JSONValue& catalogue, const QString& name,
                                   const std::optional<QStringList>& names);

} // namespace CatalogueSections
} // namespace merrowby
