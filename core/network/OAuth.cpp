#include "core/network/OAuth.h"

namespace merrowby {

namespace OAuth {

const QStringList& providerKeys()
{
    static const QStringList keys{"name", "authorize", "token", "client_id", "scope", "hosts", "redirect", "params"};
    return keys;
}

const QStringList& requiredKeys()
{
    static const QStringList keys{"name", "authorize", "token", "client_id", "hosts"};
    return keys;
}

const QStringList& reservedParams()
{
    static const QStringList names{"response_type", "client_id",      "redirect_uri",         "scope",
                                   "state",         "code_challenge", "code_challenge_method"};
    return names;
}

std::optional<QUrl> httpsURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace OAuth
} // namespace merrowby
