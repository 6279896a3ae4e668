/*
 * Turns a fetch declaration into an HTTP request and the answer into an Outcome. run() resolves
 * and checks the address, then takes one of two paths: an "oauth:" auth goes to runSignedIn(),
 * which can refresh the token and send a second time, while a fetch with a connection key or no
 * auth is sent once. Both paths fill a Send and await send(), which builds the request, times it
 * and reads the answer. Failures leave send() unmasked and are masked by the caller that catches
 * them; values are masked inside send().
 */
#include "core/fetch/Fetch.h"

#include "core/expr/Bindings.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/network/Connections.h"
#include "core/network/HTTPSession.h"
#include "core/network/Parse.h"
#include "core/network/RedirectGuard.h"
#include "core/platform/AppSettings.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cmath>

namespace merrowby {

namespace Fetch {

namespace {

const QString overCap = QStringLiteral("(body over 2 MB, not kept)");

// Resolves the bindings in a declared text against the scope. A value that isn't a string, or a
// text that doesn't parse, gives an empty string and no error, so it is left to the grants check
// that gets the result to judge it.
QString textOf(const JSONValue& value, const Scope& scope)
{
    const std::optional<QString> text = value.stringValue();
    if (!text)
        return QString();
    const Bindings::ParseResult parsed = Bindings::parse(*text);
    return parsed ? Bindings::resolve(*parsed.expression, scope).plainText() : QString();
}

QString hostOr(const QUrl& url, const QString& fallback)
{
    return url.host().isEmpty() ? fallback : url.host();
}

double clock(const FetchContext& context)
{
    // Seconds with their fraction, so 1500 ms reads as 1.5, the same unit as FetchContext::now.
    return context.now ? context.now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// What a raw fetch gets when the send fails or its redirect is refused. Status 0 stands apart from
// any HTTP status, and "error" is a member that an answered raw value doesn't have.
JSONValue rawFailure(double ms, const QString& error)
{
    return JSONValue{{QStringLiteral("status"), 0},
                     {QStringLiteral("ms"), ms},
                     {QStringLiteral("body"), JSONValue()},
                     {QStringLiteral("error"), error}};
}

// Several members are references into the caller's coroutine frame, so the caller has to await
// send() to its end before those locals go, as run() and runSignedIn() do. The url, extra headers
// and secrets are the Send's own.
struct Send {
    const JSONValue& declaration;
    const Scope& scope;
    QUrl url;
    QList<QPair<QString, QString>> extra;
    const std::optional<QString>& etag;
    HTTPSession& session;
    RedirectGuard& guard;
    QStringList secrets;
};

// The request, its answer and what the answer gives, shared by both paths.
QCoro::Task<Outcome> send(Send s)
{
    const bool raw = s.declaration["raw"].boolValue().value_or(false);
    HTTPRequest request;
    request.url = s.url;
    request.maxBody = maxBody;
    // Clamped before the cast, so a huge number never reaches the conversion to int: 0.2 becomes
    // 1, 2.9 is cut to 2 and 9000 becomes 600. Without a number the request keeps its own timeout.
    if (std::optional<double> timeout = s.declaration["timeout"].numberValue())
        request.timeoutSeconds = int(std::clamp(*timeout, 1.0, double(longestTimeout)));
    request.method = s.declaration["method"].stringValue().value_or(QStringLiteral("GET")).toUtf8();

    // Headers declared as anything but an object count as none.
    const JSONValue headersDeclared =
        s.declaration["headers"].isObject() ? s.declaration["headers"] : JSONValue(JSONObject());
    const JSONValue headers = Bindings::resolveDeep(headersDeclared, s.scope);
    if (const JSONObject* members = headers.objectValue())
        for (const JSONObject::Member& member : *members)
            request.setHeader(member.key.toUtf8(), member.value.plainText().toUtf8());
    if (const JSONValue* declared = s.declaration.member(QStringLiteral("body"))) {
        const JSONValue body = Bindings::resolveDeep(*declared, s.scope);
        // A body that resolves to a string is sent as it stands, with no content type added. Any
        // other value is encoded as JSON, and labelled so only if the declaration named no
        // Content-Type.
        if (std::optional<QString> text = body.stringValue())
            request.body = text->toUtf8();
        else {
            request.body = body.encoded(false);
            if (!request.hasHeader("Content-Type"))
                request.setHeader("Content-Type", "application/json");
        }
    }
    for (const auto& [name, value] : s.extra)
        request.setHeader(name.toUtf8(), value.toUtf8());
    if (s.etag)
        request.setHeader("If-None-Match", s.etag->toUtf8());

    QElapsedTimer started;
    started.start();
    // Whole milliseconds: 12,345,678 ns gives 12. The timer starts once the request is built, so
    // resolving bindings isn't counted.
    auto elapsed = [&] { return std::round(double(started.nsecsElapsed()) / 1e6); };
    HTTPAnswer answer;
    try {
        // Each call is made before its await: temporaries inside an await expression are not
        // safe with every compiler this builds with.
        QCoro::Task<HTTPAnswer> sending = s.session.send(request, s.guard);
        answer = co_await std::move(sending);
        // A redirect to an address that doesn't read as one keeps no target: its answer is read
        // like any other.
        if (const std::optional<QUrl> target = s.guard.refused()) {
            // Thrown inside the try on purpose: the handler below then treats a refused redirect
            // like a transport error, so a raw fetch gets it as a value and any other fetch as a
            // Failure.
            throw Failure(hostOr(s.url, QStringLiteral("The server")) + QStringLiteral(" redirected to ")
                          + hostOr(*target, target->toString())
                          + QStringLiteral(", which this fetch may not follow (another host, or one the app has no "
                                           "net: permission for)"));
        }
    } catch (const std::exception& error) {
        // The text goes out unmasked here because both callers mask a Failure they catch. The raw
        // value below doesn't pass through their handlers, so it has to be masked on the spot.
        if (!raw)
            throw Failure(message(error));
        co_return Outcome::newValue(rawFailure(elapsed(), Connections::redact(message(error), s.secrets)));
    }
    const double ms = elapsed();
    // Comes before the raw and status checks, so even a raw fetch gets notModified. A 304 that no
    // etag asked for falls through, and without raw it fails as "HTTP 304".
    if (s.etag && answer.status == 304)
        co_return Outcome::notModified();
    std::optional<QString> etag;
    if (std::optional<QByteArray> header = answer.header("ETag"))
        etag = QString::fromUtf8(*header);
    // A body over the limit is replaced by the fixed note and never reaches the parser.
    JSONValue value =
        answer.over ? JSONValue(overCap) : Parse::output(answer.body, s.declaration["parse"].stringValue());
    // Masked before the raw return and before "select", so neither can hand out an unmasked part.
    // "select" applies only to fetches that aren't raw.
    value = Connections::redact(value, s.secrets);
    if (raw)
        co_return Outcome::newValue(JSONValue{{QStringLiteral("status"), answer.status},
                                              {QStringLiteral("ms"), ms},
                                              {QStringLiteral("body"), value}},
                                    etag);
    // Any status outside 200 to 299 fails here, so a 404 reads "HTTP 404 from" and the host. Only
    // 401 gets a code of its own, which runSignedIn() needs to tell a rejected token from other
    // failures.
    if (answer.status < 200 || answer.status > 299)
        throw Failure(QStringLiteral("HTTP ") + QString::number(answer.status) + QStringLiteral(" from ")
                          + hostOr(s.url, QStringLiteral("the server")),
                      answer.status == 401 ? ErrorCode::Unauthorised : ErrorCode::None);
    if (std::optional<QString> path = s.declaration["select"].stringValue())
        value = Bindings::select(*path, value);
    co_return Outcome::newValue(std::move(value), etag);
}

// Keys and tokens travel only encrypted, or in plain http to a host of the local network.
void mayCarryKey(const QUrl& url, const GrantSubject& app, const FetchAccess& access, const QString& permission)
{
    if (AppSettings::carriesKeys(url))
        return;
    // User info, query and fragment are cut from the address shown, as they may hold private
    // values.
    throw access.deny(app, permission,
                      QStringLiteral("A key is sent only over https, or over http to a host of the local network, "
                                     "not to ")
                          + url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

// A raw fetch doesn't throw for a 401 but carries it in the value's "status", so the retry has to
// look there too. A notModified outcome is ruled out before its value is read.
bool unauthorised(const Outcome& outcome)
{
    return !outcome.isNotModified() && outcome.value.isObject() && outcome.value["status"] == JSONValue(401);
}

// Sends with the stored access token, refreshed first if it expires soon. If the server still
// answers 401, the token is refreshed once more and the request sent again.
QCoro::Task<Outcome> runSignedIn(const JSONValue& declaration, const Scope& scope, const GrantSubject& app,
                                 const std::optional<QString>& etag, const FetchContext& context, const QUrl& url,
                                 const OAuth::Provider& provider)
{
    // Reads the token store afresh on each call. Having no store and having no token for this
    // provider end alike, in the sign-in-needed refusal.
    auto stored = [&]() -> OAuth::Token {
        std::optional<OAuth::Token> token;
        if (context.tokens)
            token = OAuth::token(*context.tokens, app.app, provider);
        if (!token)
            throw OAuth::signInNeeded(app, provider, *context.access);
        return *token;
    };
    OAuth::Token token = stored();
    QString access = token.accessToken;
    if (token.expiresSoon(clock(context))) {
        QCoro::Task<QString> refreshing =
            OAuth::Refresher::shared().fresh(app, provider, access, clock(context), context);
        access = co_await std::move(refreshing);
    }

    // At most two passes: the second runs with retry false, so another 401 is returned or thrown
    // and can't loop.
    for (bool retry = true;; retry = false) {
        const QString bearer = QStringLiteral("Bearer ") + access;
        // Secrets and guard are made anew in each pass: the mask must cover the token in use now,
        // and a refusal the guard noted in the first send must not be read as one of the second.
        QStringList secrets;
        secrets << access << bearer;
        QList<QPair<QString, QString>> extra;
        extra.append({QStringLiteral("Authorization"), bearer});
        RedirectGuard guard = RedirectGuard::sameOrigin(url);
        std::optional<Outcome> outcome;
        // The retry is only noted in the handler and done after it, because C++ doesn't allow
        // co_await inside a catch block.
        bool again = false;
        try {
            Send request{declaration, scope, url, extra, etag, *context.session, guard, secrets};
            QCoro::Task<Outcome> sending = send(std::move(request));
            outcome = co_await std::move(sending);
            again = retry && unauthorised(*outcome);
        } catch (const Failure& failure) {
            if (!(retry && failure.code == ErrorCode::Unauthorised))
                throw Failure(Connections::redact(failure.message, secrets), failure.code);
            again = true;
        }
        if (!again)
            co_return std::move(*outcome);
        // Read again instead of reusing the first token: if the sign-in was removed while the
        // request ran, this throws that a sign-in is needed and no refresh is tried.
        token = stored();
        QCoro::Task<QString> refreshing =
            OAuth::Refresher::shared().fresh(app, provider, token.accessToken, clock(context), context);
        access = co_await std::move(refreshing);
    }
}

} // namespace

bool followsRedirect(const QUrl& from, const QUrl& to, bool withAuth, const GrantSubject& app,
                     const FetchAccess& access)
{
    // Tested before the grants, so a keyed fetch sent to another origin is turned down without
    // asking them.
    if (withAuth && !RedirectGuard::sameOrigin(from, to))
        return false;
    // checkFetch says no by throwing. That becomes a plain false here, as the guard expects an
    // answer and not an exception.
    try {
        access.checkFetch(app, QString::fromUtf8(to.toEncoded()));
    } catch (const GrantDenied&) {
        return false;
    }
    return true;
}

// The parameters are taken by value so that they live in this coroutine's frame. The coroutines
// awaited below hold references to them across their suspensions.
QCoro::Task<Outcome> run(JSONValue declaration, Scope scope, GrantSubject app, std::optional<QString> etag,
                         FetchContext context)
{
    const QString address = textOf(declaration["fetch"], scope);
    QUrl url = context.access->checkFetch(app, address);

    const std::optional<QString> auth = declaration["auth"].stringValue();
    static const QString oauthPrefix = QStringLiteral("oauth:");
    // For "oauth:abc" the provider asked for is "abc". This path returns here, so the connection
    // checks below never see such an auth.
    if (auth && auth->startsWith(oauthPrefix)) {
        const OAuth::Provider provider = context.access->checkOAuth(app, auth->mid(oauthPrefix.size()), url);
        mayCarryKey(url, app, *context.access, QStringLiteral("oauth:") + provider.key);
        QCoro::Task<Outcome> signedIn = runSignedIn(declaration, scope, app, etag, context, url, provider);
        co_return co_await std::move(signedIn);
    }

    std::optional<ConnectionKey> key;
    if (auth) {
        // A leading $ means the connection's name comes from a binding and not from the
        // declaration itself. The check is told so through `picked`.
        const bool picked = auth->startsWith(u'$');
        const QString name = picked ? textOf(JSONValue(*auth), scope) : *auth;
        key = context.access->checkAuth(app, name, url, picked);
        mayCarryKey(url, app, *context.access, QStringLiteral("connection:") + name);
        // Added only after both checks have passed, so neither of them is handed an address that
        // already holds the key.
        url = Connections::withQueryItem(url, key->query);
    }
    QStringList secrets;
    if (key) {
        for (const auto& header : key->headers)
            secrets.append(header.second);
        secrets.append(key->secret);
    }
    const std::shared_ptr<const FetchAccess> access = context.access;
    // Asked about redirect targets. The captures are copies, and the shared pointer keeps the
    // access object alive as long as the guard.
    RedirectGuard guard([from = url, withAuth = key.has_value(), app, access](const QUrl& to) {
        return followsRedirect(from, to, withAuth, app, *access);
    });
    try {
        Send request{declaration,      scope, url,    key ? key->headers : QList<QPair<QString, QString>>(), etag,
                     *context.session, guard, secrets};
        QCoro::Task<Outcome> sending = send(std::move(request));
        co_return co_await std::move(sending);
    } catch (const Failure& failure) {
        // send() leaves this text unmasked, so it must not pass on as it is. Exceptions of other
        // types go through untouched.
        throw Failure(Connections::redact(failure.message, secrets));
    }
}

QString message(const std::exception& error)
{
    // Tested in this order: a Failure already holds its finished text, transport errors get a
    // fixed phrase for each kind except `other`, and what() is the last resort.
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->message;
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        using K = TransportError::Kind;
        switch (transport->kind) {
        case K::timedOut:
            return QStringLiteral("Timed out");
        case K::hostNotFound:
            return QStringLiteral("Host not found");
        case K::cannotConnect:
            return QStringLiteral("Couldn't connect");
        case K::offline:
            return QStringLiteral("Offline");
        case K::connectionLost:
            return QStringLiteral("Connection lost");
        case K::tls:
            return QStringLiteral("TLS error");
        case K::other:
            return transport->message;
        }
    }
    if (const auto* other = dynamic_cast<const Error*>(&error))
        return other->message;
    return QString::fromUtf8(error.what());
}

} // namespace Fetch
} // namespace merrowby
