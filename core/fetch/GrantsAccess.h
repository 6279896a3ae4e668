#pragma once

// The fetch's checks answered by the grants: every address, sign-in and connection key a fetch
// asks for goes through the same checks, and the same logged refusals, as the app's other steps.

#include "core/fetch/Fetch.h"
#include "core/network/OAuth.h"

#include <QMap>
#include <QString>

namespace merrowby {

class GrantsAccess : public FetchAccess {
public:
    // `providers`: the app's usable sign-ins (`OAuth::providers` of its document and settings).
    explicit GrantsAccess(QMap<QString, OAuth::Provider> providers = {});

    QUrl checkFetch(const GrantSubject& app, const QString& address) const override;
    OAuth::Provider checkOAuth(const GrantSubject& app, const QString& provider, const QUrl& url) const override;
    ConnectionKey checkAuth(const GrantSubject& app, const QString& name, const QUrl& url, bool picked) const override;
    GrantDenied deny(const GrantSubject& app, const QString& permission, const QString& reason) const override;

private:
    QMap<QString, OAuth::Provider> m_providers;
};

} // namespace merrowby
