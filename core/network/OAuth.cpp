#include "core/network/OAuth.h"

#include <QSet>

#include <algorithm>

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

const QStringList& redirects()
{
    static const QStringList values{"relay", "app"};
    return values;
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

QString Provider::redirectURI() const
{
    return redirect == QStringLiteral("app") ? QString(appRedirect) : QString(relayRedirect);
}

QString Provider::signInHost() const
{
    return authorize.host();
}

namespace {

const JSONObject* oauthBlock(const JSONValue& document)
{
    const JSONValue* block = document.member(QStringLiteral("oauth"));
    return block ? block->objectValue() : nullptr;
}

std::optional<QUrl> endpoint(const JSONValue& entry, const char* key)
{
    const std::optional<QString> text = entry[key].stringValue();
    return text ? httpsURL(*text) : std::nullopt;
}

std::optional<Provider> provider(const QString& key, const JSONValue& entry, const JSONObject& settings)
{
    const std::optional<QUrl> authorize = endpoint(entry, "authorize");
    const std::optional<QUrl> token = endpoint(entry, "token");
    const std::optional<QString> client = entry["client_id"].stringValue();
    if (!authorize || !token || !client)
        return std::nullopt;
    Provider p;
    p.key = key;
    p.authorize = *authorize;
    p.token = *token;
    static const QString settingPrefix = QStringLiteral("$settings.");
    if (client->startsWith(settingPrefix))
        p.clientID = settings.value(client->mid(settingPrefix.size())).stringValue().value_or(QString()).trimmed();
    else
        p.clientID = *client;
    if (const JSONArray* hosts = entry["hosts"].arrayValue())
        for (const JSONValue& host : *hosts)
            if (std::optional<QString> text = host.stringValue())
                p.hosts.append(text->toLower());
    if (p.clientID.isEmpty() || p.hosts.isEmpty())
        return std::nullopt;
    if (std::optional<QString> scope = entry["scope"].stringValue(); scope && !scope->isEmpty())
        p.scope = *scope;
    if (const JSONObject* params = entry["params"].objectValue())
        for (const JSONObject::Member& member : *params)
            if (std::optional<QString> value = member.value.stringValue();
                value && !reservedParams().contains(member.key))
                p.params.insert(member.key, *value);
    p.name = entry["name"].stringValue().value_or(key);
    p.redirect =
        entry["redirect"].stringValue() == QStringLiteral("app") ? QStringLiteral("app") : QStringLiteral("relay");
    return p;
}

QString sentence(const QString& name, const QString& host, const QStringList& hosts)
{
    return QStringLiteral("Sign in with ") + name + QStringLiteral(" (") + host
           + QStringLiteral("). Your sign-in is sent only to ") + hosts.join(QStringLiteral(", "));
}

} // namespace

QMap<QString, Provider> providers(const JSONValue& document, const JSONObject& settings)
{
    QMap<QString, Provider> result;
    if (const JSONObject* block = oauthBlock(document))
        for (const JSONObject::Member& member : *block)
            if (std::optional<Provider> p = provider(member.key, member.value, settings))
                result.insert(member.key, std::move(*p));
    return result;
}

QStringList names(const JSONValue& document)
{
    const JSONObject* block = oauthBlock(document);
    if (!block)
        return {};
    QStringList keys = block->keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString displayName(const QString& key, const JSONValue& document)
{
    const JSONObject* block = oauthBlock(document);
    if (!block)
        return key;
    return block->value(key)["name"].stringValue().value_or(key);
}

QString words(const Provider& provider)
{
    return sentence(provider.name, provider.signInHost(), provider.hosts);
}

std::optional<QString> words(const QString& key, const JSONValue& document)
{
    const JSONObject* block = oauthBlock(document);
    if (!block || !block->contains(key))
        return std::nullopt;
    const JSONValue entry = block->value(key);
    QString host = QStringLiteral("?");
    if (std::optional<QString> text = entry["authorize"].stringValue()) {
        const QUrl url(*text, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            host = url.host();
    }
    QStringList hosts;
    if (const JSONArray* list = entry["hosts"].arrayValue())
        for (const JSONValue& item : *list)
            if (std::optional<QString> text = item.stringValue())
                hosts.append(*text);
    return sentence(entry["name"].stringValue().value_or(key), host, hosts);
}

QStringList words(const JSONValue& document)
{
    QStringList result;
    for (const QString& key : names(document))
        if (std::optional<QString> sentence = words(key, document))
            result.append(*sentence);
    return result;
}

QStringList changed(const std::optional<JSONValue>& old, const JSONValue& current)
{
    const JSONObject empty;
    const JSONObject* before = old ? oauthBlock(*old) : nullptr;
    const JSONObject* after = oauthBlock(current);
    if (!before)
        before = &empty;
    if (!after)
        after = &empty;
    QStringList keys = before->keys() + after->keys();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    auto withoutName = [](JSONValue entry) {
        if (const JSONObject* members = entry.objectValue()) {
            JSONObject copy = *members;
            copy.remove(QStringLiteral("name"));
            return JSONValue(std::move(copy));
        }
        return entry;
    };
    QStringList result;
    for (const QString& key : keys) {
        const JSONValue* a = before->find(key);
        const JSONValue* b = after->find(key);
        // Texts compare exactly here: a client id in another normal form is another client id.
        if (!a || !b || withoutName(*a).encoded() != withoutName(*b).encoded())
            result.append(key);
    }
    return result;
}

JSONValue Token::json() const
{
    JSONObject members{{QStringLiteral("access_token"), accessToken}, {QStringLiteral("client_id"), clientID}};
    if (refreshToken)
        members.insert(QStringLiteral("refresh_token"), *refreshToken);
    if (expiresAt)
        members.insert(QStringLiteral("expires_at"), *expiresAt);
    if (tokenType)
        members.insert(QStringLiteral("token_type"), *tokenType);
    return JSONValue(std::move(members));
}

std::optional<Token> Token::decode(const JSONValue& value)
{
    const std::optional<QString> access = value["access_token"].stringValue();
    const std::optional<QString> client = value["client_id"].stringValue();
    if (!access || !client)
        return std::nullopt;
    return Token{*access, value["refresh_token"].stringValue(), value["expires_at"].numberValue(), *client,
                 value["token_type"].stringValue()};
}

bool Token::expiresSoon(double now) const
{
    return expiresAt && *expiresAt - now <= 60;
}

bool Token::expired(double now) const
{
    return expiresAt && now >= *expiresAt;
}

} // namespace OAuth
} // namespace merrowby
