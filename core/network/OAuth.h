#pragma once

// An app's sign-ins to outside services (the document's "oauth" object): the vocabulary of a
// provider entry, the providers read from a document, the sentences that show them, and the
// token a sign-in stores.

#include "core/json/JSONValue.h"

#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace merrowby {

class JSONValue;

namespace OAuth {

const QStringList& providerKeys();   // 8
const QStringList& requiredKeys();   // 5
const QStringList& reservedParams(); // 7
const QStringList& redirects();      // "relay", "app"
inline constexpr int maxProviders = 3;
inline constexpr int maxHosts = 5;

inline constexpr QLatin1StringView callbackScheme{"merrowby"};
inline constexpr QLatin1StringView appRedirect{"merrowby://oauth/callback"};
// The service's page that sends the browser on to `appRedirect` with the provider's reply.
inline constexpr QLatin1StringView relayRedirect{"https://merrowby.app/oauth/callback"};
// Keyring service of stored tokens.
inline constexpr QLatin1StringView service{"com.merrowby.oauth"};

// The URL of a provider's text when it is an https address (scheme compared in lower case)
// with a host and with neither a user name nor a password; none otherwise.
std::optional<QUrl> httpsURL(const QString& text);

// A declared sign-in, as far as it is usable.
struct Provider {
    QString key;
    QString name;
    QUrl authorize;
    QUrl token;
    QString clientID;
    std::optional<QString> scope;
    QStringList hosts;             // lower case, as listed
    QString redirect;              // "app" or "relay"
    QMap<QString, QString> params; // extra authorize parameters, reserved names left out

    QString redirectURI() const;
    QString signInHost() const;

    friend bool operator==(const Provider&, const Provider&) = default;
};

// Every usable provider of the document by key: https endpoints, a client id (written out, or
// read trimmed from the "$settings." setting it names) and at least one host. Others are left
// out without a word; the validator reports them.
QMap<QString, Provider> providers(const JSONValue& document, const JSONObject& settings);
// The keys under "oauth", usable or not, ascending.
QStringList names(const JSONValue& document);
// The entry's "name" text, else the key.
QString displayName(const QString& key, const JSONValue& document);
// "Sign in with <name> (<host>). Your sign-in is sent only to <hosts>".
QString words(const Provider& provider);
// The same sentence read from the raw entry ("?" for a host that can't be read); none without
// such an entry.
std::optional<QString> words(const QString& key, const JSONValue& document);
// The sentences of every entry, in the order of `names`.
QStringList words(const JSONValue& document);
// Providers added, removed or changed in anything but their "name", ascending.
QStringList changed(const std::optional<JSONValue>& old, const JSONValue& current);

// One stored sign-in.
struct Token {
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<double> expiresAt; // seconds since 1970
    QString clientID;
    std::optional<QString> tokenType;

    // {"access_token", "client_id"} and the optional members that are present.
    JSONValue json() const;
    // Needs "access_token" and "client_id" as strings; other members are ignored.
    static std::optional<Token> decode(const JSONValue& value);

    // At most 60 seconds from its expiry, or past it; never without an expiry.
    bool expiresSoon(double now) const;
    // At or after its expiry; never without one.
    bool expired(double now) const;

    friend bool operator==(const Token&, const Token&) = default;
};

} // namespace OAuth
} // namespace merrowby
