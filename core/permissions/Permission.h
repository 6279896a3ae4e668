#pragma once

// The permission vocabulary of an app document: the `Permission` value with its text form
// and parser, the name rules for its variable parts, the `PermissionNeed` that a use in a
// document gives rise to, and the rule by which declared permissions cover a need. The texts
// are stored and shown to agents, so they must round-trip exactly.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

struct Permission {
    // Eleven kinds with a payload, then the 36 plain words.
    enum class Kind : std::uint8_t {
        Cli,        // "cli:" + value, then each of args after one blank
        Script,     // "script:" + value (a script of the document)
        Net,        // "net:" + value (a host, kept lower-cased)
        NetSetting, // "net:$settings." + value (the key of a url setting)
        FilesWrite, // "files.write:" + value (a setting)
        FilesRead,  // "files.read:" + value (a setting)
        Inbox,      // "inbox:" + value (an inbox name)
        Listen,     // "listen:" + port
        Send,       // "send:" + value (an inbox, or app/inbox)
        Uses,       // "uses:" + value (one of signIns())
        Shortcut,   // "shortcuts.run:" + value (a Shortcut's name)
        ScreenCapture,
        VisionOCR,
        ClipboardWrite,
        ClipboardRead,
        Notify,
        OpenURL,
        MicRecord,
        SpeechTranscribe,
        Camera,
        Share,
        ScreenRecord,
        ScreenRecordRemote,
        DisplaysRead,
        WindowsRead,
        AudioRead,
        AudioControl,
        WifiRead,
        WifiControl,
        BluetoothRead,
        BluetoothControl,
        NetworkRead,
        PowerRead,
        PowerControl,
        UsageRead,
        WallpaperControl,
        MediaRead,
        MediaControl,
        Location,
        Speak,
        CalendarRead,
        RemindersRead,
        RemindersWrite,
        AiGenerate,
        Translate,
        Activity,
        ActivityApps,
    };
    static constexpr int kindCount = 47;

    // The ports that "listen:" accepts.
    struct PortRange {
        int lowest;
        int highest;
        constexpr bool contains(int port) const { return port >= lowest && port <= highest; }
    };
    static constexpr PortRange ports{1024, 65535};

    Kind kind;
    QString value;    // the text payload of the payload kinds (see Kind); empty for plain words
    QStringList args; // Cli only: the leading arguments the declaration fixes
    int port = 0;     // Listen only

    // A plain word, or a payload kind with an empty payload.
    Permission(Kind kind) : kind(kind) {}

    static Permission cli(QString binary, QStringList args = {});
    static Permission script(QString name);
    static Permission net(const QString& host); // lower-cases the host
    static Permission netSetting(QString key);
    static Permission filesWrite(QString setting);
    static Permission filesRead(QString setting);
    static Permission inbox(QString name);
    static Permission listen(int port);
    static Permission send(QString target);
    // The send to `inbox` of the app `app` ("app/inbox"), or to the app's own inbox.
    static Permission send(const std::optional<QString>& app, const QString& inbox);
    static Permission uses(QString signIn);
    static Permission shortcut(QString name);

    // The permission a text names, or none. Exact and case-sensitive; nothing is trimmed.
    static std::optional<Permission> parse(const QString& text);
    // The text form; parse(p.string()) gives p back.
    QString string() const;

    // Name rules; each must hold for the whole text.
    static bool isAppID(const QString& text);      // [a-z0-9]+(-[a-z0-9]+)*, 3 to 40 characters
    static bool isHost(const QString& text);       // dot-separated labels of letters, digits, inner hyphens
    static bool isBinaryName(const QString& text); // [A-Za-z0-9_][A-Za-z0-9._+-]*
    static bool isSettingKey(const QString& text); // [A-Za-z_][A-Za-z0-9_-]*
    static bool isAppTarget(const QString& text);  // "*" or an app id
    // [a-z0-9][a-z0-9_-]*, 1 to 255 characters (the longest name a file can take): every inbox
    // name a valid document declares, and nothing that could change an address, a token key or
    // a path it becomes part of.
    static bool isInboxName(const QString& text);
    static constexpr int maxInboxName = 255;
    static constexpr int minAppID = 3;
    static constexpr int maxAppID = 40;

    // The 48 pattern texts shown to agents for an unknown permission, in reading order.
    static const QStringList& patterns();
    // The built-in sign-ins that "uses:" accepts.
    static const QStringList& signIns();

    // Same kind and equal payloads (texts compared exactly, args element by element).
    friend bool operator==(const Permission& a, const Permission& b);
    size_t hash() const;
};

// What one use in a document requires.
struct PermissionNeed {
    enum class Kind : std::uint8_t {
        Cli,   // a command-line invocation: binary and args
        Exact, // met by `permission` itself (and by the send:*/ wildcard)
    };

    Kind kind = Kind::Exact;
    QString binary;                           // Cli
    std::vector<std::optional<QString>> args; // Cli; none for a value known only at run time
    std::optional<Permission> permission;     // Exact

    static PermissionNeed cli(QString binary, std::vector<std::optional<QString>> args = {});
    static PermissionNeed exact(Permission permission);

    friend bool operator==(const PermissionNeed& a, const PermissionNeed& b);
    size_t hash() const;
};

namespace Permissions {

// True when one of the declarations covers the need (tried in order; none covers nothing).
bool covers(const std::vector<Permission>& declared, const PermissionNeed& need);
// A cli declaration covers invocations of the same binary whose leading args are exactly its
// args; a send:*/inbox declaration covers sends to that inbox of any app; anything else is
// covered only by the very permission it needs.
bool covers(const Permission& declared, const PermissionNeed& need);

// The permission text to declare for a need.
QString suggestion(const PermissionNeed& need);

} // namespace Permissions
} // namespace merrowby

template <>
struct std::hash<merrowby::Permission> {
    size_t operator()(const merrowby::Permission& p) const { return p.hash(); }
};

template <>
struct std::hash<merrowby::PermissionNeed> {
    size_t operator()(const merrowby::PermissionNeed& n) const { return n.hash(); }
};

namespace merrowby {

inline size_t qHash(const Permission& p, size_t seed = 0)
{
    return p.hash() ^ seed;
}
inline size_t qHash(const PermissionNeed& n, size_t seed = 0)
{
    return n.hash() ^ seed;
}
} // namespace merrowby
