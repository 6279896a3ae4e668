// The checks of what leaves the computer or runs on it for an app: links, fetches, sign-in
// tokens, connection keys, bucket uploads, command-line programs and script files.

#include "core/catalogue/Catalogue.h"
#include "core/grants/Binaries.h"
#include "core/grants/Grants.h"
#include "core/platform/AppSettings.h"
#include "core/text/SpacesAndTabs.h"

#include <QCryptographicHash>
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace Grants {

namespace {

// Finds a name or password written into the address, as in user:pw@host. The link, fetch, sign-in
// and upload checks all refuse such an address.
bool hasCredentials(const QUrl& url)
{
    return !url.userName().isEmpty() || !url.password().isEmpty() || url.userInfo().contains(u'@');
}

std::optional<JSONValue> settingValue(const GrantSubject& app, const QString& key)
{
    const JSONValue* value = app.settings.find(key);
    return value ? std::optional<JSONValue>(*value) : std::nullopt;
}

// The key saved for a connection, when there is a non-empty one.
std::optional<QString> storedKey(const GrantSubject& app, const QString& name)
{
    // An app may come without a secret store, or with one that has no read function; both count as
    // having no key.
    if (!app.secrets || !app.secrets->read)
        return std::nullopt;
    std::optional<QString> key = app.secrets->read(name);
    if (!key || key->isEmpty())
        return std::nullopt;
    return key;
}

QString keyOrRefuse(const GrantSubject& app, const QString& name)
{
    if (std::optional<QString> key = storedKey(app, name))
        return *key;
    // Asked only after the read gave nothing, to choose the advice: a key that exists but didn't
    // come back points to the keyring, one that doesn't exist has yet to be added.
    const bool stored = app.secrets && app.secrets->exists && app.secrets->exists(name);
    // The keyring is this system's store of keys, where the sentence was written for another.
    throw deny(app, QStringLiteral("connection:") + name,
               stored
                   ? QStringLiteral("The keyring didn't let Merrowby read the key for '") + name
                         + QStringLiteral("' (it was saved by an older Merrowby build, or the keyring prompt was "
                                          "declined). Open the app's ⋯ › Settings…, choose Add New… with the name '")
                         + name + QStringLiteral("' and paste the key again")
                   : QStringLiteral("Connection '") + name
                         + QStringLiteral("' has no key on this computer yet: open the app's ⋯ › Settings… and add it "
                                          "there"));
}

// A refusal quotes an address as it was given, all but the password written into it.
QString quoted(const QString& text)
{
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return text;
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    // Stops at the end of the authority, so an @ or a colon in the path, query or fragment isn't
    // taken for part of a password.
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    // The last @ counts, because a password may itself contain one. The search runs backwards from
    // the end of the authority and can land before its start, which the next line rules out.
    const qsizetype at = text.lastIndexOf(u'@', end - 1);
    const qsizetype colon = at > start ? text.indexOf(u':', start) : -1;
    // In "user@host:80" the colon follows the @ and is the port's; in "user:@host" the password is
    // empty. Neither has anything to hide.
    if (colon < 0 || colon + 1 >= at)
        return text;
    // Always four bullets, so the refusal doesn't give away the password's length.
    return text.left(colon + 1) + QString(4, QChar(0x2022)) + text.mid(at);
}

QString pickFirst(const GrantSubject& app)
{
    return QStringLiteral("Pick a connection for '") + app.app + QStringLiteral("' in its ⋯ › Settings… first");
}

// The bytes of a regular file of at most 1 MiB, never through a final symbolic link.
std::optional<QByteArray> readScript(const QString& path)
{
    constexpr qint64 limit = 1048576;
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, and O_NONBLOCK
    // keeps it from hanging on a named pipe that has no writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    struct stat st {};
    std::optional<QByteArray> bytes;
    // Type and size are asked of the open descriptor and not of the path, so the file examined is
    // the one that is read. QFile is told not to close the descriptor, because the close below
    // does so on both outcomes.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit
        && file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        // Asks for one byte more than allowed: a file that grew after its size was taken returns
        // 1048577 bytes and is refused instead of being silently cut.
        QByteArray read = file.read(limit + 1);
        if (file.error() == QFileDevice::NoError && read.size() <= limit)
            bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

} // namespace

// Must stay in lower case, since checkOpen lowers a link's scheme and then looks for an exact
// match.
const QStringList& openSchemes()
{
    static const QStringList schemes{"https", "http", "mailto"};
    return schemes;
}

// Returns the parsed, trimmed address, so what is opened is what was checked. The refusal quotes
// the text as it was given.
QUrl checkOpen(const GrantSubject& app, const QString& text)
{
    check(app, Permission(Permission::Kind::OpenURL));
    const QUrl url(Unicode::trimmedOfSpacesAndTabs(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    bool fine = url.isValid() && openSchemes().contains(scheme) && !hasCredentials(url);
    // A mailto link has no host, so only the web schemes must name one.
    if (fine && scheme != QLatin1String("mailto"))
        fine = !url.host().isEmpty();
    if (!fine)
        throw deny(app, QStringLiteral("open:url"),
                   QStringLiteral("'") + quoted(text)
                       + QStringLiteral("' isn't a web or mail link (https://, http:// or mailto:), so it can't be "
                                        "opened"));
    return url;
}

// An address can pass in two ways: its host is a permission of its own, or its origin equals that
// of a declared url setting. The settings are resolved first because the wording of the first
// refusal depends on them as well.
QUrl checkFetch(const GrantSubject& app, const QString& text)
{
    // The origin each declared url setting lets fetches reach, in declared order.
    std::vector<std::pair<const Permission*, std::optional<QString>>> settingOrigins;
    // Turns false as soon as one declared url setting yields no origin, for instance because it
    // has no value yet.
    bool ready = true;
    for (const Permission& declared : app.declared) {
        if (declared.kind != Permission::Kind::NetSetting)
            continue;
        settingOrigins.emplace_back(&declared, AppSettings::fetchOrigin(settingValue(app, declared.value)));
        ready = ready && settingOrigins.back().second;
    }
    // An app that builds addresses from an unset setting may end up with just "/items". While a
    // setting is missing, a text without "://" therefore gets the advice about settings; once all
    // are filled in, the same text fails the URL test below.
    if (Unicode::trimmedOfSpacesAndTabs(text).isEmpty() || (!ready && !text.contains(QLatin1String("://"))))
        throw deny(app, QStringLiteral("net:?"),
                   QStringLiteral("The address to fetch is empty. If '") + app.app
                       + QStringLiteral("' asks for one in its settings, enter it there"));

    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // A backslash is refused because some URL parsers read it as a slash and would see a different
    // host than the one checked here.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || host.isEmpty()
        || hasCredentials(url) || text.contains(u'\\'))
        throw deny(app, QStringLiteral("net:?"),
                   QStringLiteral("'") + quoted(text) + QStringLiteral("' isn't an http(s) URL with a plain host"));

    const Permission byHost = Permission::net(host);
    const auto holds = [](const std::vector<Permission>& list, const Permission& permission) {
        return std::find(list.begin(), list.end(), permission) != list.end();
    };
    // Needs the host both declared and granted. One that is declared but not granted goes on,
    // since a setting may still cover it.
    if (holds(app.declared, byHost) && holds(app.granted, byHost))
        return url;

    // Compares whole origins and not just hosts. The first matching setting in declared order
    // decides, and it is that setting's permission which is checked, not one for the host.
    if (const std::optional<QString> origin = AppSettings::origin(url)) {
        for (const auto& [declared, settingOrigin] : settingOrigins) {
            // A setting without an origin holds no value here and so can't equal the address's
            // origin.
            if (settingOrigin == origin) {
                check(app, *declared);
                return url;
            }
        }
    }
    // No setting covers the address, so the answer rests on the host permission.
    check(app, byHost);
    return url;
}

// Hands out the provider's details only for an address its tokens may go to. The provider must be
// set up for this app, and the address must be https without credentials.
SignInProvider checkOAuth(const GrantSubject& app, const QString& provider, const QUrl& url)
{
    const auto found = app.oauth.constFind(provider);
    if (found == app.oauth.constEnd())
        throw deny(app, QStringLiteral("oauth:") + provider,
                   QStringLiteral("'") + app.app + QStringLiteral("' has no sign-in '") + provider
                       + QStringLiteral("' set up (its \"oauth\" block, or the setting its client_id comes from)"));
    const QString host = url.host().toLower();
    // The host must equal an entry of the list exactly: subdomains don't match, and the entries
    // have to be in lower case because the host was lowered.
    if (url.scheme().toLower() == QLatin1String("https") && !hasCredentials(url) && !host.isEmpty()
        && found->hosts.contains(host))
        return *found;
    throw deny(app, QStringLiteral("oauth:") + provider,
               found->name + QStringLiteral(" sign-ins are sent only to ") + found->hosts.join(QStringLiteral(", "))
                   + QStringLiteral(" over https, not ") + (host.isEmpty() ? QStringLiteral("this URL") : host));
}

// For a connection the app names itself, so it must be among those allowed to the app before the
// key is read.
QString checkConnection(const GrantSubject& app, const QString& name)
{
    if (!app.connections.contains(name))
        throw deny(app, QStringLiteral("connection:") + name,
                   QStringLiteral("You haven't allowed '") + app.app + QStringLiteral("' to use your connection '")
                       + name + u'\'');
    return keyOrRefuse(app, name);
}

// For a connection picked in the app's settings. It asks only for a well-formed name and doesn't
// consult the app's allowed connections, which is why checkAuth must be told which case it has.
QString checkPickedConnection(const GrantSubject& app, const QString& name)
{
    if (!Connections::isName(name))
        throw deny(app, QStringLiteral("connection"), pickFirst(app));
    return keyOrRefuse(app, name);
}

// Every refusal throws, so the key read midway leaves this function only when the host, the
// transport and the credentials have passed too.
Auth checkAuth(const GrantSubject& app, const QString& name, const QUrl& url, bool picked)
{
    const QString permission = QStringLiteral("connection:") + name;
    // Comes first because the host limit below is read from these same details; if they were
    // changed elsewhere, the limit proves nothing.
    if (!app.connectionInfoTrusted)
        throw deny(app, permission,
                   QStringLiteral("Your connections were changed outside Merrowby, so '") + name
                       + QStringLiteral("' isn't sent anywhere. Open Settings › Connections and press Review…"));
    if (picked && !Connections::isName(name))
        throw deny(app, QStringLiteral("connection"), pickFirst(app));
    const JSONValue* info = app.connectionInfo.find(name);
    if (!info)
        throw deny(app, permission,
                   QStringLiteral("Connection '") + name
                       + QStringLiteral("' has no saved details, so its key isn't sent anywhere. Add it again in "
                                        "Settings › Connections"));
    Auth auth;
    // Choosing the wrong branch would either refuse a picked connection or skip the test that the
    // app was allowed to use this one.
    auth.secret = picked ? checkPickedConnection(app, name) : checkConnection(app, name);

    const QString host = url.host().toLower();
    // An absent, empty or non-text host means the connection isn't tied to one. Otherwise the
    // match is exact apart from case, so a subdomain of the named host is refused.
    if (const std::optional<QString> only = (*info)[QStringLiteral("host")].stringValue();
        only && !only->toLower().isEmpty() && host != only->toLower())
        throw deny(app, permission,
                   QStringLiteral("Connection '") + name + QStringLiteral("' is for ") + *only
                       + QStringLiteral(", not ") + (url.host().isEmpty() ? QStringLiteral("this host") : url.host())
                       + QStringLiteral(", so its key isn't sent there"));
    // The refusal shows the address without user info, path, query and fragment, as those parts
    // may hold secrets themselves.
    if (!AppSettings::carriesKeys(url))
        throw deny(
            app, permission,
            QStringLiteral("Connection '") + name
                + QStringLiteral("' is sent only over https (or plain http to a local host), so its key isn't "
                                 "sent to ")
                + url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment));

    // Shapes the secret into the headers and query entries that the connection's details call for.
    // A value that doesn't fit its kind gives none.
    const std::optional<Connections::Credentials> made = Connections::credentials(info, auth.secret);
    if (!made)
        throw deny(app, permission,
                   QStringLiteral("Connection '") + name
                       + QStringLiteral("' is of kind headers, but its value isn't a JSON object of headers. Save it "
                                        "again in Settings › Connections"));
    auth.headers = made->headers;
    auth.query = made->query;
    return auth;
}

// The write permission for the setting comes first, then the address, and the stored key is read
// only when both are in order.
SigV4::Credentials checkUpload(const GrantSubject& app, const QString& setting, const S3Target& target, const QUrl& url)
{
    check(app, Permission::filesWrite(setting));
    const QString permission = QStringLiteral("files.write:") + setting;
    const QString urlHost = url.host().toLower();
    const QString endpointHost = target.endpoint.host().toLower();
    // With bucket "pics" and endpoint host "store", the accepted hosts are "store" and
    // "pics.store". The endpoint must have a host, or an address without one would equal it.
    const bool fine = url.scheme() == QLatin1String("https") && !hasCredentials(url) && !endpointHost.isEmpty()
                      && (urlHost == endpointHost || urlHost == target.bucket.toLower() + u'.' + endpointHost);
    if (!fine)
        throw deny(app, permission,
                   QStringLiteral("The upload URL ") + urlHost + QStringLiteral(" isn't the connection's endpoint ")
                       + endpointHost);
    // A missing key and one that can't be turned into credentials end in the same refusal.
    if (const std::optional<QString> secret = storedKey(app, target.connection))
        if (std::optional<SigV4::Credentials> credentials = S3::credentials(*secret, target.region))
            return *credentials;
    throw deny(app, permission,
               QStringLiteral("The bucket connection '") + target.connection
                   + QStringLiteral("' has no keys on this computer: add them in the app's ⋯ › Settings…"));
}

// Returns the path recorded at approval and doesn't search for the program by name, so another
// program of that name found elsewhere isn't run in its place.
QUrl checkCLI(const GrantSubject& app, const QString& binary, const std::vector<std::optional<QString>>& args)
{
    // The arguments are part of what is checked, so approval of a program doesn't by itself cover
    // every way of calling it.
    check(app, PermissionNeed::cli(binary, args));
    const auto pinned = app.binaries.constFind(binary);
    if (pinned == app.binaries.constEnd())
        throw deny(app, QStringLiteral("cli:") + binary,
                   QStringLiteral("'") + binary + QStringLiteral("' wasn't installed when you approved '") + app.app
                       + QStringLiteral("'. Install it, then add the app again so its path can be checked"));
    const QByteArray path = QFile::encodeName(pinned->path);
    // The file must still be executable for this process and have the owner recorded at approval.
    // Its content isn't compared.
    if (::access(path.constData(), X_OK) == 0 && Binaries::owner(pinned->path) == pinned->owner)
        return QUrl::fromLocalFile(pinned->path);
    throw deny(app, QStringLiteral("cli:") + binary,
               QStringLiteral("'") + binary + QStringLiteral("' at ") + pinned->path
                   + QStringLiteral(" has moved or changed owner since you approved '") + app.app
                   + QStringLiteral("'. Add the app again to approve the new one"));
}

// Returns quietly when the script's bytes hash to the approved value. The link, size and file type
// rules of readScript apply first.
void checkScriptFile(const GrantSubject& app, const QString& name, const QString& file)
{
    const QString permission = QStringLiteral("script:") + name;
    const std::optional<QByteArray> bytes = readScript(file);
    // A symbolic link, a file over 1 MiB and a read error also end here, with the same wording as
    // a missing file.
    if (!bytes)
        throw deny(app, permission,
                   QStringLiteral("Script '") + name + QStringLiteral("' is missing from the app's scripts/ folder"));
    // Approved hashes are filed under the path inside the app, so "run.sh" is looked up as
    // "scripts/run.sh".
    const auto approved = app.files.constFind(QStringLiteral("scripts/") + name);
    // The comparison is of text, so the approved hash must be in lower-case hexadecimal as well.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
    // A script with no approved hash at all is treated like a changed one.
    if (approved != app.files.constEnd() && *approved == hash)
        return;
    GrantDenied changed =
        deny(app, permission,
             QStringLiteral("Script changed since you approved it: '") + name
                 + QStringLiteral("' isn't the version you approved. Open the app's card and press Review…"));
    // Set apart from other refusals, so a caller can tell a changed script by its code without
    // reading the sentence.
    changed.code = ErrorCode::ScriptChanged;
    throw changed;
}

} // namespace Grants
} // namespace merrowby
