#pragma once

// Signing an app in to a provider with the authorization code flow and a proof key (S256), as
// a public client; keeping its token in the keyring; refreshing it with one request per sign-in
// at a time; and removing tokens on sign-out, archive and changed declarations.

#include "core/base/Error.h"
#include "core/fetch/Fetch.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/json/JSONValue.h"
#include "core/network/OAuth.h"
#include "core/network/Secrets.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace merrowby {

namespace OAuth {

// A failed sign-in or refresh; `status` is the HTTP status that caused it, when one did.
class Failure : public Error {
public:
    explicit Failure(QString message, std::optional<int> status = std::nullopt)
        : Error(std::move(message)),
          status(status)
    {}

    std::optional<int> status;
};

// One sign-in in progress.
struct Pending {
    Provider provider;
    QString app;
    QUrl url; // the authorization address to open in the browser
    QString state;
    QString verifier;

    friend bool operator==(const Pending&, const Pending&) = default;
};

// How the browser session ended.
struct Reply {
    enum class Kind { callback, cancelled, failed };
    Kind kind = Kind::failed;
    QUrl url;        // callback
    QString message; // failed

    friend bool operator==(const Reply&, const Reply&) = default;
};

// What the browser session reported when it ended without a callback.
struct SessionError {
    bool cancelled = false; // the user closed the sign-in
    QString description;
};

// The sign-ins waiting for their browser's callback, one per app and provider. A callback that
// arrives is taken only while its sign-in is pending (its state compared in constant time); once
// taken, or cancelled, a sign-in accepts no further callback.
class PendingSignIns {
public:
    // Replaces a pending sign-in of the same app and provider.
    void add(Pending pending);
    // The pending sign-in the callback's state belongs to, no longer pending; none otherwise.
    std::optional<Pending> take(const QUrl& callback);
    void cancel(const QString& app, const QString& provider);
    bool isEmpty() const;

private:
    mutable std::mutex m_lock;
    std::vector<Pending> m_pending;
};

// "<app>/<provider key>/<first 8 hex digits of the SHA-256 of the client id>".
QString account(const QString& app, const Provider& provider);
// The keyring of stored tokens.
Secrets keychain();

// The stored token, or none (no item, or a text that is not a token).
std::optional<Token> token(const Secrets& tokens, const QString& app, const Provider& provider);
// Stores the token's JSON text, replacing the item in place; throws ConnectionFailure.
void save(const Token& token, const Secrets& tokens, const QString& app, const Provider& provider);
// Whether an item is stored for the account (its content is not read).
bool signedIn(const Secrets& tokens, const QString& app, const Provider& provider);

// A new sign-in; `random` gives the state first, then the verifier.
Pending begin(const Provider& provider, const QString& app, const std::function<QString()>& random);
Reply reply(const std::optional<QUrl>& callback, const std::optional<SessionError>& error);
// The authorization code of a callback that belongs to the pending sign-in; throws Failure.
QString code(const QUrl& callback, const Pending& pending);
// Exchanges the callback's code and stores the token. Throws Failure, GrantDenied or
// ConnectionFailure; a failed sign-in changes nothing stored.
QCoro::Task<void> finish(QUrl callback, Pending pending, GrantSubject app, FetchContext context);

// The token of a token answer's body, or none without an access token.
std::optional<Token> parseToken(const QByteArray& body, const QString& clientID,
                                const std::optional<QString>& previousRefresh, double now);
// One request to the token endpoint with the form fields, no redirect followed.
QCoro::Task<Token> exchange(QList<QPair<QString, QString>> fields, Provider provider, GrantSubject app,
                            FetchContext context, std::optional<QString> previousRefresh, double now);

// The refusal that asks the user to sign in, logged.
GrantDenied signInNeeded(const GrantSubject& app, const Provider& provider, const FetchAccess& access);
// A usable access token: the stored one when another refresh already replaced `seen`, else
// refreshed; a refusal of the refresh deletes the token and asks for a sign-in.
QCoro::Task<QString> refresh(GrantSubject app, Provider provider, QString seen, double now, FetchContext context);

// Shares one refresh per sign-in among every caller that needs it at the same time.
class Refresher {
public:
    static Refresher& shared();
    QCoro::Task<QString> fresh(GrantSubject app, Provider provider, QString seen, double now, FetchContext context);
    // Refreshes in flight.
    int running() const { return int(m_running.size()); }

private:
    QHash<QString, QFuture<QString>> m_running;
};

void signOut(const Secrets& tokens, const QString& app, const Provider& provider);
// Every token of the app (of one provider when a key is given), but the account `except`.
void removeAll(const Secrets& tokens, const QString& app, const std::optional<QString>& provider = std::nullopt,
               const std::optional<QString>& except = std::nullopt);
// The tokens of every provider `changed` reports.
void forgetChanged(const Secrets& tokens, const std::optional<JSONValue>& old, const JSONValue& current,
                   const QString& app);
// The sign-ins the app uses on the platform that have no usable provider or no stored token.
QStringList missing(const JSONValue& document, const JSONObject& settings, const Secrets& tokens,
                    const QString& platform);
// The provider keys the app refers to with "auth": "oauth:<key>" on the platform.
QSet<QString> used(const JSONValue& document, const QString& platform);

} // namespace OAuth
} // namespace merrowby
