#pragma once

// The settings an app document declares in its "settings" object (setting key to
// declaration) and the values the user saved for them. Pure functions over documents and
// value maps; nothing here throws.

#include "core/json/JSONValue.h"

#include <QSet>
#include <QString>

#include <optional>

namespace merrowby {

namespace AppSettings {

// The keys that the document's "net:$settings.<key>" permissions name.
QSet<QString> netSettingKeys(const JSONValue& document);

// Whether only the user may give the setting a value: every "folder", "storage", "file" and
// "connection" setting, and a "url" setting that a network permission of the document names.
bool isUserPicked(const QString& key, const JSONValue& document);

// The saved values that survive an update from `old` (none on a first install) to
// `newDocument`. Values of settings the user need not pick, and of keys the new version no
// longer declares, stay; a user-picked value stays only when the old version declared the key
// with the same type and, for a web address the network permissions use, named it there too.
JSONObject keptAcrossUpdate(const JSONObject& saved, const std::optional<JSONValue>& old, const JSONValue& newDocument);

} // namespace AppSettings
} // namespace merrowby
