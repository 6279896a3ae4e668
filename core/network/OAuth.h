#pragma once

// The vocabulary of an app's sign-in providers (the document's "oauth" object): which keys a
// provider takes and needs, how many an app may declare, the authorize-URL parameters the
// sign-in sets itself, and what counts as a provider's https address.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace merrowby {

namespace OAuth {

const QStringList& providerKeys();   // 8
const QStringList& requiredKeys();   // 5
const QStringList& reservedParams(); // 7
inline constexpr int maxProviders = 3;

// The URL of a provider's text when it is an https address (scheme compared in lower case)
// with a host and with neither a user name nor a password; none otherwise.
std::optional<QUrl> httpsURL(const QString& text);

} // namespace OAuth
} // namespace merrowby
