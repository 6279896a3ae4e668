/*
 * Checks the sign-in providers of an app document and every reference to them, in three stages
 * that share the context. declareSignIns first collects the required settings and each provider's
 * hosts without reporting anything. checkSignInUse then resolves references against those names
 * and records the ones in use. checkSignIns goes last, since it warns about providers with no
 * recorded use; it also notes the network permissions that the token address and the listed hosts
 * need. Client ids may point to a setting, so declared.settingTypes has to be filled before that
 * stage as well.
 */
#include "core/network/OAuth.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckSecrets_p.h"
#include "core/validate/CheckSignIns_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::joinPath;

namespace {

// The examples that messages about addresses show.
const QString exampleAuthorizeURL = QStringLiteral("https://auth.example.com/oauth/authorize");
const QString exampleAPIHost = QStringLiteral("api.example.com");

// The pattern covers the whole text, so a scheme, port, path or trailing line break makes it fail.
// Labels may have hyphens inside but not at either end. The separate test for a dot refuses single
// names: "localhost" fails, "api.example.com" passes.
bool isHostName(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\\z"));
    return text.contains(u'.') && pattern.match(text).hasMatch();
}

} // namespace

SignInChecker::SignInChecker(CheckContext& context) : m_context(context) {}

// Reads the raw document before it has been checked, so values of the wrong type are passed over
// in silence.
void SignInChecker::declareSignIns(const JSONObject& document)
{
    Declarations& declared = m_context.declared;
    if (const JSONObject* settings = document.value(QStringLiteral("settings")).objectValue()) {
        for (const JSONObject::Member& setting : *settings) {
            // Only a literal true counts; a missing or non-boolean "required" leaves the setting
            // optional.
            if (setting.value.isObject() && setting.value[QStringLiteral("required")].boolValue() == true)
                declared.requiredSettings.insert(setting.key);
        }
    }
    if (const JSONObject* oauth = document.value(QStringLiteral("oauth")).objectValue()) {
        for (const JSONObject::Member& provider : *oauth) {
            QStringList hosts;
            if (const JSONArray* list = provider.value[QStringLiteral("hosts")].arrayValue()) {
                for (const JSONValue& host : *list) {
                    if (const std::optional<QString> text = host.stringValue())
                        hosts.append(Unicode::toLower(*text));
                }
            }
            // The provider is stored even when its hosts are missing or malformed, so references
            // to its name still resolve and the mistake is reported once, at the provider.
            declared.oauthHosts.insert(provider.key, hosts);
        }
    }
}

// Returns the name only if it is declared; otherwise the finding is already reported and the
// caller gets nothing to go on with.
std::optional<QString> SignInChecker::checkSignInUse(const QString& name, const QString& path)
{
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"), QStringLiteral("show_ui cards can't use sign-ins"));
        return std::nullopt;
    }
    const QMap<QString, QStringList>& declared = m_context.declared.oauthHosts;
    if (declared.contains(name)) {
        // checkProvider reads this set for its unused warning, so uses must be recorded before
        // checkSignIns runs.
        m_context.usedOAuth.insert(name);
        return name;
    }
    const QStringList names = Unicode::sortedByCodePoints(declared.keys());
    QStringList allowed;
    // The allowed values carry the "oauth:" prefix that a fetch's auth is written with, while
    // didYouMean compares the bare names.
    for (const QString& signIn : names)
        allowed.append(QStringLiteral("oauth:") + signIn);
    m_context.error(path, QStringLiteral("unknown_sign_in"),
                    QStringLiteral("Sign-in '") + name + QStringLiteral("' isn't in \"oauth\".")
                        + didYouMean(name, names),
                    allowed);
    return std::nullopt;
}

void SignInChecker::checkSignIns(const JSONValue& oauth)
{
    const QString path = QStringLiteral("oauth");
    const JSONObject* providers = m_context.object(oauth, path, QStringLiteral("an object"));
    if (!providers)
        return;
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards can't sign in to anything"));
        return;
    }
    // Neither this finding nor the next one ends the check: an empty object simply has nothing to
    // loop over, and with too many providers each is still checked.
    if (providers->size() == 0)
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("'oauth' needs at least one provider, or leave it out"));
    if (providers->size() > OAuth::maxProviders)
        m_context.error(path, QStringLiteral("too_many"),
                        QStringLiteral("An app can sign in to at most %1 providers").arg(OAuth::maxProviders));
    for (const JSONObject::Member* member : providers->byCodePoints()) {
        const QString& name = member->key;
        const QString providerPath = joinPath(path, name);
        // A badly named provider is still checked under that name. The length is counted in
        // graphemes, and both failures share one message.
        if (Unicode::graphemeCount(name) > maxSignInNameLength || !CheckWords::isSlug(name))
            m_context.error(providerPath, QStringLiteral("invalid_name"),
                            QStringLiteral("Sign-in '") + name
                                + QStringLiteral("' must be kebab-case, e.g. \"linear\" or \"google-calendar\""));
        const JSONObject* provider = m_context.object(member->value, providerPath, QStringLiteral("an object"));
        if (!provider)
            continue;
        checkProvider(name, *provider, providerPath);
    }
}

// Each key present is checked by itself, so one bad value doesn't hide findings on the others.
// Missing keys are left to requireKeys.
void SignInChecker::checkProvider(const QString& name, const JSONObject& provider, const QString& path)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    const auto member = [&](const char* key) { return provider.find(QString::fromLatin1(key)); };

    // A client secret gets its own finding, never an unknown-key one too.
    JSONObject others = provider;
    // The removal works on a copy, so the document stays as it was, and remove() tells whether the
    // key was there.
    if (others.remove(QStringLiteral("client_secret")))
        m_context.error(
            at("client_secret"), QStringLiteral("secret_in_app"),
            QStringLiteral("Merrowby signs in with PKCE and never holds a client secret. Use a provider that "
                           "accepts a public client (PKCE without a secret), such as Linear or Google; "
                           "providers that need a secret for the token exchange (GitHub OAuth apps, "
                           "Notion, Slack) aren't supported yet"));
    m_context.unknownKeys(others, OAuth::providerKeys(), path, QStringLiteral("a sign-in provider"));
    m_context.requireKeys(provider, OAuth::requiredKeys(), path, QStringLiteral("sign-in '") + name + u'\'');

    if (const JSONValue* title = member("name")) {
        const std::optional<QString> text = m_context.text(*title, at("name"), maxProviderNameLength);
        // Text made only of spaces is refused like empty text. If text() returned nothing, this
        // test is skipped.
        if (text && Unicode::trimmed(*text).isEmpty())
            m_context.error(at("name"), QStringLiteral("invalid_value"),
                            QStringLiteral("'name' is what people read (\"Sign in with Linear\"): it can't be empty"));
    }
    if (const JSONValue* url = member("authorize"))
        checkURL(*url, QStringLiteral("authorize"), at("authorize"));
    if (const JSONValue* url = member("token"))
        checkURL(*url, QStringLiteral("token"), at("token"));
    if (const JSONValue* clientID = member("client_id"))
        checkClientID(*clientID, at("client_id"));
    if (const JSONValue* scope = member("scope"))
        m_context.text(*scope, at("scope"), maxURLLength);
    if (const JSONValue* redirect = member("redirect"))
        m_context.oneOf(*redirect, OAuth::redirects(), at("redirect"));
    if (const JSONValue* hosts = member("hosts"))
        checkHosts(*hosts, at("hosts"));
    if (const JSONValue* params = member("params"))
        checkParams(*params, at("params"));
    // Uses are matched by provider name. This is a warning and not an error, as an unused sign-in
    // still works.
    if (!m_context.usedOAuth.count(name))
        m_context.warning(path, QStringLiteral("unused_sign_in"),
                          QStringLiteral("Nothing uses sign-in '") + name + QStringLiteral("'. Add \"auth\": \"oauth:")
                              + name + QStringLiteral("\" to a fetch, or remove it: people would sign in for nothing"));
}

// The steps go from coarse to fine and each one returns on failure, so an address gets at most one
// finding here and only a fully accepted token address adds a permission need.
void SignInChecker::checkURL(const JSONValue& value, const QString& key, const QString& path)
{
    const std::optional<QString> text = m_context.text(value, path, maxURLLength);
    if (!text)
        return;
    // Tested before parsing, so that an address with a binding is told about the binding and not
    // about a malformed URL.
    if (text->contains(u'$') || text->contains(u'{')) {
        m_context.error(path, QStringLiteral("dynamic_host"),
                        u'\'' + key + QStringLiteral("' must be written out in full, with no bindings"));
        return;
    }
    const std::optional<QUrl> url = OAuth::httpsURL(*text);
    if (!url) {
        m_context.error(path, QStringLiteral("invalid_url"),
                        u'\'' + key + QStringLiteral("' must be an https:// URL with a host and no user name, e.g. \"")
                            + exampleAuthorizeURL + u'"');
        return;
    }
    // Names are compared fully decoded, so "%73cope=read" is caught just like "scope=read". The
    // first reserved name ends the check.
    for (const auto& item : QUrlQuery(*url).queryItems(QUrl::FullyDecoded)) {
        if (OAuth::reservedParams().contains(item.first)) {
            m_context.error(path, QStringLiteral("reserved_param"),
                            QStringLiteral("Merrowby sets '") + item.first
                                + QStringLiteral("' itself: take it out of the URL (scope goes in \"scope\")"));
            return;
        }
    }
    // The app itself talks to the token endpoint; the authorize page opens in the browser.
    if (key == QStringLiteral("token"))
        m_context.need(PermissionNeed::exact(Permission::net(url->host())), path);
}

// Accepts two forms, told apart by a leading "$": a reference to a required text setting, or the
// id written out.
void SignInChecker::checkClientID(const JSONValue& value, const QString& path)
{
    const std::optional<QString> text = m_context.text(value, path, maxClientIDLength);
    if (!text)
        return;
    const QString general =
        QStringLiteral("'client_id' is the provider's public client id written out, or \"$settings.<key>\" of a "
                       "text setting");
    const Declarations& declared = m_context.declared;
    if (text->startsWith(u'$')) {
        const QString prefix = QStringLiteral("$settings.");
        // "$settings.client_id" gives the key client_id. Text with another prefix, such as
        // "$state.id", gives an empty key and falls through to the general message, as does a key
        // with a dot in it.
        const QString key = text->startsWith(prefix) ? text->mid(prefix.size()) : QString();
        if (!key.isEmpty() && !key.contains(u'.') && declared.settingTypes.value(key) == QStringLiteral("text")) {
            // The reference itself is right here, so only the missing "required" is reported,
            // without the list of alternatives.
            if (!declared.requiredSettings.count(key))
                m_context.error(path, QStringLiteral("invalid_client_id"),
                                QStringLiteral("Setting '") + key
                                    + QStringLiteral("' holds the sign-in's client id, so it must be \"required\": "
                                                     "true (setup then asks for it before the card offers Sign in)"));
            return;
        }
        // The suggestions hold each text setting, required or not; choosing an optional one leads
        // to the finding above.
        QStringList textSettings;
        for (auto setting = declared.settingTypes.cbegin(); setting != declared.settingTypes.cend(); ++setting) {
            if (setting.value() == QStringLiteral("text"))
                textSettings.append(setting.key());
        }
        QStringList allowed;
        for (const QString& name : Unicode::sortedByCodePoints(textSettings))
            allowed.append(prefix + name);
        m_context.error(path, QStringLiteral("invalid_client_id"), general, allowed);
        return;
    }
    // A brace is refused because bindings have no place in an id that is written out; blank text
    // is refused too.
    if (Unicode::trimmed(*text).isEmpty() || text->contains(u'{')) {
        m_context.error(path, QStringLiteral("invalid_client_id"), general);
        return;
    }
    // A written-out id is stored in the app document, so it is also checked for looking like a
    // secret.
    SecretChecker(m_context).checkSecret(*text, path);
}

void SignInChecker::checkHosts(const JSONValue& value, const QString& path)
{
    const JSONArray* hosts = m_context.array(value, path, QStringLiteral("an array"));
    if (!hosts)
        return;
    if (hosts->empty() || hosts->size() > size_t(maxHosts)) {
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("'hosts' lists the 1–5 hosts its token is sent to, e.g. [\"") + exampleAPIHost
                            + QStringLiteral("\"]"));
        // An empty list has nothing more to check. A list that is too long goes on, so its entries
        // still get their own findings.
        if (hosts->empty())
            return;
    }
    for (size_t i = 0; i < hosts->size(); ++i) {
        const QString hostPath = path + QStringLiteral("[%1]").arg(i);
        const std::optional<QString> host = m_context.text((*hosts)[i], hostPath);
        if (!host)
            continue;
        // Only a well-formed host becomes a permission need, tied to the path of its own entry,
        // e.g. one ending in "[0]" for the first.
        if (isHostName(*host))
            m_context.need(PermissionNeed::exact(Permission::net(*host)), hostPath);
        else
            m_context.error(hostPath, QStringLiteral("invalid_url"),
                            u'\'' + *host + QStringLiteral("' is not a host name. Write a host like ") + exampleAPIHost
                                + QStringLiteral(" (no scheme or path)"));
    }
}

// Checks extra parameters one by one; a finding on one doesn't stop the rest.
void SignInChecker::checkParams(const JSONValue& value, const QString& path)
{
    const JSONObject* params = m_context.object(value, path, QStringLiteral("an object"));
    if (!params)
        return;
    for (const JSONObject::Member* member : params->byCodePoints()) {
        const QString& key = member->key;
        const QString paramPath = joinPath(path, key);
        if (OAuth::reservedParams().contains(key)) {
            m_context.error(paramPath, QStringLiteral("reserved_param"),
                            QStringLiteral("Merrowby sets '") + key + QStringLiteral("' itself"));
            // The value of a reserved parameter is not looked at, since the parameter has to go
            // anyway.
            continue;
        }
        const std::optional<QString> text = m_context.text(member->value, paramPath, maxClientIDLength);
        if (!text)
            continue;
        // Here a "$" is refused anywhere in the value, not just at the start, and the value still
        // goes on to the secret check.
        if (text->contains(u'$'))
            m_context.error(paramPath, QStringLiteral("invalid_value"),
                            QStringLiteral("'params' values are written out, with no bindings"));
        SecretChecker(m_context).checkSecret(*text, paramPath);
    }
}
} // namespace merrowby
