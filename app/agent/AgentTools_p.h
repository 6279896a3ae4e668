#pragma once

// The second tool table: the eight tools that work on apps the user has already installed.
// Sessions list it after the first table (MCPTools.h).

#include "core/json/JSONValue.h"

namespace merrowby {

namespace AgentTools {

// update_app, list_apps, get_app, get_state, set_state, run_action, archive_app, export_app,
// in that order; built once and shared by every session.
const JSONArray& tools();

} // namespace AgentTools
} // namespace merrowby
