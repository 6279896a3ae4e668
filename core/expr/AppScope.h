#pragma once

// The roots an installed app's bindings read, and the state an app starts with.

#include "core/json/JSONValue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace AppScope {

// The state an app starts with: its sources (an empty list for push inboxes and device lists,
// null for the rest), then its state keys (the declared default, else the empty value of the
// declared type, else null).
JSONObject defaults(const JSONValue& app);

// The state keys, then the fixed roots "settings", "meta" (every source completed with an idle
// record), "running" (each action: whether it runs) and, for an app with job actions, "job"
// (the given job states, else an idle record per job action).
JSONObject roots(const JSONValue& app, const JSONObject& state, const JSONObject& settings, const JSONObject& meta,
                 const QSet<QString>& running, const std::optional<JSONValue>& jobs);

} // namespace AppScope
} // namespace merrowby
