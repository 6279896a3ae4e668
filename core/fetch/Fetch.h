#pragma once

// One fetch declaration of an app (a fetch step or source) run as one HTTP request, its answer
// read into a value. The address is checked against the app's net: permissions first; a saved
// connection's key or a sign-in's bearer token may ride along, never to another origin; bodies
// over `maxBody` are not kept; secrets never come back in a value or a failure.

#include "core/expr/Scope.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/json/JSONValue.h"
#include "core/network/FetchOutcome.h"
#include "core/network/OAuth.h"
#include "core/network/Secrets.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class HTTPSession;

// What a saved connection adds to a request.
struct ConnectionKey {
    QList<QPair<QString, QString>> headers;
    std::optional<QPair<QString, QString>> query; // appended after the URL's own query items
    QString secret;
};

// The grants checks a fetch asks before anything is sent. Each refusal is a GrantDenied that
// the check has already logged.
class FetchAccess {
public:
    virtual ~FetchAccess() = default;
    // The URL to fetch for an address text, when the app may fetch it.
    virtual QUrl checkFetch(const GrantSubject& app, const QString& address) const = 0;
    // The app's provider of that name, when the URL is https to one of its hosts.
    virtual OAuth::Provider checkOAuth(const GrantSubject& app, const QString& provider, const QUrl& url) const = 0;
    // A declared, saved and reviewed connection's key, when the URL may carry it.
    virtual ConnectionKey checkAuth(const GrantSubject& app, const QString& name, const QUrl& url,
                                    bool picked) const = 0;
    // A refusal, logged.
    virtual GrantDenied deny(const GrantSubject& app, const QString& permission, const QString& reason) const = 0;
};

// What a fetch runs with besides the declaration.
struct FetchContext {
    std::shared_ptr<HTTPSession> session;
    std::shared_ptr<const FetchAccess> access;
    std::optional<Secrets> tokens; // the app's sign-in tokens; none where sign-ins aren't kept
    std::function<double()> now;   // seconds since 1970; the system clock when empty
};

namespace Fetch {

inline constexpr qint64 maxBody = 2097152;
inline constexpr int defaultTimeout = 30;
inline constexpr int longestTimeout = 600;

// Runs one fetch. Throws GrantDenied (checks, or a sign-in that is needed), Fetch::Failure
// (transport, HTTP and redirect failures, secrets masked) or a failed token refresh's error.
// `etag`, when given, is sent as If-None-Match; a 304 then gives notModified.
QCoro::Task<Outcome> run(JSONValue declaration, Scope scope, GrantSubject app, std::optional<QString> etag,
                         FetchContext context);

// The short text of an error for failures and raw answers.
QString message(const std::exception& error);

// Whether a fetch may follow a redirect: with a key attached only to the same origin, and
// always only to an address the app may fetch.
bool followsRedirect(const QUrl& from, const QUrl& to, bool withAuth, const GrantSubject& app,
                     const FetchAccess& access);

} // namespace Fetch
} // namespace merrowby
