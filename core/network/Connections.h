#pragma once

// Connections: named secrets (a token, an API key, a user name with its password, or a set of
// request headers) that the user saves once and apps use by name. A document never holds the
// secret; the request gets it when it goes out. The secret lies in the keyring under the
// connection's name; the non-secret record (kind, the one host its key may go to, the header
// or query parameter that carries it) lies in `connections.json`. Everything here is a pure
// function: the name rule and the names a document uses sit below, in core/platform.

#include "core/json/JSONValue.h"
#include "core/platform/Platforms.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace merrowby {

class Scope;
struct Secrets;

namespace Connections {

// "bearer", "api_key", "basic", "headers": the order the Connections tab offers them.
const QStringList& kinds();

// What a connection adds to a request: headers, and at most one query item (name, value).
struct Credentials {
    QMap<QString, QString> headers;
    std::optional<std::pair<QString, QString>> query;

    friend bool operator==(const Credentials&, const Credentials&) = default;
};

// The headers or query item a connection's record and secret make; none only for a "headers"
// connection whose secret isn't a non-empty JSON object. The secret is used as it is.
std::optional<Credentials> credentials(const JSONValue* record, const QString& secret);

// The connection names chosen in the document's connection settings, in field order, keeping
// repeats; stored values that aren't valid names are dropped.
QStringList picked(const JSONValue& document, const JSONObject& settings);
// The used (on any platform) and picked names that have no saved secret: sorted, each once.
QStringList missing(const JSONValue& document, const JSONObject& settings, const Secrets& secrets);
// Whether the app uses the connection: named by its sources or steps, picked in a connection
// setting, or named by a bucket setting ({"connection": name}).
bool uses(const QString& name, const JSONValue& document, const JSONObject& settings,
          const std::optional<QString>& platform);

// The URL a connection's query item goes out on: the item after the URL's own query items; the
// URL as it is when there is no item or the URL with it isn't valid.
QUrl withQueryItem(const QUrl& url, const std::optional<std::pair<QString, QString>>& item);

// Whether the text is an address with a host and nothing after it (no path beyond "/", no
// query). Spaces and tabs around it are ignored.
bool isBareHost(const QString& text);

// The text or value with every secret of at least four characters masked as "••••", in the
// order given; object member names are left alone.
QString redact(const QString& text, const QStringList& secrets);
JSONValue redact(const JSONValue& value, const QStringList& secrets);

// The connection name a source or step gives: a "$" binding resolved against the scope (a
// binding that doesn't parse names the empty connection), any other text as it is.
QString name(const QString& text, const Scope& scope);

} // namespace Connections
} // namespace merrowby
