/*
 * Answers each of the fetch's checks by passing it to Grants and turning the result into the
 * fetch's own types; a refusal thrown there passes straight through.
 */
#include "core/fetch/GrantsAccess.h"

#include "core/grants/Grants.h"

namespace merrowby {

GrantsAccess::GrantsAccess(QMap<QString, OAuth::Provider> providers) : m_providers(std::move(providers)) {}

QUrl GrantsAccess::checkFetch(const GrantSubject& app, const QString& address) const
{
    return Grants::checkFetch(app, address);
}

OAuth::Provider GrantsAccess::checkOAuth(const GrantSubject& app, const QString& provider, const QUrl& url) const
{
    // The check reads the same providers this returns, so a sign-in it lets through always has
    // its endpoints and client id here.
    GrantSubject asked = app;
    // Works on a copy, so the caller's subject keeps its own sign-ins. The check goes by each
    // provider's `key` while the lookup below goes by the map's key, so m_providers must hold
    // every provider under its own key.
    asked.oauth.clear();
    for (const OAuth::Provider& known : m_providers)
        asked.oauth.insert(known.key, SignInProvider{known.name, known.hosts});
    Grants::checkOAuth(asked, provider, url);
    return m_providers.value(provider);
}

ConnectionKey GrantsAccess::checkAuth(const GrantSubject& app, const QString& name, const QUrl& url, bool picked) const
{
    const Grants::Auth auth = Grants::checkAuth(app, name, url, picked);
    ConnectionKey key;
    for (auto header = auth.headers.cbegin(); header != auth.headers.cend(); ++header)
        key.headers.append({header.key(), header.value()});
    // Stays empty when the connection adds no query item.
    if (auth.query)
        key.query = QPair<QString, QString>(auth.query->first, auth.query->second);
    key.secret = auth.secret;
    return key;
}

GrantDenied GrantsAccess::deny(const GrantSubject& app, const QString& permission, const QString& reason) const
{
    return Grants::deny(app, permission, reason);
}

} // namespace merrowby
