/*
 * Builds the rules for a sandboxed run and answers questions about single paths under them.
 * SandboxSetup::policy passes the permissions that are both declared and granted to
 * SandboxPolicy::make, which fills the path lists and decides on the network. The checks compare
 * paths as text, folder prefix against path, so make resolves links in its lists through real(),
 * and a path to be checked should be resolved the same way. Reading is open except in the denied
 * places, while writing is closed except in the writable and scratch folders.
 */
#include "core/process/Sandbox.h"
#include "core/store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <pwd.h>

#include <climits>
#include <cstdlib>

namespace merrowby {

namespace {

const QStringList& deniedEntries()
{
    // Relative to the home folder: denied() puts the home and a slash in front of each entry.
    static const QStringList entries{
        ".ssh", ".aws", ".gnupg", ".config/gh", ".config/gcloud", ".config/op", ".azure", ".kube", ".docker", ".netrc",
        ".git-credentials", ".npmrc", ".pypirc", ".vault-token", ".cargo/credentials.toml", ".password-store",
        ".claude/.credentials.json", ".zsh_history", ".bash_history", "Library/Keychains", "Library/Cookies",
        "Library/Mail", "Library/Messages", "Library/Safari", "Library/Containers", "Library/Group Containers",
        "Library/Application Support/1Password", "Library/Application Support/Google/Chrome",
        "Library/Application Support/Firefox", "Library/Application Support/BraveSoftware",
        "Library/Application Support/Arc", "Library/Application Support/Microsoft Edge",
        "Library/Application Support/com.apple.TCC", "Library/Application Support/Merrowby",
        "Library/Containers/com.merrowby.run", "Library/Containers/com.merrowby.run-net",
        // The same kinds of places on Linux: this program's store and settings, the keyrings,
        // browser and mail profiles (cookies, saved passwords), the certificate and key
        // database, and the display's authority cookies.
        ".local/share/Merrowby", ".config/Merrowby", ".local/share/keyrings", ".local/share/kwalletd", ".mozilla",
        ".thunderbird", ".config/google-chrome", ".config/chromium", ".config/BraveSoftware", ".config/microsoft-edge",
        ".config/vivaldi", ".config/opera", ".pki", ".Xauthority", ".ICEauthority"};
    return entries;
}

const QStringList& startupEntries()
{
    // Also relative to the home folder. These stay readable; deniesWrite() refuses writes to them
    // even inside a writable folder.
    static const QStringList entries{
        "Library/LaunchAgents", "Library/Scripts", "Library/Services", "Library/Preferences/com.merrowby.mac.plist",
        ".bashrc", ".bash_profile", ".bash_login", ".profile", ".zshrc", ".zprofile", ".zshenv", ".zlogin",
        ".config/fish", ".gitconfig", ".config/git", ".local/bin",
        // What a Linux session starts or reads at login: autostart entries, systemd user units,
        // session environment, the handlers of file types and links, X session scripts.
        ".config/autostart", ".config/systemd/user", ".local/share/systemd/user", ".config/environment.d",
        ".config/mimeapps.list", ".local/share/applications", ".xprofile", ".xsessionrc", ".xinitrc",
        ".pam_environment", ".bash_logout"};
    return entries;
}

// The home folder of the named user, or this process's own for an empty name. An unknown user
// gives an empty string, which expandHome() takes as a sign to leave the path as it was.
QString homeOf(const QString& user)
{
    if (user.isEmpty())
        return QDir::homePath();
    const QByteArray name = user.toLocal8Bit();
    if (const passwd* entry = ::getpwnam(name.constData()))
        return QFile::decodeName(entry->pw_dir);
    return QString();
}

// Expands the tilde and tidies "." and ".." by text alone; links are followed later, by realpath
// in real().
QString standardised(const QString& path)
{
    const QString expanded = Sandbox::expandHome(path);
    return expanded.isEmpty() ? expanded : QDir::cleanPath(expanded);
}

QStringList resolvedAll(const QStringList& paths)
{
    QStringList resolved;
    resolved.reserve(paths.size());
    for (const QString& path : paths)
        resolved << SandboxPolicy::real(path);
    return resolved;
}

} // namespace

namespace SandboxBackends {

QString rawValue(SandboxBackend backend)
{
    switch (backend) {
    case SandboxBackend::Seatbelt:
        return QStringLiteral("seatbelt");
    case SandboxBackend::Helper:
        return QStringLiteral("helper");
    case SandboxBackend::Bubblewrap:
        return QStringLiteral("bubblewrap");
    case SandboxBackend::Unavailable:
        break;
    }
    // Reached by Unavailable and by a value outside the switch, so a backend added without its own
    // case would read as unavailable.
    return QStringLiteral("unavailable");
}

// Tries each backend's rawValue(), so the texts are kept in one place. A new backend has to join
// this list too, or its text won't be recognised. The match is exact, including case.
std::optional<SandboxBackend> fromRawValue(const QString& text)
{
    for (SandboxBackend backend :
         {SandboxBackend::Seatbelt, SandboxBackend::Helper, SandboxBackend::Bubblewrap, SandboxBackend::Unavailable})
        if (rawValue(backend) == text)
            return backend;
    return std::nullopt;
}

} // namespace SandboxBackends

QStringList SandboxPolicy::denied(const QString& home)
{
    QStringList paths;
    for (const QString& entry : deniedEntries())
        paths << home + QLatin1Char('/') + entry;
    // The store where this program really keeps it, when $XDG_DATA_HOME moves it.
    const QString store = StoreFiles::defaultRoot();
    // Compared as text before anything is resolved, so a store that is already listed isn't added
    // twice.
    if (!paths.contains(store))
        paths << store;
    return paths;
}

// The folders a sign-in opens for reading. Each is also among deniedEntries(), so it stays closed
// without the sign-in. Another name opens no folder, though make() still counts it as a sign-in
// when it decides on the network.
QStringList SandboxPolicy::signInFolders(const QString& name, const QString& home)
{
    if (name == QLatin1String("gh"))
        return {home + QStringLiteral("/.config/gh"), home + QStringLiteral("/Library/Keychains")};
    if (name == QLatin1String("git-ssh"))
        return {home + QStringLiteral("/.ssh"), home + QStringLiteral("/Library/Keychains")};
    return {};
}

// Resolves links even for a path that doesn't exist yet: when realpath fails, the parent is
// resolved by recursion and the last part is put back. If /home/a/link leads to /data and holds no
// "new", then /home/a/link/new/x fails, /home/a/link/new fails, /home/a/link gives /data, and the
// result is /data/new/x.
QString SandboxPolicy::real(const QString& path)
{
    const QString s = standardised(path);
    if (s.isEmpty())
        return s;
    const QByteArray encoded = QFile::encodeName(s);
    char buffer[PATH_MAX];
    if (::realpath(encoded.constData(), buffer))
        return QFile::decodeName(buffer);
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return s;
    const QString parent = slash == 0 ? QStringLiteral("/") : s.left(slash);
    // Ends the recursion at the root, whose parent is itself.
    if (parent == s || parent.isEmpty())
        return s;
    const QString resolved = real(parent);
    // The root already ends in a slash, so a missing /x comes back as /x and not //x.
    return (resolved.endsWith(QLatin1Char('/')) ? resolved : resolved + QLatin1Char('/')) + s.mid(slash + 1);
}

bool SandboxPolicy::isInside(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    // The added slash keeps siblings apart: /home/ab starts with /home/a but not with /home/a/.
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool SandboxPolicy::isInsideAny(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders)
        if (isInside(path, folder))
            return true;
    return false;
}

// Picks the paths that lie inside a denied folder and so need an explicit opening. A folder that
// merely contains a denied one isn't picked: with /home/a/.ssh denied, /home/a/.ssh/known is an
// exception, but /home/a is not, so making the home writable doesn't open .ssh.
QStringList SandboxPolicy::exceptions(const QStringList& paths) const
{
    QStringList inside;
    for (const QString& path : paths)
        if (isInsideAny(path, readDenied))
            inside << path;
    return inside;
}

bool SandboxPolicy::deniesRead(const QString& path) const
{
    if (!isInsideAny(path, readDenied))
        return false;
    // A writable path inside a denied folder is readable as well.
    return !isInsideAny(path, exceptions(readAllowed + writeAllowed));
}

// The order of the tests decides. Startup paths come before the exceptions and writable folders,
// so neither can open them; denied places come next and yield only to writable paths within them,
// not to readable ones.
bool SandboxPolicy::deniesWrite(const QString& path) const
{
    if (path.startsWith(QLatin1String("/dev/")))
        return false;
    if (isInsideAny(path, startup))
        return true;
    if (isInsideAny(path, readDenied))
        return !isInsideAny(path, exceptions(writeAllowed));
    return !isInsideAny(path, writeAllowed) && !isInsideAny(path, scratch);
}

SandboxPolicy SandboxPolicy::make(const std::vector<Permission>& permissions, const QString& home, const QString& tmp,
                                  const std::optional<QString>& scripts, const std::optional<QString>& received,
                                  const QStringList& writeFolders, const QStringList& readFolders, bool cli)
{
    SandboxPolicy policy;
    for (const Permission& permission : permissions) {
        if (permission.kind == Permission::Kind::Net)
            policy.hosts << permission.value;
        else if (permission.kind == Permission::Kind::Uses)
            policy.signIns << permission.value;
    }
    QStringList signInFolders;
    for (const QString& name : policy.signIns)
        for (const QString& folder : SandboxPolicy::signInFolders(name, home))
            if (!signInFolders.contains(folder))
                signInFolders << folder;
    // Sorted by code unit, so the folders come out in the same order whatever order the sign-ins
    // were declared in.
    std::sort(signInFolders.begin(), signInFolders.end(),
              [](const QString& a, const QString& b) { return QStringView(a).compare(b) < 0; });
    policy.readDenied = resolvedAll(denied(home));
    if (scripts)
        policy.readAllowed << real(*scripts);
    if (received)
        policy.readAllowed << real(*received);
    // Sign-in folders join the readable list only, so a sign-in by itself gives no right to write
    // there.
    policy.readAllowed << resolvedAll(signInFolders);
    policy.writeAllowed = resolvedAll(QStringList{tmp} + writeFolders);
    policy.readFolders = resolvedAll(readFolders);
    policy.scratch = resolvedAll({QStringLiteral("/private/tmp"), QStringLiteral("/private/var/folders"),
                                  home + QStringLiteral("/Library/Caches"), home + QStringLiteral("/.cache")});
    // A cli run has the network regardless of permissions; any other run needs at least one host
    // or sign-in.
    policy.network = cli || !policy.signIns.isEmpty() || !policy.hosts.isEmpty();
    policy.script = !cli;
    policy.startup = Sandbox::startupPaths(home);
    return policy;
}

// Has to stay in step with equality: policies that compare equal must hash equal. The lists are
// hashed in order, so the same paths in another order count as a different value.
size_t qHash(const SandboxPolicy& p, size_t seed)
{
    return qHashMulti(seed, p.readDenied, p.readAllowed, p.writeAllowed, p.readFolders, p.scratch, p.network, p.hosts,
                      p.signIns, p.script, p.startup);
}

SandboxHelpers::SandboxHelpers(QString plain, QString net, const QString& home)
    : plain(std::move(plain)),
      net(std::move(net)),
      plainData(home + QStringLiteral("/Library/Containers/com.merrowby.run/Data")),
      netData(home + QStringLiteral("/Library/Containers/com.merrowby.run-net/Data"))
{}

// Keeps the declared permissions that were also granted, in declared order. A grant for something
// the app no longer declares has no effect, and a declaration without a grant gives nothing.
SandboxPolicy SandboxSetup::policy(const GrantSubject& app, bool cli) const
{
    std::vector<Permission> permissions;
    for (const Permission& permission : app.declared)
        if (std::find(app.granted.begin(), app.granted.end(), permission) != app.granted.end())
            permissions.push_back(permission);
    return SandboxPolicy::make(permissions, home, tmp, scripts, received, writeFolders, readFolders, cli);
}

namespace Sandbox {

QStringList startupPaths(const QString& home)
{
    QStringList paths;
    // Resolved, so a .bashrc that is a link is listed as the file it leads to.
    for (const QString& entry : startupEntries())
        paths << SandboxPolicy::real(home + QLatin1Char('/') + entry);
    return paths;
}

} // namespace Sandbox
QString Sandbox::expandHome(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // The user's name lies between the tilde and the first slash: "~bob/x" has its slash at 4,
    // giving "bob" and the rest "/x". For "~/x" and a bare "~" the name is empty, which means this
    // process's own home.
    const QString home = homeOf(path.mid(1, slash < 0 ? -1 : slash - 1));
    return home.isEmpty() ? path : home + (slash < 0 ? QString() : path.mid(slash));
}

} // namespace merrowby
