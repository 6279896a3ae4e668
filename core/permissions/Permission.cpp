#include "core/permissions/Permission.h"

#include "core/permissions/AppleShortcuts.h"
#include "core/text/Hashing.h"
#include "core/text/Unicode.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <utility>

namespace merrowby {

namespace {

using Kind = Permission::Kind;

constexpr int firstPlain = int(Kind::ScreenCapture);

// The plain words, in case order from the first plain kind.
constexpr std::array<const char*, Permission::kindCount - firstPlain> plainTexts{
    "screen.capture",
    "vision.ocr",
    "clipboard.write",
    "clipboard.read",
    "notify",
    "open:url",
    "mic.record",
    "speech.transcribe",
    "camera",
    "share",
    "screen.record",
    "screen.record.remote",
    "displays.read",
    "windows.read",
    "audio.read",
    "audio.control",
    "wifi.read",
    "wifi.control",
    "bluetooth.read",
    "bluetooth.control",
    "network.read",
    "power.read",
    "power.control",
    "usage.read",
    "wallpaper.control",
    "media.read",
    "media.control",
    "location",
    "speak",
    "calendar.read",
    "reminders.read",
    "reminders.write",
    "ai.generate",
    "translate",
    "activity",
    "activity.apps",
};
static_assert(plainTexts.size() == 36);
static_assert(int(Kind::ActivityApps) + 1 == Permission::kindCount);

const QHash<QString, Kind>& plainWords()
{
    static const QHash<QString, Kind> table = [] {
        QHash<QString, Kind> words;
        words.reserve(qsizetype(plainTexts.size()));
        for (size_t i = 0; i < plainTexts.size(); ++i)
            words.insert(QString::fromLatin1(plainTexts[i]), Kind(firstPlain + int(i)));
        return words;
    }();
    return table;
}

const QLatin1StringView cliPrefix("cli:");
const QLatin1StringView scriptPrefix("script:");
const QLatin1StringView netSettingPrefix("net:$settings.");
const QLatin1StringView netPrefix("net:");
const QLatin1StringView filesWritePrefix("files.write:");
const QLatin1StringView filesReadPrefix("files.read:");
const QLatin1StringView inboxPrefix("inbox:");
const QLatin1StringView listenPrefix("listen:");
const QLatin1StringView sendPrefix("send:");
const QLatin1StringView usesPrefix("uses:");
const QLatin1StringView shortcutPrefix("shortcuts.run:");

// Blanks are the space character only; a tab or another space is part of the word it is in.
constexpr QChar blank = u' ';

bool isLowerOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}
bool isLetterOrDigit(QChar c)
{
    return isLowerOrDigit(c) || (c >= u'A' && c <= u'Z');
}

bool sameTexts(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

Permission withValue(Kind kind, QString value)
{
    Permission p(kind);
    p.value = std::move(value);
    return p;
}

std::optional<Permission> parseListen(const QString& rest)
{
    bool ok = false;
    const int port = rest.toInt(&ok, 10);
    // The number's own text must be the whole rest: no sign, leading zero or blank.
    if (!ok || QString::number(port) != rest || !Permission::ports.contains(port))
        return std::nullopt;
    return Permission::listen(port);
}

std::optional<Permission> parseSend(const QString& rest)
{
    if (rest.isEmpty() || rest.contains(blank))
        return std::nullopt;
    if (!rest.contains(u'/'))
        return Permission::send(rest);
    const QStringList pieces = rest.split(u'/');
    if (pieces.size() != 2 || !Permission::isAppTarget(pieces[0]) || pieces[1].isEmpty())
        return std::nullopt;
    return Permission::send(rest);
}

} // namespace

Permission Permission::cli(QString binary, QStringList args)
{
    Permission p = withValue(Kind::Cli, std::move(binary));
    p.args = std::move(args);
    return p;
}

Permission Permission::script(QString name)
{
    return withValue(Kind::Script, std::move(name));
}
Permission Permission::net(const QString& host)
{
    return withValue(Kind::Net, Unicode::toLower(host));
}
Permission Permission::netSetting(QString key)
{
    return withValue(Kind::NetSetting, std::move(key));
}
Permission Permission::filesWrite(QString setting)
{
    return withValue(Kind::FilesWrite, std::move(setting));
}
Permission Permission::filesRead(QString setting)
{
    return withValue(Kind::FilesRead, std::move(setting));
}
Permission Permission::inbox(QString name)
{
    return withValue(Kind::Inbox, std::move(name));
}
Permission Permission::send(QString target)
{
    return withValue(Kind::Send, std::move(target));
}
Permission Permission::uses(QString signIn)
{
    return withValue(Kind::Uses, std::move(signIn));
}
Permission Permission::shortcut(QString name)
{
    return withValue(Kind::Shortcut, std::move(name));
}

Permission Permission::listen(int port)
{
    Permission p(Kind::Listen);
    p.port = port;
    return p;
}

Permission Permission::send(const std::optional<QString>& app, const QString& inbox)
{
    return send(app ? *app + u'/' + inbox : inbox);
}

std::optional<Permission> Permission::parse(const QString& text)
{
    const QHash<QString, Kind>& words = plainWords();
    if (auto word = words.constFind(text); word != words.constEnd())
        return Permission(*word);

    if (text.startsWith(cliPrefix)) {
        QStringList pieces = text.sliced(cliPrefix.size()).split(blank, Qt::SkipEmptyParts);
        if (pieces.isEmpty() || !isBinaryName(pieces.front()))
            return std::nullopt;
        QString binary = pieces.takeFirst();
        return cli(std::move(binary), std::move(pieces));
    }
    if (text.startsWith(scriptPrefix)) {
        QString rest = text.sliced(scriptPrefix.size());
        if (rest.isEmpty() || rest.contains(blank))
            return std::nullopt;
        return script(std::move(rest));
    }
    if (text.startsWith(netSettingPrefix)) {
        QString rest = text.sliced(netSettingPrefix.size());
        if (!isSettingKey(rest))
            return std::nullopt;
        return netSetting(std::move(rest));
    }
    if (text.startsWith(netPrefix)) {
        QString rest = text.sliced(netPrefix.size());
        if (!isHost(rest))
            return std::nullopt;
        return net(rest);
    }
    if (text.startsWith(filesWritePrefix)) {
        QString rest = text.sliced(filesWritePrefix.size());
        if (rest.isEmpty())
            return std::nullopt;
        return filesWrite(std::move(rest));
    }
    if (text.startsWith(filesReadPrefix)) {
        QString rest = text.sliced(filesReadPrefix.size());
        if (rest.isEmpty())
            return std::nullopt;
        return filesRead(std::move(rest));
    }
    if (text.startsWith(inboxPrefix)) {
        QString rest = text.sliced(inboxPrefix.size());
        if (rest.isEmpty() || rest.contains(blank))
            return std::nullopt;
        return inbox(std::move(rest));
    }
    if (text.startsWith(listenPrefix))
        return parseListen(text.sliced(listenPrefix.size()));
    if (text.startsWith(sendPrefix))
        return parseSend(text.sliced(sendPrefix.size()));
    if (text.startsWith(usesPrefix)) {
        QString rest = text.sliced(usesPrefix.size());
        if (!signIns().contains(rest))
            return std::nullopt;
        return uses(std::move(rest));
    }
    if (text.startsWith(shortcutPrefix)) {
        QString rest = text.sliced(shortcutPrefix.size());
        if (!AppleShortcuts::isName(rest))
            return std::nullopt;
        return shortcut(std::move(rest));
    }
    return std::nullopt;
}

QString Permission::string() const
{
    switch (kind) {
    case Kind::Cli: {
        QString out = cliPrefix + value;
        for (const QString& arg : args)
            out += blank + arg;
        return out;
    }
    case Kind::Script:
        return scriptPrefix + value;
    case Kind::Net:
        return netPrefix + value;
    case Kind::NetSetting:
        return netSettingPrefix + value;
    case Kind::FilesWrite:
        return filesWritePrefix + value;
    case Kind::FilesRead:
        return filesReadPrefix + value;
    case Kind::Inbox:
        return inboxPrefix + value;
    case Kind::Listen:
        return listenPrefix + QString::number(port);
    case Kind::Send:
        return sendPrefix + value;
    case Kind::Uses:
        return usesPrefix + value;
    case Kind::Shortcut:
        return shortcutPrefix + value;
    default:
        return QString::fromLatin1(plainTexts[size_t(int(kind) - firstPlain)]);
    }
}

bool Permission::isAppID(const QString& text)
{
    if (text.size() < minAppID || text.size() > maxAppID)
        return false;
    // Groups of lower-case letters and digits joined by single hyphens.
    bool afterHyphen = true;
    for (QChar c : text) {
        if (c == u'-') {
            if (afterHyphen)
                return false;
            afterHyphen = true;
        } else if (isLowerOrDigit(c)) {
            afterHyphen = false;
        } else {
            return false;
        }
    }
    return !afterHyphen;
}

bool Permission::isInboxName(const QString& text)
{
    if (text.isEmpty() || text.size() > maxInboxName || !isLowerOrDigit(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isLowerOrDigit(c) || c == u'-' || c == u'_'; });
}

bool Permission::isHost(const QString& text)
{
    // Labels of letters, digits and inner hyphens, joined by single dots.
    qsizetype start = 0;
    while (true) {
        qsizetype end = text.indexOf(u'.', start);
        if (end < 0)
            end = text.size();
        if (end == start || text[start] == u'-' || text[end - 1] == u'-')
            return false;
        for (qsizetype i = start; i < end; ++i)
            if (!isLetterOrDigit(text[i]) && text[i] != u'-')
                return false;
        if (end == text.size())
            return true;
        start = end + 1;
    }
}

bool Permission::isBinaryName(const QString& text)
{
    if (text.isEmpty() || !(isLetterOrDigit(text.front()) || text.front() == u'_'))
        return false;
    for (QChar c : text)
        if (!isLetterOrDigit(c) && c != u'_' && c != u'.' && c != u'+' && c != u'-')
            return false;
    return true;
}

bool Permission::isSettingKey(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (!((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z') || first == u'_'))
        return false;
    for (QChar c : text)
        if (!isLetterOrDigit(c) && c != u'_' && c != u'-')
            return false;
    return true;
}

bool Permission::isAppTarget(const QString& text)
{
    return text == u"*" || isAppID(text);
}

const QStringList& Permission::patterns()
{
    static const QStringList list{
        QStringLiteral(u"cli:<binary> [<arg>\u2026]"),
        QStringLiteral("script:<name>"),
        QStringLiteral("net:<host>"),
        QStringLiteral("net:$settings.<key>"),
        QStringLiteral("screen.capture"),
        QStringLiteral("vision.ocr"),
        QStringLiteral("clipboard.write"),
        QStringLiteral("clipboard.read"),
        QStringLiteral("files.write:<setting>"),
        QStringLiteral("files.read:<setting>"),
        QStringLiteral("notify"),
        QStringLiteral("open:url"),
        QStringLiteral("inbox:<name>"),
        QStringLiteral("listen:<port>"),
        QStringLiteral("send:<inbox>"),
        QStringLiteral("send:<app>/<inbox>"),
        QStringLiteral("mic.record"),
        QStringLiteral("speech.transcribe"),
        QStringLiteral("camera"),
        QStringLiteral("share"),
        QStringLiteral("audio.read"),
        QStringLiteral("audio.control"),
        QStringLiteral("wifi.read"),
        QStringLiteral("wifi.control"),
        QStringLiteral("bluetooth.read"),
        QStringLiteral("bluetooth.control"),
        QStringLiteral("network.read"),
        QStringLiteral("power.read"),
        QStringLiteral("power.control"),
        QStringLiteral("usage.read"),
        QStringLiteral("screen.record"),
        QStringLiteral("screen.record.remote"),
        QStringLiteral("displays.read"),
        QStringLiteral("windows.read"),
        QStringLiteral("wallpaper.control"),
        QStringLiteral("media.read"),
        QStringLiteral("media.control"),
        QStringLiteral("speak"),
        QStringLiteral("location"),
        QStringLiteral("calendar.read"),
        QStringLiteral("reminders.read"),
        QStringLiteral("reminders.write"),
        QStringLiteral("ai.generate"),
        QStringLiteral("translate"),
        QStringLiteral("activity"),
        QStringLiteral("activity.apps"),
        QStringLiteral("uses:<sign-in>"),
        QStringLiteral("shortcuts.run:<name>"),
    };
    return list;
}

const QStringList& Permission::signIns()
{
    static const QStringList list{QStringLiteral("gh"), QStringLiteral("git-ssh")};
    return list;
}

bool operator==(const Permission& a, const Permission& b)
{
    return a.kind == b.kind && a.port == b.port && a.value == b.value && sameTexts(a.args, b.args);
}

size_t Permission::hash() const
{
    size_t h = Hashing::combine(Hashing::combine(size_t(kind), size_t(port)), qHash(value));
    for (const QString& arg : args)
        h = Hashing::combine(h, qHash(arg));
    return Hashing::combine(h, size_t(args.size()));
}

PermissionNeed PermissionNeed::cli(QString binary, std::vector<std::optional<QString>> args)
{
    return PermissionNeed{Kind::Cli, std::move(binary), std::move(args), std::nullopt};
}

PermissionNeed PermissionNeed::exact(Permission permission)
{
    return PermissionNeed{Kind::Exact, QString(), {}, std::move(permission)};
}

bool operator==(const PermissionNeed& a, const PermissionNeed& b)
{
    if (a.kind != b.kind || a.permission != b.permission || a.args.size() != b.args.size() || a.binary != b.binary)
        return false;
    for (size_t i = 0; i < a.args.size(); ++i) {
        if (a.args[i].has_value() != b.args[i].has_value())
            return false;
        if (a.args[i] && *a.args[i] != *b.args[i])
            return false;
    }
    return true;
}

size_t PermissionNeed::hash() const
{
    size_t h = Hashing::combine(size_t(kind), qHash(binary));
    for (const std::optional<QString>& arg : args)
        h = Hashing::combine(h, arg ? Hashing::combine(1, qHash(*arg)) : 0);
    h = Hashing::combine(h, args.size());
    return permission ? Hashing::combine(h, permission->hash()) : h;
}

namespace Permissions {

bool covers(const std::vector<Permission>& declared, const PermissionNeed& need)
{
    for (const Permission& permission : declared)
        if (covers(permission, need))
            return true;
    return false;
}

bool covers(const Permission& declared, const PermissionNeed& need)
{
    if (need.kind == PermissionNeed::Kind::Cli) {
        if (declared.kind != Kind::Cli || declared.value != need.binary
            || need.args.size() < size_t(declared.args.size()))
            return false;
        for (qsizetype i = 0; i < declared.args.size(); ++i) {
            const std::optional<QString>& arg = need.args[size_t(i)];
            if (!arg || *arg != declared.args[i])
                return false;
        }
        return true;
    }
    if (!need.permission)
        return false;
    const Permission& needed = *need.permission;
    if (needed.kind == Kind::Send && declared.kind == Kind::Send
        && declared.value.startsWith(QLatin1StringView("*/"))) {
        // send:*/inbox: the inbox of that name in any app.
        const qsizetype slash = needed.value.indexOf(u'/');
        if (slash >= 0)
            return needed.value.sliced(slash) == declared.value.sliced(1);
    }
    return declared == needed;
}

QString suggestion(const PermissionNeed& need)
{
    if (need.kind == PermissionNeed::Kind::Exact)
        return need.permission ? need.permission->string() : QString();
    QString text = cliPrefix + need.binary;
    // Only a plain sub-command is worth fixing; options and bindings are left open.
    if (!need.args.empty() && need.args.front()) {
        const QString& first = *need.args.front();
        if (!first.isEmpty() && !first.contains(blank) && !first.startsWith(u'-'))
            text += blank + first;
    }
    return text;
}

} // namespace Permissions
} // namespace merrowby
