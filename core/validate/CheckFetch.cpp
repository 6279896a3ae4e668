// The fetch request of CommandChecker: its keys, and the host its URL sends to.

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckCommands_p.h"
#include "core/validate/CheckSignIns_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::didYouMean;
using CheckWords::joinPath;

namespace {

// Header names that carry credentials, and words that mark one (compared in lower case).
const QStringList& credentialHeaders()
{
    // These are matched against the whole lower-cased name, so a header called Cookie-Policy isn't
    // caught. "cookie" has to stand here because none of the words in credentialWords() occurs in
    // it.
    static const QStringList names = {QStringLiteral("authorization"), QStringLiteral("proxy-authorization"),
                                      QStringLiteral("cookie")};
    return names;
}

const QStringList& credentialWords()
{
    // These are matched anywhere in the lower-cased name: X-Api-Key is caught by "key", and
    // X-Auth-Token by both "token" and "auth". Entries must be in lower case, because the search
    // is case-sensitive and runs on the lowered name.
    static const QStringList words = {QStringLiteral("key"), QStringLiteral("token"), QStringLiteral("secret"),
                                      QStringLiteral("password"), QStringLiteral("auth")};
    return words;
}

bool carriesCredentials(const QString& header)
{
    // HTTP header names ignore case, so COOKIE and cookie have to give the same answer.
    const QString lower = Unicode::toLower(header);
    return credentialHeaders().contains(lower)
           || std::any_of(credentialWords().begin(), credentialWords().end(),
                          [&](const QString& word) { return lower.contains(word); });
}

// "$settings.<key>" alone, with no pipes.
std::optional<QString> settingsKey(const Binding& binding)
{
    // Gives "site" for $settings.site. A deeper path or a pipe gives nothing, because the result
    // could then differ from the setting's own value.
    if (binding.root != QStringLiteral("settings") || binding.path.size() != 1 || !binding.pipes.empty())
        return std::nullopt;
    return binding.path.front();
}

// The URL's text up to its first binding: all of a literal, the first piece of a template
// that starts with text, else nothing.
QString leadText(const Expression& url)
{
    // A literal comes back whole, path and query included. A template that opens with a binding,
    // such as {$settings.site}/health, gives an empty text, which checkFetchHost() takes to mean
    // that the scheme and host aren't written out.
    if (const QString* literal = url.literalText())
        return *literal;
    if (const std::vector<TemplatePart>* parts = url.templateParts()) {
        if (!parts->empty() && parts->front().isText())
            return *parts->front().text();
    }
    return QString();
}

bool isDigits(QStringView text)
{
    // The test for empty text matters because all_of is true on an empty range, and a bare ':'
    // after the host would then count as a port. The range covers ASCII digits; those of other
    // scripts, which QChar::isDigit() accepts, are refused.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Every text inside a value with its path, members in code-point order of their keys.
void eachText(const JSONValue& value, const CheckWords::MemberPath& path,
              const std::function<void(const QString&, const QString&)>& f)
{
    // Numbers, booleans and null match none of the branches and are passed over. Member names
    // aren't handed to f either; they just lengthen the path.
    if (const std::optional<QString> text = value.stringValue()) {
        f(*text, path);
    } else if (const JSONObject* members = value.objectValue()) {
        for (const JSONObject::Member* member : members->byCodePoints())
            eachText(member->value, MemberPath(path, member->key), f);
    } else if (const JSONArray* elements = value.arrayValue()) {
        // For {"items": ["a", {"id": "b"}]}, f gets "a" with the path of items[0], then "b" with
        // the path of items[1] joined with id.
        for (size_t i = 0; i < elements->size(); ++i)
            eachText((*elements)[i], path + u'[' + QString::number(i) + u']', f);
    }
}

} // namespace

// Finds the settings key that supplies the URL's scheme and host, or nothing when the URL begins
// in another way. checkFetch() uses the answer to choose between the permission for that setting
// and having checkFetchHost() read a written host.
std::optional<QString> CommandChecker::urlSetting(const Expression& url)
{
    if (const Binding* binding = url.bindingValue())
        return settingsKey(*binding);
    const std::vector<TemplatePart>* parts = url.templateParts();
    // A template that starts with text is left to checkFetchHost(), which reads the host from that
    // text.
    if (!parts || parts->empty() || !parts->front().binding())
        return std::nullopt;
    const std::optional<QString> key = settingsKey(*parts->front().binding());
    // A template made of the one binding means the same as the bare binding, so there is no
    // following text to judge.
    if (!key || parts->size() == 1)
        return key;
    // Only a path, query or fragment may follow the address the person typed.
    const QString* next = (*parts)[1].text();
    // {$settings.site}/health gives "site". {$settings.site}.test gives nothing, because the added
    // text would lengthen the host and send the request somewhere other than the address in the
    // setting. A second binding straight after the first gives nothing too, as its first character
    // can't be known here.
    if (next && !next->isEmpty() && QStringLiteral("/?#").contains(next->front()))
        return key;
    return std::nullopt;
}

// The host is judged last because its rules depend on what "auth" turned out to be. Once the URL
// has been read, an error in one key doesn't stop the others from being checked, so a single run
// can report several problems.
void CommandChecker::checkFetch(const JSONObject& members, const CheckWords::MemberPath& path,
                                const BindingContext& context)
{
    const MemberPath fetchPath(path, u"fetch");
    const JSONValue& urlValue = members.value(QStringLiteral("fetch"));
    const std::optional<QString> url = m_context.text(urlValue, fetchPath);
    if (!url)
        return;
    // Until the URL reads, nothing else of the request is looked at.
    const Expression* parsed = m_texts.checkTextOrBinding(urlValue, fetchPath, context);
    if (!parsed)
        return;

    if (const JSONValue* method = members.find(QStringLiteral("method")))
        m_context.oneOf(*method, Catalogue::httpMethods(), MemberPath(path, u"method"));
    if (const JSONValue* raw = members.find(QStringLiteral("raw")))
        m_context.boolean(*raw, MemberPath(path, u"raw"));

    if (const JSONValue* headers = members.find(QStringLiteral("headers"))) {
        const MemberPath headersPath(path, u"headers");
        if (const JSONObject* names = m_context.object(*headers, headersPath, QStringLiteral("an object"))) {
            for (const JSONObject::Member* header : names->byCodePoints()) {
                const QString& name = header->key;
                const MemberPath headerPath(headersPath, name);
                // The error doesn't skip the header. Its value is still read below, so both the
                // name and the value can be reported.
                if (carriesCredentials(name))
                    m_context.error(headerPath, QStringLiteral("secret_in_app"),
                                    QStringLiteral("Header '") + name
                                        + QStringLiteral("' carries credentials. Don't put them in the app: use "
                                                         "\"auth\": \"<connection name>\" (a Connection of kind "
                                                         "bearer, api_key, basic or headers) so the secret stays in "
                                                         "the keyring")); // the Linux counterpart
                const JSONValue& value = header->value;
                const std::optional<QString> text = m_context.text(value, headerPath);
                if (!text)
                    continue;
                // These are two separate looks at the same text, one at its bindings and one at
                // secrets written into it. The second doesn't depend on the result of the first.
                m_texts.checkTextOrBinding(value, headerPath, context);
                m_secrets.checkSecret(*text, headerPath);
            }
        }
    }

    if (const JSONValue* body = members.find(QStringLiteral("body"))) {
        const MemberPath bodyPath(path, u"body");
        // The body is walked twice, here for its bindings and then by eachText() for secrets.
        // eachText() passes along the path of each text, so an error lands on the member that
        // holds it and not on the body as a whole.
        m_texts.checkTextsDeep(*body, bodyPath, context);
        // A body is sent as it stands, so a key written into it leaves the app as surely as one
        // in a header.
        eachText(*body, bodyPath, [this](const QString& text, const QString& at) { m_secrets.checkSecret(text, at); });
    }

    // hasAuth says that "auth" holds text. signIn is filled only when that text starts with
    // "oauth:" and checkSignInUse() gives a value back. A sign-in that gives nothing back
    // therefore still counts as auth, and a URL from a url setting is then refused with
    // auth_typed_host instead of oauth_wrong_host.
    bool hasAuth = false;
    std::optional<QString> signIn;
    if (const JSONValue* auth = members.find(QStringLiteral("auth"))) {
        const MemberPath authPath(path, u"auth");
        if (const std::optional<QString> text = m_context.text(*auth, authPath)) {
            hasAuth = true;
            static const QString oauthPrefix = QStringLiteral("oauth:");
            // The prefix is cut off before the check, so "oauth:work" hands on "work". Text
            // starting with '$' is read as a reference to a setting, and whatever remains is taken
            // as a connection's name.
            if (text->startsWith(oauthPrefix))
                signIn = SignInChecker(m_context).checkSignInUse(text->mid(oauthPrefix.size()), authPath);
            else if (text->startsWith(u'$'))
                m_secrets.checkConnectionSetting(*text, authPath, QString());
            else
                m_secrets.checkConnectionName(*text, authPath);
        }
    }

    // The URL's full text is searched, so a key placed in the query is looked at too. This runs
    // before the split below so that URLs from a setting and URLs with a written host both get it.
    m_secrets.checkSecret(*url, fetchPath);

    if (const std::optional<QString> key = urlSetting(*parsed)) {
        // One of these four branches runs. The setting's type comes first, so a setting of another
        // type is reported without a word on sign-ins or auth. Only the last branch records a
        // permission, and it is tied to the key because the host isn't known until the person
        // types it.
        if (m_context.declared.settingTypes.value(*key) != QStringLiteral("url")) {
            m_context.error(fetchPath, QStringLiteral("dynamic_host"),
                            QStringLiteral("'$settings.") + *key
                                + QStringLiteral("' isn't a url setting. Only a url setting can give a fetch its "
                                                 "host: declare \"")
                                + *key
                                + QStringLiteral("\": { \"type\": \"url\", … } and the permission 'net:$settings.")
                                + *key + QStringLiteral("'"));
        } else if (signIn) {
            m_context.error(fetchPath, QStringLiteral("oauth_wrong_host"),
                            QStringLiteral("A fetch with a sign-in's token needs its host written out, one of the "
                                           "sign-in's hosts"));
        } else if (hasAuth) {
            m_context.error(MemberPath(path, u"auth"), QStringLiteral("auth_typed_host"),
                            QStringLiteral("A fetch with \"auth\" needs its host written out (and net:<host>), so the "
                                           "approval sheet shows where the key goes. A URL from a url setting can't "
                                           "carry a key yet"));
        } else {
            m_context.need(PermissionNeed::exact(Permission::netSetting(*key)), fetchPath);
        }
        // This return covers the error branches as well. The URL has no written host, so going on
        // to checkFetchHost() would add a second error about the same thing.
        return;
    }
    checkFetchHost(*url, *parsed, fetchPath, signIn);
}

// Takes the written start of the URL apart in order: scheme, end of the host part, barred
// characters, port, host name. A failed step returns, because the next one builds on its result.
// With "Api.test:8443/v1" after the scheme, end is 13, the last colon is at 8, the host is
// "Api.test" and the permission asked for names "api.test".
void CommandChecker::checkFetchHost(const QString& url, const Expression& parsed, const CheckWords::MemberPath& path,
                                    const std::optional<QString>& signIn)
{
    const QString lead = leadText(parsed);
    const QString lowerLead = Unicode::toLower(lead);
    const qsizetype schemeEnd = lowerLead.indexOf(QStringLiteral("://"));
    // Without "://" the scheme stays empty and fails the test below. That return also keeps a
    // negative schemeEnd from reaching the mid() call further down.
    const QString scheme = schemeEnd < 0 ? QString() : lowerLead.left(schemeEnd);
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) {
        if (lead.isEmpty())
            m_context.error(path, QStringLiteral("dynamic_host"),
                            QStringLiteral("Write the URL's scheme and host out in full (e.g. \"https://")
                                + exampleAPIHost()
                                + QStringLiteral("/{$settings.path}\"); only the path and query may use bindings. "
                                                 "For an address the person types, start the URL with a url setting "
                                                 "(\"$settings.site\" or \"{$settings.site}/health\") and declare "
                                                 "'net:$settings.site'"));
        else
            m_context.error(path, QStringLiteral("invalid_url"),
                            u'\'' + url + QStringLiteral("' must start with https:// or http://"));
        return;
    }

    // The case of the host as written stays for messages; the scheme is found in lower case,
    // which keeps the same length.
    const QString rest = lead.mid(schemeEnd + 3);
    // The host part ends at whichever of the three marks comes first: "api.test?next=/" ends at 8,
    // before the '?', and not at the slash. -1 means that none was found.
    qsizetype end = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'/' || rest[i] == u'?' || rest[i] == u'#') {
            end = i;
            break;
        }
    }
    // A literal may stop right after the host, and then all of rest is host and port. In a
    // template the same gap means that a binding would carry the host on: with
    // "api{$settings.x}/v1" after the scheme, the lead stops at "api".
    if (end < 0 && !parsed.literalText()) {
        m_context.error(path, QStringLiteral("dynamic_host"),
                        QStringLiteral("The host and port in '") + url
                            + QStringLiteral("' must be written out; bindings may fill the path and query only. Put "
                                             "a '/' after the host, e.g. \"https://")
                            + exampleAPIHost() + QStringLiteral("/{$settings.path}\""));
        return;
    }
    const QString hostAndPort = end < 0 ? rest : rest.left(end);
    // Only the part before the path is tested, so '@' may still appear in a path or query. A
    // backslash is refused because some URL parsers read it as '/', which would end the host at a
    // different place from the loop above.
    if (hostAndPort.contains(u'@') || hostAndPort.contains(u'\\')) {
        m_context.error(path, QStringLiteral("invalid_url"),
                        u'\'' + url
                            + QStringLiteral("' has '@' or '\\' before the path. URLs can't carry user names or "
                                             "passwords; use \"auth\" with a Connection"));
        return;
    }
    QString host = hostAndPort;
    // Without a colon the whole text is the host. The last colon marks the port, so an earlier one
    // stays in the host and is left for isHost() to judge.
    if (const qsizetype colon = hostAndPort.lastIndexOf(u':'); colon >= 0) {
        host = hostAndPort.left(colon);
        if (!isDigits(QStringView(hostAndPort).mid(colon + 1))) {
            m_context.error(path, QStringLiteral("invalid_url"),
                            QStringLiteral("The port in '") + url + QStringLiteral("' must be digits, e.g. https://")
                                + exampleHost() + QStringLiteral(":8443/"));
            return;
        }
    }
    if (!Permission::isHost(host)) {
        m_context.error(path, QStringLiteral("invalid_url"),
                        u'\'' + host + QStringLiteral("' is not a host name. Write a host like ") + exampleAPIHost()
                            + QStringLiteral(" (IP v6 literals aren't supported)"));
        return;
    }
    // Host names ignore case, so the permission is asked for in one spelling. The port is gone by
    // now: fetches to ports 8080 and 8443 of one host need the same permission.
    const QString lowerHost = Unicode::toLower(host);
    // Recorded before the sign-in's hosts are compared: the fetch goes there either way.
    m_context.need(PermissionNeed::exact(Permission::net(lowerHost)), path);

    if (!signIn)
        return;
    const QStringList hosts = m_context.declared.oauthHosts.value(*signIn);
    if (hosts.isEmpty())
        return;
    // At most one of these two errors is raised, with the scheme tested first. The host comparison
    // is exact, so an entry in the list matches only when it is in lower case. The message shows
    // the host as written but suggests the permission in lower case.
    if (!lowerLead.startsWith(QStringLiteral("https://")))
        m_context.error(path, QStringLiteral("oauth_needs_https"),
                        QStringLiteral("A fetch with \"auth\": \"oauth:") + *signIn
                            + QStringLiteral("\" must use https://"));
    else if (!hosts.contains(lowerHost))
        m_context.error(path, QStringLiteral("oauth_wrong_host"),
                        u'\'' + host + QStringLiteral("' isn't in the hosts of sign-in '") + *signIn
                            + QStringLiteral("', so its token can't be sent there. Add it to oauth.") + *signIn
                            + QStringLiteral(".hosts (and \"net:") + lowerHost + QStringLiteral("\" to permissions)"),
                        hosts);
}
} // namespace merrowby
