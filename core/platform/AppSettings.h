#pragma once

// The settings an app document declares in its "settings" object (setting key to
// declaration) and the values the user saved for them. Pure functions over documents and
// value maps; nothing here throws.

#include "core/json/JSONValue.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace merrowby {

namespace AppSettings {

// ---- The form -----------------------------------------------------------------------------

// A setting's key and its declaration.
struct Field {
    QString key;
    JSONValue def;
};

// One choice of a select setting.
struct Choice {
    JSONValue value;
    QString label;
};

// The setting types this build's setup sheet shows, in sheet order (14).
const QStringList& sheetTypes();

// The fields the platform's form shows: required ones first, each group by key.
std::vector<Field> fields(const JSONValue& document, const QString& platform);
// The values a form or a run starts from: the defaults of the Mac fields the user need not
// pick, with every saved value written over them (saved keys no longer declared stay).
JSONObject initial(const JSONValue& document, const JSONObject& saved);
// The keys of the platform's required fields that have no value (absent, null or "").
QStringList missing(const JSONValue& document, const JSONObject& values, const QString& platform);
// Whether every Mac field's value is acceptable.
bool isComplete(const JSONValue& document, const JSONObject& values);
// The choices of a select setting, from its "options" or from the state list it names.
std::vector<Choice> options(const JSONValue& declaration, const JSONObject& state);
// A new entry of a list setting: the defaults of its item's fields.
JSONValue newEntry(const JSONValue& declaration);

// ---- One value ----------------------------------------------------------------------------

// The text shown under a field whose value isn't acceptable, or none. Folder and file values
// are looked up on disk at the moment of the call.
std::optional<QString> problem(const JSONValue& declaration, const std::optional<JSONValue>& value);

// "scheme://host[:port]" of an http or https address, the default port left out; none for
// another scheme or no host.
std::optional<QString> origin(const QUrl& url);
// The origin that fetches through a url setting's value may reach: https anywhere, plain
// http only to a local host; none for anything else.
std::optional<QString> fetchOrigin(const std::optional<JSONValue>& value);
// The lower-case host a value sends to, when it gives an origin.
std::optional<QString> sendsTo(const std::optional<JSONValue>& value);
// Why a value that a network permission uses allows no origin, or none.
std::optional<QString> sendProblem(const std::optional<JSONValue>& value);
// A ".local" name or a private dotted IPv4 address (10/8, 172.16/12, 192.168/16).
bool isLocalHost(const QString& host);
// Whether a key or token may travel to the address: https, or plain http to a local host, so
// nobody on the way can read it.
bool carriesKeys(const QUrl& url);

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
