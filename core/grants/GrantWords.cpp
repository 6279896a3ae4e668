// The approval sheet's words and symbols, and the edits of a stored approval.

#include "core/catalogue/Catalogue.h"
#include "core/grants/Grants.h"
#include "core/json/JSONValue.h"
#include "core/platform/Platforms.h"
#include "core/text/MarkdownInline.h"

namespace merrowby {

namespace Grants {

namespace {

// The words of a plain permission word. "<place>" and "<device>" are filled in by where the
// permission can run; `phone` is the iPhone's wording, none when it is the same.
struct Wording {
    Permission::Kind kind;
    const char* mac;
    const char* phone;
    const char* symbol;
};

constexpr Wording plainWording[] = {
    {Permission::Kind::ScreenCapture, "Take screenshots", nullptr, "camera.viewfinder"},
    {Permission::Kind::VisionOCR, "Read text from images, <place>", nullptr, "text.viewfinder"},
    {Permission::Kind::ClipboardWrite, "Copy to your clipboard", nullptr, "doc.on.clipboard"},
    {Permission::Kind::ClipboardRead, "Read what you copy", "Read what you copied when you tap a button on it",
     "list.clipboard"},
    {Permission::Kind::Notify, "Show notifications", nullptr, "bell"},
    {Permission::Kind::OpenURL, "Open links", nullptr, "link"},
    {Permission::Kind::MicRecord, "Record from your microphone", nullptr, "mic"},
    {Permission::Kind::SpeechTranscribe, "Turn speech into text, <place>", nullptr, "waveform"},
    {Permission::Kind::Camera,
     "Take photos and short videos, scan codes when you click a button on it, or show your camera live in it, on "
     "this computer",
     "Take photos and short videos, or scan codes, when you tap a button on it, <place>", "camera"},
    {Permission::Kind::Share, "Open the share menu with things from this app, when you tap a button on it",
     "Open the share menu with things from this card, when you tap a button on it", "square.and.arrow.up"},
    {Permission::Kind::ScreenRecord,
     "Record your screen (and, when it asks, your microphone and what your computer plays)", nullptr, "record.circle"},
    {Permission::Kind::ScreenRecordRemote,
     "Let your other signed-in devices ask it to record your screen (the whole screen or a window). Merrowby still "
     "shows that it is recording",
     nullptr, "iphone.and.arrow.forward"},
    {Permission::Kind::DisplaysRead, "See your displays' names and sizes", nullptr, "display.2"},
    {Permission::Kind::WindowsRead, "See which windows are open, and their titles", nullptr, "macwindow.on.rectangle"},
    {Permission::Kind::AudioRead, "See the volume and which speakers and microphone are in use", nullptr,
     "speaker.wave.2"},
    {Permission::Kind::AudioControl, "Change the volume, mute, and switch speakers or microphone", nullptr,
     "speaker.wave.2"},
    {Permission::Kind::WifiRead, "See your Wi-Fi network's name. A network name can show where you are", nullptr,
     "wifi"},
    {Permission::Kind::WifiControl, "Turn Wi-Fi on or off and join Wi-Fi networks", nullptr, "wifi"},
    {Permission::Kind::BluetoothRead, "See your Bluetooth devices, whether they're connected, and their battery",
     nullptr, "dot.radiowaves.left.and.right"},
    {Permission::Kind::BluetoothControl, "Connect or disconnect your paired Bluetooth devices", nullptr,
     "dot.radiowaves.left.and.right"},
    {Permission::Kind::NetworkRead, "See if <device> is online, and on Wi-Fi or cable", nullptr, "network"},
    {Permission::Kind::PowerRead, "See battery and charging status", nullptr, "battery.75percent"},
    {Permission::Kind::PowerControl, "Turn the display off, or keep your computer awake",
     "Keep the screen on while Merrowby is open", "sun.max"},
    {Permission::Kind::UsageRead, "See how busy <device> is: processor, graphics, memory and disk use", nullptr,
     "gauge.medium"},
    {Permission::Kind::WallpaperControl, "Change your desktop picture", nullptr, "photo.on.rectangle"},
    {Permission::Kind::MediaRead, "See what's playing in your media player", nullptr, "play.circle"},
    {Permission::Kind::MediaControl, "Play, pause, skip and seek in your media player", nullptr, "play.circle"},
    {Permission::Kind::Location, "See where <device> is, when you click a button on this app",
     "See where <device> is, when you tap a button on this card", "location"},
    {Permission::Kind::Speak, "Read text out loud", nullptr, "speaker.wave.2"},
    {Permission::Kind::CalendarRead, "See your calendar events", nullptr, "calendar"},
    {Permission::Kind::RemindersRead, "See your reminders", nullptr, "checklist"},
    {Permission::Kind::RemindersWrite, "Add and complete reminders", nullptr, "checklist"},
    {Permission::Kind::AiGenerate,
     "Use the local model server chosen in Settings › General (nothing leaves this computer)",
     "Use the AI model built into <device> (nothing leaves it)", "sparkles"},
    {Permission::Kind::Translate, "Translate text <place>", nullptr, "translate"},
    {Permission::Kind::Activity, "See when your microphone or camera is in use, and when you're away from <device>",
     nullptr, "dot.radiowaves.left.and.right"},
    {Permission::Kind::ActivityApps, "See which apps are open and which one is in front", nullptr,
     "macwindow.on.rectangle"},
};

const Wording* wordingOf(Permission::Kind kind)
{
    for (const Wording& wording : plainWording)
        if (wording.kind == kind)
            return &wording;
    return nullptr;
}

// The desktop is "computer" in the user's words: this program plays the Mac's role on Linux.
QString platformName(const QString& platform)
{
    if (platform == Platforms::macos)
        return QStringLiteral("computer");
    return Catalogue::platformNames().value(platform, QStringLiteral("device"));
}

// "on this computer" where the permission runs on the platform asked about, else where it runs first.
QString place(const QString& permission, const QString& platform)
{
    const QStringList where = Platforms::permission(permission);
    if (where.contains(platform))
        return QStringLiteral("on this ") + platformName(platform);
    if (where.isEmpty())
        return QStringLiteral("on your device");
    return QStringLiteral("on your ") + platformName(where.first());
}

// How a sentence sets the fragments it takes from a permission text: as they are, or escaped
// for a Markdown reader so that a fragment reads as itself and never as a link or markup.
struct Fragments {
    bool markdown = false;

    QString code(const QString& fragment) const
    {
        return markdown ? MarkdownInline::codeSpan(fragment) : u'`' + fragment + u'`';
    }
    QString text(const QString& fragment) const { return markdown ? MarkdownInline::escaped(fragment) : fragment; }
};

QString sendWords(const QString& target, bool phone, const Fragments& f)
{
    const qsizetype slash = target.indexOf(u'/');
    if (slash < 0)
        return QStringLiteral("Send to its copies on your other devices (when you turn on Sync to My Devices)");
    const QString app = target.left(slash);
    const QString inbox = target.mid(slash + 1);
    const QString noun = phone ? QStringLiteral("card") : QStringLiteral("app");
    if (app == QLatin1String("*"))
        return QStringLiteral("Send to any ") + noun + QStringLiteral(" that accepts messages in its inbox ")
               + f.code(inbox);
    return QStringLiteral("Send to the ") + noun + u' ' + f.code(app) + QStringLiteral(" (its inbox ") + f.code(inbox)
           + QStringLiteral(")");
}

QString words(const QString& text, const QString& platform, const Fragments& f)
{
    const std::optional<Permission> permission = Permission::parse(text);
    if (!permission)
        return f.text(text);
    const bool phone = platform == Platforms::ios;
    switch (permission->kind) {
    case Permission::Kind::Cli: {
        const QStringList command = QStringList{permission->value} + permission->args;
        return QStringLiteral("Run ") + f.code(command.join(u' '))
               + (permission->args.isEmpty() ? QStringLiteral(" (any command)") : QString());
    }
    case Permission::Kind::Script:
        return QStringLiteral("Run its script ") + f.code(permission->value);
    case Permission::Kind::Net:
        return QStringLiteral("Connect to ") + f.text(permission->value);
    case Permission::Kind::NetSetting:
        return QStringLiteral("Connect to the web address you enter in its settings");
    case Permission::Kind::FilesWrite:
        return phone ? QStringLiteral("Upload to a storage bucket you set up")
                     : QStringLiteral("Save into a folder you choose");
    case Permission::Kind::FilesRead:
        return QStringLiteral("Read a folder you choose");
    case Permission::Kind::Inbox:
        return QStringLiteral("Receive events sent to its inbox ") + f.code(permission->value)
               + QStringLiteral(" (from your hooks, webhooks or other devices)");
    case Permission::Kind::Listen:
        return QStringLiteral("Take what programs on ")
               + (phone ? QStringLiteral("your computer") : QStringLiteral("this computer"))
               + QStringLiteral(" send to port ") + QString::number(permission->port)
               + QStringLiteral(", without a token");
    case Permission::Kind::Send:
        return sendWords(permission->value, phone, f);
    case Permission::Kind::Uses:
        return permission->value == QLatin1String("gh") ? QStringLiteral("Use your GitHub CLI sign-in (gh)")
                                                        : QStringLiteral("Use your SSH keys (for git)");
    case Permission::Kind::Shortcut:
        return QStringLiteral("Run your shortcut “") + f.text(permission->value) + QStringLiteral("”")
               + (phone ? QStringLiteral(" (opens Shortcuts)") : QString());
    default:
        break;
    }
    const Wording* wording = wordingOf(permission->kind);
    if (!wording)
        return f.text(text);
    QString words = QString::fromUtf8(phone && wording->phone ? wording->phone : wording->mac);
    if (words.contains(u'<')) {
        const QString where = place(text, platform);
        words.replace(QStringLiteral("<place>"), where);
        words.replace(QStringLiteral("<device>"), where.mid(3));
    }
    return words;
}

} // namespace

QString plainWords(const QString& text, const QString& platform)
{
    return words(text, platform, Fragments{false});
}

QString markdownWords(const QString& text, const QString& platform)
{
    return words(text, platform, Fragments{true});
}

QString symbol(const QString& text)
{
    const std::optional<Permission> permission = Permission::parse(text);
    if (!permission)
        return QStringLiteral("questionmark.circle");
    switch (permission->kind) {
    case Permission::Kind::Cli:
    case Permission::Kind::Script:
        return QStringLiteral("terminal");
    case Permission::Kind::Net:
    case Permission::Kind::NetSetting:
        return QStringLiteral("network");
    case Permission::Kind::FilesWrite:
    case Permission::Kind::FilesRead:
        return QStringLiteral("folder");
    case Permission::Kind::Inbox:
        return QStringLiteral("tray.and.arrow.down");
    case Permission::Kind::Listen:
        return QStringLiteral("point.3.connected.trianglepath.dotted");
    case Permission::Kind::Send:
        return QStringLiteral("arrow.up.right.and.arrow.down.left.rectangle");
    case Permission::Kind::Uses:
        return QStringLiteral("key");
    case Permission::Kind::Shortcut:
        return QStringLiteral("square.stack.3d.up");
    default:
        break;
    }
    const Wording* wording = wordingOf(permission->kind);
    return wording ? QString::fromLatin1(wording->symbol) : QStringLiteral("questionmark.circle");
}

QString connectionWords(const QString& name)
{
    // The secret's home on this system is the keyring.
    return QStringLiteral("Use your connection ") + Fragments{true}.code(name)
           + QStringLiteral(" (its secret stays in the keyring)");
}

QStringList newPermissions(const QStringList& declared, const QStringList& granted)
{
    QStringList fresh;
    for (const QString& text : declared)
        if (!granted.contains(text))
            fresh.append(text);
    return fresh;
}

Missing missing(const JSONValue& document, const std::optional<GrantRecord>& record)
{
    QStringList declared;
    if (const JSONArray* list = document[QStringLiteral("permissions")].arrayValue())
        for (const JSONValue& element : *list)
            if (const std::optional<QString> text = element.stringValue())
                declared.append(*text);
    Missing result;
    result.permissions = newPermissions(declared, record ? record->granted : QStringList());
    for (const QString& name : Connections::used(document, std::nullopt))
        if (!record || !record->connections.contains(name))
            result.connections.append(name);
    return result;
}

GrantRecord revoking(const GrantRecord& record, const QString& text)
{
    GrantRecord out = record;
    static const QString connectionPrefix = QStringLiteral("connection:");
    if (text.startsWith(connectionPrefix)) {
        out.connections.removeAll(text.mid(connectionPrefix.size()));
        return out;
    }
    out.granted.removeAll(text);
    const std::optional<Permission> revoked = Permission::parse(text);
    if (revoked && revoked->kind == Permission::Kind::Cli) {
        const bool stillRun = std::any_of(out.granted.cbegin(), out.granted.cend(), [&](const QString& granted) {
            const std::optional<Permission> other = Permission::parse(granted);
            return other && other->kind == Permission::Kind::Cli && other->value == revoked->value;
        });
        if (!stillRun)
            out.binaries.remove(revoked->value);
    }
    return out;
}

} // namespace Grants
} // namespace merrowby
