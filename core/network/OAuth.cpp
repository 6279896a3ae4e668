/*
 * Reads sign-in declarations straight from the raw JSON under "oauth", so even an incomplete entry
 * can be named, described and compared. `changed` compares two documents entry by entry, while
 * `words` builds the sentence shown to the user and takes the name from `displayName`. The key
 * lists and `httpsURL` hold the rules for what an entry may contain.
 */
#include "core/network/OAuth.h"

#include "core/json/JSONValue.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace OAuth {

const QStringList& providerKeys()
{
    static const QStringList keys{"name", "authorize", "token", "client_id", "scope", "hosts", "redirect", "params"};
    return keys;
}

const QStringList& requiredKeys()
{
    // A subset of `providerKeys`: "scope", "redirect" and "params" may be left out.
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
    // Strict mode makes malformed text invalid, where Qt's default mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

namespace {

JSONObject providersOf(const JSONValue& document)
{
    // A missing or non-object "oauth" reads as no providers, so against such an old document every
    // provider of the new one counts as added.
    const JSONObject* providers = document[QStringLiteral("oauth")].objectValue();
    return providers ? *providers : JSONObject();
}

// A declaration without its display name, which may change without a new sign-in.
JSONValue withoutName(JSONValue entry)
{
    if (const JSONObject* members = entry.objectValue()) {
        JSONObject rest = *members;
        rest.remove(QStringLiteral("name"));
        return JSONValue(std::move(rest));
    }
    // An entry that isn't an object has no name to drop and is compared whole.
    return entry;
}

} // namespace

QStringList changed(const JSONValue& old, const JSONValue& updated)
{
    const JSONObject before = providersOf(old);
    const JSONObject after = providersOf(updated);
    QStringList names = before.keys();
    // Adds just the keys that are new, so no name is reported twice. With a and b before, b and c
    // after, the names are a, b, c: a and c are found because one side lacks them, b only if its
    // entry differs beyond "name".
    for (const QString& name : after.keys()) {
        if (!before.contains(name))
            names.append(name);
    }
    QStringList found;
    for (const QString& name : Unicode::sortedByCodePoints(names)) {
        const JSONValue* a = before.find(name);
        const JSONValue* b = after.find(name);
        if (!a || !b || !(withoutName(*a) == withoutName(*b)))
            found.append(name);
    }
    return found;
}

std::optional<QString> words(const QString& provider, const JSONValue& document)
{
    const JSONObject* providers = document[QStringLiteral("oauth")].objectValue();
    const JSONValue* entry = providers ? providers->find(provider) : nullptr;
    if (!entry)
        return std::nullopt;
    // The question mark stays when "authorize" is missing, isn't a string, or doesn't parse to a
    // URL with a host.
    QString host = QStringLiteral("?");
    if (auto authorize = (*entry)[QStringLiteral("authorize")].stringValue()) {
        const QUrl url(*authorize, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            host = url.host();
    }
    QStringList hosts;
    if (const JSONArray* list = (*entry)[QStringLiteral("hosts")].arrayValue()) {
        for (const JSONValue& element : *list) {
            if (auto text = element.stringValue())
                hosts.append(*text);
        }
    }
    return QStringLiteral("Sign in with ") + displayName(provider, document) + QStringLiteral(" (") + host
           + QStringLiteral("). Your sign-in is sent only to ") + hosts.join(QStringLiteral(", "));
}

QString displayName(const QString& provider, const JSONValue& document)
{
    const JSONObject* providers = document[QStringLiteral("oauth")].objectValue();
    const JSONValue* entry = providers ? providers->find(provider) : nullptr;
    if (entry) {
        if (auto name = (*entry)[QStringLiteral("name")].stringValue())
            return *name;
    }
    // Reached when the entry is missing or its "name" isn't a string; an empty name is still
    // returned as it is.
    return provider;
}

} // namespace OAuth
} // namespace merrowby
