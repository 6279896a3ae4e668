#pragma once

// The vocabulary of an app's sign-in providers (the document's "oauth" object): which keys a
// provider takes and needs, how many an app may declare, the authorize-URL parameters the
// sign-in sets itself, and what counts as a provider's https address.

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
inline constexpr int maxProviders = 3;

// The URL of a provider's text when it is an https address (scheme compared in lower case)
// with a host and with neither a user name nor a password; none otherwise.
std::optional<QUrl> httpsURL(const QString& text);

// The providers (names under "oauth") declared differently by the two documents, ascending: a
// provider on one side only, or whose declarations differ in anything but "name". A missing or
// non-object "oauth" declares none.
QStringList changed(const JSONValue& old, const JSONValue& updated);
// The approval sentence of a provider as the document declares it, read without the checks of a
// parsed provider: "Sign in with <name> (<host of authorize>). Your sign-in is sent only to
// <hosts>". None when the document declares no such provider.
std::optional<QString> words(const QString& provider, const JSONValue& document);
// The provider's "name" text, else the provider's own name.
QString displayName(const QString& provider, const JSONValue& document);

} // namespace OAuth
} // namespace merrowby
