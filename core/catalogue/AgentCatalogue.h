#pragma once

// The agent catalogue ("catalogue-v0.json"): the document vocabulary as agents read it through
// get_catalog, one object of sections. Names, props, keys and words come from Catalogue, the
// pipe table (a pipe's words with it) and the permission vocabulary; the descriptions and
// examples beside the others are written for agents here. Built once, on first use.

#include "core/json/JSONValue.h"

#include <QByteArray>

namespace merrowby {

namespace AgentCatalogue {

// The whole catalogue: the indexed sections ("components", "formatters", "steps",
// "permissions", "system") and the smaller ones ("document", "sources", "show_ui", …).
const JSONValue& document();

// The catalogue's JSON text, as the resource get_catalog reads.
QByteArray resource();

} // namespace AgentCatalogue
} // namespace merrowby
