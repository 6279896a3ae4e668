/*
 * Runs an app's sign-in to a provider from start to stored token. begin builds the browser address
 * and a Pending holding its state and verifier, PendingSignIns keeps that until a callback brings
 * the state back, and finish checks the callback, trades its code through exchange and saves the
 * token. Later, Refresher::fresh wraps refresh, which reuses exchange to renew the token or drops
 * it when the provider refuses. Tokens sit under names made by account, so cleanup works by name
 * prefix. The last functions read an app's document to tell which sign-ins it uses and lacks.
 */
#include "core/fetch/OAuthSignIn.h"

#include "core/network/Connections.h"
#include "core/network/ConstantTime.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/network/Relay.h"
#include "core/platform/Platforms.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QPromise>
#include <QUrlQuery>

#include <cmath>
#include <memory>

namespace merrowby {

namespace OAuth {

namespace {

// Escapes everything but letters, digits and "-._~", so "a&b" becomes "a%26b" and can't split a
// pair. The result is plain ASCII, which makes the Latin-1 conversion lossless.
QString encodeQuery(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Only values are escaped. Names go in as given, so they must need no escaping, as the fixed names
// that finish and refresh pass do.
QString formText(const QList<QPair<QString, QString>>& fields)
{
    QStringList pieces;
    for (const auto& [name, value] : fields)
        pieces.append(name + u'=' + encodeQuery(value));
    return pieces.join(u'&');
}

QString decodeFormPart(QString text)
{
    // Must come before the percent decoding, or an escaped plus would turn into a space too:
    // "a+b%2Bc" has to give "a b+c".
    text.replace(u'+', u' ');
    const QByteArray raw = text.toUtf8();
    // Each real escape shrinks three bytes to one, which the size check below relies on: "a%20b"
    // has 5 bytes and decodes to 3, and 3 + 2 * 1 = 5.
    const QByteArray decoded = QByteArray::fromPercentEncoding(raw);
    // A stray "%" that isn't an escape leaves the text as it came.
    if (raw.count('%') > 0 && decoded.size() + 2 * raw.count('%') != raw.size())
        return text;
    return QString::fromUtf8(decoded);
}

// The string and number members of a JSON object answer, or the pairs of a form-encoded one.
QHash<QString, QString> answerFields(const QByteArray& body)
{
    QHash<QString, QString> fields;
    // JSON is tried first whatever content type the answer claims. A body that isn't JSON, or is
    // JSON but no object, falls through to the form reading below.
    if (std::optional<JSONValue> json = JSONValue::parse(body); json && json->isObject()) {
        // Members of other kinds, such as null, booleans and nested objects, are left out, so they
        // look absent to the callers. Numbers become text, so 3600 and "3600" read alike.
        for (const JSONObject::Member& member : *json->objectValue()) {
            if (std::optional<QString> text = member.value.stringValue())
                fields.insert(member.key, *text);
            else if (member.value.isNumber())
                fields.insert(member.key, member.value.plainText());
        }
        return fields;
    }
    for (const QString& piece : QString::fromUtf8(body).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        // Skips pieces with no "=", no name or no value, so "expires_in=" counts as absent rather
        // than empty.
        if (equals <= 0 || equals == piece.size() - 1)
            continue;
        // The pair is split before it is decoded, so an escaped "=" or "&" stays part of its name
        // or value. A repeated name keeps its last value.
        fields.insert(decodeFormPart(piece.left(equals)), decodeFormPart(piece.mid(equals + 1)));
    }
    return fields;
}

// Logging is best effort: without a log nothing happens, and an exception from it is swallowed, so
// it can't undo a sign-in or hide the error being reported.
void log(const GrantSubject& app, const QString& type, const Provider& provider, const std::optional<Origin>& via,
         double now)
{
    if (!app.log)
        return;
    try {
        // The clock is in seconds, with a fraction, and the date wants whole milliseconds: 12.3456
        // becomes 12346.
        app.log->append(type, app.app, provider.key, JSONValue(), Origin::textOf(via),
                        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(now * 1000)), Qt::UTC));
    } catch (...) {
    }
}

// Callers end the prefix with "/", so that "app/mail/" doesn't also match "app/mail2/". With no
// `except`, every account under the prefix goes, as a name never equals an empty optional.
void removeWithPrefix(const Secrets& tokens, const QString& prefix, const std::optional<QString>& except)
{
    for (const QString& account : tokens.accounts())
        if (account.startsWith(prefix) && account != except)
            tokens.remove(account);
}

} // namespace

QString account(const QString& app, const Provider& provider)
{
    // Tying the name to the client id means a token obtained under one client id isn't found once
    // the provider declares another.
    const QByteArray digest = QCryptographicHash::hash(provider.clientID.toUtf8(), QCryptographicHash::Sha256).toHex();
    return app + u'/' + provider.key + u'/' + QString::fromLatin1(digest.left(8));
}

Secrets keychain()
{
    // Copied so that each function below owns the service name and can outlive this call.
    const QString name = service;
    Secrets secrets;
    secrets.read = [name](const QString& account) { return Secrets::keychainLookup(name, account); };
    secrets.exists = [name](const QString& account) { return Secrets::keychainExists(name, account); };
    secrets.write = [name](const QString& account, const QString& value) {
        Secrets::keychainWrite(name, account, value, QStringLiteral("Merrowby sign-in ") + account);
    };
    secrets.remove = [name](const QString& account) { Secrets::keychainDelete(name, account); };
    secrets.accounts = [name] { return Secrets::keychainAccounts(name); };
    return secrets;
}

std::optional<Token> token(const Secrets& tokens, const QString& app, const Provider& provider)
{
    const std::optional<QString> text = tokens.read(account(app, provider));
    if (!text)
        return std::nullopt;
    // A stored text that can't be read counts as no token, which leads refresh to ask for a new
    // sign-in instead of failing on the text.
    const std::optional<JSONValue> value = JSONValue::parse(*text);
    return value ? Token::decode(*value) : std::nullopt;
}

void save(const Token& token, const Secrets& tokens, const QString& app, const Provider& provider)
{
    tokens.write(account(app, provider), QString::fromUtf8(token.json().encoded()));
}

bool signedIn(const Secrets& tokens, const QString& app, const Provider& provider)
{
    return tokens.exists(account(app, provider));
}

Pending begin(const Provider& provider, const QString& app, const std::function<QString()>& random)
{
    // The address starts as the provider's own; its query is replaced at the end. The state is
    // drawn here and the verifier after it, an order that callers with a fixed `random` depend on.
    Pending pending{provider, app, provider.authorize, random(), QString()};
    pending.verifier = random();

    QStringList query;
    // Keeps the query the provider's address already has, still encoded, minus names that are set
    // below. With "lang=en&prompt=none" and a `prompt` of "login" in the params, "lang=en" stays
    // and `prompt` appears once, as "login", provided neither name is reserved.
    for (const QString& piece : provider.authorize.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const QString name = decodeFormPart(piece.section(u'=', 0, 0));
        if (!name.isEmpty() && !reservedParams().contains(name) && !provider.params.contains(name))
            query.append(piece);
    }
    QList<QPair<QString, QString>> items{{QStringLiteral("response_type"), QStringLiteral("code")},
                                         {QStringLiteral("client_id"), provider.clientID},
                                         {QStringLiteral("redirect_uri"), provider.redirectURI()}};
    if (provider.scope)
        items.append({QStringLiteral("scope"), *provider.scope});
    items.append({QStringLiteral("state"), pending.state});
    // Only the challenge goes through the browser. The verifier stays in the Pending until finish
    // sends it with the code.
    items.append({QStringLiteral("code_challenge"), Relay::challenge(pending.verifier)});
    items.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    for (auto it = provider.params.cbegin(); it != provider.params.cend(); ++it)
        items.append({it.key(), it.value()});
    for (const auto& [name, value] : items)
        query.append(encodeQuery(name) + u'=' + encodeQuery(value));
    // The pieces are encoded already, so the text is taken strictly, with no repair of its
    // escapes.
    pending.url.setQuery(query.join(u'&'), QUrl::StrictMode);
    return pending;
}

void PendingSignIns::add(Pending pending)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Dropping the older sign-in and adding the new one happen under one lock, so no other thread
    // sees two for the same app and provider. The older one's callback then matches nothing.
    std::erase_if(m_pending, [&](const Pending& held) {
        return held.app == pending.app && held.provider.key == pending.provider.key;
    });
    m_pending.push_back(std::move(pending));
}

std::optional<Pending> PendingSignIns::take(const QUrl& callback)
{
    const QUrlQuery query(callback);
    if (!query.hasQueryItem(QStringLiteral("state")))
        return std::nullopt;
    // Compared as UTF-8 bytes after decoding, since the provider may have escaped characters of
    // the state on its way back.
    const QByteArray state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (ConstantTime::equal(state, it->state.toUtf8())) {
            // Moved out before the erase, which destroys the element. Doing both under the lock
            // lets just one of two identical callbacks get the sign-in.
            Pending found = std::move(*it);
            m_pending.erase(it);
            return found;
        }
    }
    return std::nullopt;
}

void PendingSignIns::cancel(const QString& app, const QString& provider)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // `provider` is the provider's key, not its shown name. Cancelling a sign-in that isn't
    // pending does nothing.
    std::erase_if(m_pending, [&](const Pending& held) { return held.app == app && held.provider.key == provider; });
}

bool PendingSignIns::isEmpty() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending.empty();
}

Reply reply(const std::optional<QUrl>& callback, const std::optional<SessionError>& error)
{
    // A callback wins over an error that came with it. With neither, the session counts as failed,
    // not cancelled.
    if (callback)
        return Reply{Reply::Kind::callback, *callback, QString()};
    if (!error)
        return Reply{Reply::Kind::failed, QUrl(), QStringLiteral("Couldn't sign in: no reply")};
    if (error->cancelled)
        return Reply{Reply::Kind::cancelled, QUrl(), QString()};
    return Reply{Reply::Kind::failed, QUrl(), QStringLiteral("Couldn't sign in: ") + error->description};
}

// The checks run from the outside in: the address, the state, the provider's error, then the code.
// The state precedes the error so that a reply to some other sign-in can't put its message before
// the user.
QString code(const QUrl& callback, const Pending& pending)
{
    // Scheme and host ignore case, as in any URL, while the path must match exactly.
    if (callback.scheme().toLower() != QStringLiteral("merrowby")
        || callback.host().toLower() != QStringLiteral("oauth")
        || callback.path(QUrl::FullyEncoded) != QStringLiteral("/callback") || !callback.hasQuery())
        throw Failure(QStringLiteral("That wasn't a sign-in reply for Merrowby"));
    const QUrlQuery query(callback);
    // Presence is asked separately because a missing item reads as an empty text, which would
    // otherwise equal an empty expected state.
    const bool hasState = query.hasQueryItem(QStringLiteral("state"));
    const QByteArray state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
    if (!hasState || !ConstantTime::equal(state, pending.state.toUtf8()))
        throw Failure(QStringLiteral("The sign-in reply didn't match this sign-in, so it was ignored. Try again"));
    const QString& name = pending.provider.name;
    if (query.hasQueryItem(QStringLiteral("error"))) {
        const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        // The standard code for a declined request gets a plain message; other codes are quoted
        // with their description, if there is one.
        if (error == QStringLiteral("access_denied"))
            throw Failure(name + QStringLiteral(" sign-in was cancelled"));
        QString message = name + QStringLiteral(" said ") + error;
        if (query.hasQueryItem(QStringLiteral("error_description")))
            message +=
                QStringLiteral(": ") + query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        throw Failure(message);
    }
    const QString result = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A missing code and an empty one end up the same here.
    if (result.isEmpty())
        throw Failure(name + QStringLiteral(" didn't send a sign-in code"));
    return result;
}

std::optional<Token> parseToken(const QByteArray& body, const QString& clientID,
                                const std::optional<QString>& previousRefresh, double now)
{
    const QHash<QString, QString> fields = answerFields(body);
    const QString access = fields.value(QStringLiteral("access_token"));
    if (access.isEmpty())
        return std::nullopt;
    // Starts with the refresh token held so far, because a provider may leave it out of a refresh
    // answer when it stays valid. A non-empty one in the answer replaces it below.
    Token token{access, previousRefresh, std::nullopt, clientID, std::nullopt};
    if (fields.contains(QStringLiteral("expires_in"))) {
        bool ok = false;
        const double seconds = fields.value(QStringLiteral("expires_in")).trimmed().toDouble(&ok);
        // The number parser also accepts "inf" and "nan", hence the finite check. With `now` at
        // 1000, "3600" gives an expiry of 4600; an unreadable lifetime leaves the expiry unset,
        // and the token is kept.
        if (ok && std::isfinite(seconds))
            token.expiresAt = now + seconds;
    }
    if (const QString refresh = fields.value(QStringLiteral("refresh_token")); !refresh.isEmpty())
        token.refreshToken = refresh;
    if (fields.contains(QStringLiteral("token_type")))
        token.tokenType = fields.value(QStringLiteral("token_type"));
    return token;
}

QCoro::Task<Token> exchange(QList<QPair<QString, QString>> fields, Provider provider, GrantSubject app,
                            FetchContext context, std::optional<QString> previousRefresh, double now)
{
    // The app's grants are checked before a request is built, so a denied app sends nothing.
    const QUrl endpoint = context.access->checkFetch(app, QString::fromUtf8(provider.token.toEncoded()));
    HTTPRequest request;
    request.url = endpoint;
    request.method = "POST";
    request.timeoutSeconds = 30;
    request.maxBody = Fetch::maxBody;
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setHeader("Accept", "application/json");
    request.body = formText(fields).toUtf8();
    // The one-time code, the verifier and the refresh token are collected here so that redact can
    // strip them from any error text, including text the provider echoes back.
    QStringList noted;
    for (const auto& [name, value] : fields)
        if (name == QStringLiteral("code") || name == QStringLiteral("code_verifier")
            || name == QStringLiteral("refresh_token"))
            noted.append(value);

    // Token requests follow no redirect: a redirect answer is the answer.
    RedirectGuard guard([](const QUrl&) { return false; });
    HTTPAnswer answer;
    try {
        QCoro::Task<HTTPAnswer> sending = context.session->send(request, guard);
        answer = co_await std::move(sending);
    } catch (const TransportError& error) {
        // Carries no status, so refresh takes it for a passing trouble and keeps the stored token.
        throw Failure(
            Connections::redact(QStringLiteral("Couldn't reach ")
                                    + (endpoint.host().isEmpty() ? QStringLiteral("the provider") : endpoint.host())
                                    + QStringLiteral(": ") + Fetch::message(error),
                                noted));
    }
    // Redirects land here as well, since they aren't followed: a 302 is reported as a refusal with
    // HTTP 302.
    if (answer.status < 200 || answer.status > 299) {
        QString message =
            provider.name + QStringLiteral(" refused the sign-in: HTTP ") + QString::number(answer.status);
        const QHash<QString, QString> fields = answerFields(answer.body);
        if (fields.contains(QStringLiteral("error")))
            message += QStringLiteral(" (") + fields.value(QStringLiteral("error")) + u')';
        // The status goes along because refresh decides by it whether to delete the token.
        throw Failure(Connections::redact(message, noted), answer.status);
    }
    // A body over the limit isn't parsed, as it may be cut short, and ends in the same failure as
    // an answer without a token.
    std::optional<Token> token =
        answer.over ? std::nullopt : parseToken(answer.body, provider.clientID, previousRefresh, now);
    if (!token)
        throw Failure(provider.name + QStringLiteral(" answered without an access token"));
    co_return std::move(*token);
}

QCoro::Task<void> finish(QUrl callback, Pending pending, GrantSubject app, FetchContext context)
{
    const QString authorization = code(callback, pending);
    // Checked before the exchange: an authorization code works once, so it shouldn't be spent when
    // the token can't be stored.
    if (!context.tokens)
        throw Failure(QStringLiteral("Sign-ins aren't available here"));
    // Read before the request goes out, so the expiry counted from it falls slightly early rather
    // than late.
    const double now = context.now ? context.now() : double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QList<QPair<QString, QString>> fields;
    fields.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
    fields.append({QStringLiteral("code"), authorization});
    // Has to repeat the address begin sent, which the provider compares; both come from
    // redirectURI().
    fields.append({QStringLiteral("redirect_uri"), pending.provider.redirectURI()});
    fields.append({QStringLiteral("client_id"), pending.provider.clientID});
    fields.append({QStringLiteral("code_verifier"), pending.verifier});
    QCoro::Task<Token> exchanging = exchange(std::move(fields), pending.provider, app, context, std::nullopt, now);
    const Token token = co_await std::move(exchanging);
    save(token, *context.tokens, pending.app, pending.provider);
    // Clears tokens left under the provider's earlier client ids. It runs after the save, so a
    // failed exchange or save leaves the old ones in place.
    removeWithPrefix(*context.tokens, pending.app + u'/' + pending.provider.key + u'/',
                     account(pending.app, pending.provider));
    // The log names the app that began the sign-in, and the user as its origin, whatever `app`
    // held for the grant check.
    GrantSubject signedInBy = app;
    signedInBy.app = pending.app;
    log(signedInBy, QStringLiteral("oauth.signed_in"), pending.provider, Origin::user(), now);
}

GrantDenied signInNeeded(const GrantSubject& app, const Provider& provider, const FetchAccess& access)
{
    // Built and returned, not thrown, so that callers can finish their own cleanup first.
    return access.deny(app, QStringLiteral("oauth:") + provider.key,
                       QStringLiteral("Sign in with ") + provider.name + QStringLiteral(" on the '") + app.app
                           + QStringLiteral("' card first"));
}

QCoro::Task<QString> refresh(GrantSubject app, Provider provider, QString seen, double now, FetchContext context)
{
    if (!context.tokens)
        throw signInNeeded(app, provider, *context.access);
    const Secrets tokens = *context.tokens;
    const std::optional<Token> stored = token(tokens, app.app, provider);
    if (!stored)
        throw signInNeeded(app, provider, *context.access);
    // `seen` is the token the caller found wanting. A different stored one was put there since,
    // and is used if it has no expiry or more than 60 seconds left: with expiry at 1000, it is
    // returned at 930 but refreshed at 950.
    if (stored->accessToken != seen && (!stored->expiresAt || *stored->expiresAt - now > 60))
        co_return stored->accessToken;
    // For a sign-in that can't be renewed: deletes the token, logs that and gives the error to
    // throw. Deleting it makes later calls stop at the missing token instead of asking the
    // provider again.
    auto refused = [&] {
        tokens.remove(account(app.app, provider));
        log(app, QStringLiteral("oauth.refresh_failed"), provider, app.via, now);
        return signInNeeded(app, provider, *context.access);
    };
    // Nothing to refresh with, so the stored token is handed back until it expires, even if it is
    // the one in `seen`.
    if (!stored->refreshToken) {
        if (stored->expired(now))
            throw refused();
        co_return stored->accessToken;
    }
    try {
        QList<QPair<QString, QString>> fields;
        fields.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
        fields.append({QStringLiteral("refresh_token"), *stored->refreshToken});
        fields.append({QStringLiteral("client_id"), provider.clientID});
        // The current refresh token is passed on as the fallback, so it survives an answer that
        // brings no new one.
        QCoro::Task<Token> exchanging = exchange(std::move(fields), provider, app, context, stored->refreshToken, now);
        const Token fresh = co_await std::move(exchanging);
        save(fresh, tokens, app.app, provider);
        co_return fresh.accessToken;
    } catch (const Failure& failure) {
        // Only 400 and 401 count as the provider turning the refresh token down. An empty status
        // differs from both, so network trouble, like a 500, is rethrown and leaves the token
        // stored for another try.
        if (failure.status != 400 && failure.status != 401)
            throw;
    }
    throw refused();
}

Refresher& Refresher::shared()
{
    // Never deleted, so the table isn't destroyed at exit while a refresh still refers to it.
    static Refresher* refresher = new Refresher;
    return *refresher;
}

QCoro::Task<QString> Refresher::fresh(GrantSubject app, Provider provider, QString seen, double now,
                                      FetchContext context)
{
    // Taken before `app` and `provider` are moved away below. The token address is part of the
    // key, so callers share a refresh only if it goes to the same endpoint.
    const QString key = account(app.app, provider) + u'|' + QString::fromUtf8(provider.token.toEncoded());
    if (const auto found = m_running.constFind(key); found != m_running.cend()) {
        // The future is copied before waiting because its table entry is removed when the refresh
        // ends. A caller that joins gets the first caller's outcome; its own `seen`, `now` and
        // `context` go unused.
        QFuture<QString> shared = *found;
        co_return co_await shared;
    }
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    // Entered before the first suspension, so a caller arriving during the request finds it. The
    // table has no lock, so all calls must come from one thread.
    m_running.insert(key, promise->future());
    std::exception_ptr error;
    QString result;
    try {
        QCoro::Task<QString> refreshing =
            refresh(std::move(app), std::move(provider), std::move(seen), now, std::move(context));
        result = co_await std::move(refreshing);
    } catch (...) {
        // Held rather than passed on at once: the entry must go and the waiters must be answered
        // on failure too, or later callers would join a refresh that never ends.
        error = std::current_exception();
    }
    // Removed before the promise finishes, so a waiter that resumes and asks again starts a new
    // refresh instead of joining the finished one.
    m_running.remove(key);
    if (error)
        promise->setException(error);
    else
        promise->addResult(result);
    promise->finish();
    // The first caller gets the same error as those who joined.
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

void signOut(const Secrets& tokens, const QString& app, const Provider& provider)
{
    // Removes just the account of the provider's current client id; removeAll works by prefix and
    // covers the others.
    tokens.remove(account(app, provider));
}

void removeAll(const Secrets& tokens, const QString& app, const std::optional<QString>& provider,
               const std::optional<QString>& except)
{
    // Without a provider the prefix is "app/" and covers all its providers; with one it is
    // "app/key/", whatever the client id.
    removeWithPrefix(tokens, app + u'/' + (provider ? *provider + u'/' : QString()), except);
}

void forgetChanged(const Secrets& tokens, const std::optional<JSONValue>& old, const JSONValue& current,
                   const QString& app)
{
    for (const QString& key : changed(old, current))
        removeWithPrefix(tokens, app + u'/' + key + u'/', std::nullopt);
}

namespace {

// Goes through every array and object at any depth, collecting "auth" texts that start with
// "oauth:". So "oauth:mail" adds "mail", and repeated uses add it once.
void walk(const JSONValue& value, QSet<QString>& keys)
{
    if (const JSONArray* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements)
            walk(element, keys);
    } else if (const JSONObject* members = value.objectValue()) {
        static const QString prefix = QStringLiteral("oauth:");
        if (std::optional<QString> auth = members->value(QStringLiteral("auth")).stringValue();
            auth && auth->startsWith(prefix))
            keys.insert(auth->mid(prefix.size()));
        for (const JSONObject::Member& member : *members)
            walk(member.value, keys);
    }
}

} // namespace

QSet<QString> used(const JSONValue& document, const QString& platform)
{
    QSet<QString> keys;
    JSONObject rest = document.objectValue() ? *document.objectValue() : JSONObject();
    // Sources are taken out and walked on their own below, so that one meant for another platform
    // doesn't count as a use.
    const JSONValue sources = rest.value(QStringLiteral("sources"));
    rest.remove(QStringLiteral("sources"));
    // Left out so that nothing inside the "oauth" member itself counts as a use.
    rest.remove(QStringLiteral("oauth"));
    walk(JSONValue(rest), keys);
    const JSONObject declared = sources.objectValue() ? *sources.objectValue() : JSONObject();
    for (const JSONObject::Member& source : Platforms::only(declared, platform))
        walk(source.value, keys);
    return keys;
}

QStringList missing(const JSONValue& document, const JSONObject& settings, const Secrets& tokens,
                    const QString& platform)
{
    const QString app = document["app"].stringValue().value_or(QString());
    const QMap<QString, Provider> usable = providers(document, settings);
    const QSet<QString> inUse = used(document, platform);
    QStringList result;
    // Follows the order of names(document). A key that is used but isn't among those names is not
    // reported.
    for (const QString& key : names(document)) {
        if (!inUse.contains(key))
            continue;
        const auto provider = usable.constFind(key);
        // The first test also guards the dereference in the second. A stored item is enough: its
        // content and expiry aren't looked at, so an expired token isn't reported.
        if (provider == usable.cend() || !tokens.exists(account(app, *provider)))
            result.append(key);
    }
    return result;
}

} // namespace OAuth
} // namespace merrowby
