#include "core/catalogue/SourceKinds.h"

#include "core/base/Rows.h"
#include "core/catalogue/Catalogue.h"
#include "core/json/JSONValue.h"

#include <QHash>

namespace merrowby {

namespace SourceKinds {

namespace {

// The keys every command kind takes after its own.
const QStringList& commandKeys()
{
    static const QStringList keys{"parse", "select", "every", "on", "timeout", "on_change", "platforms", "when"};
    return keys;
}

} // namespace

const std::vector<SourceKind>& all()
{
    using Kind = Permission::Kind;
    // In catalogue order: the order the catalogue and the validator's findings list them.
    static const std::vector<SourceKind> rows{
        {.name = "fetch",
         .family = SourceFamily::Fetch,
         .check = SourceCheck::Command,
         .keys = Catalogue::fetchOnlyKeys() + commandKeys(),
         .permissions = {Kind::Net, Kind::NetSetting},
         .keyBefore = "method",
         .description =
             "Fetches a URL now and every few seconds (every, at least 5) or when the card opens (on \"open\"); raw "
             "true keeps { status, ms, body } and writes status 0 on network errors: an uptime check needs no script.",
         .example =
             R"J({ "fetch": "https://example.com/health", "raw": true, "every": 60, "on_change": "alert_if_down" })J",
         .permissionText = "net:<host>"},
        {.name = "cli",
         .family = SourceFamily::Command,
         .check = SourceCheck::Command,
         .keys = Catalogue::processOnlyKeys() + commandKeys(),
         .runsOn = RunsOn::Mac,
         .permissions = {Kind::Cli, Kind::Uses},
         .keyBefore = "args",
         .description = "Runs a command-line tool on a timer (desktop only); arguments one per element, never a "
                        "shell.",
         .example = R"J({ "cli": "lsof", "args": ["-iTCP", "-sTCP:LISTEN", "-nP"], "parse": "lines", "every": 10 })J",
         .permissionText = "cli:<binary> [<arg>…]"},
        {.name = "script",
         .family = SourceFamily::Command,
         .check = SourceCheck::Command,
         .keys = Catalogue::processOnlyKeys() + commandKeys(),
         .runsOn = RunsOn::Mac,
         .permissions = {Kind::Script, Kind::Uses},
         .keyBefore = "args",
         .description = "Runs one of the app's scripts in the sandbox on a timer (desktop only).",
         .example = R"J({ "script": "ports.sh", "parse": "json", "every": 30 })J",
         .permissionText = "script:<name>"},
        {.name = "inbox",
         .family = SourceFamily::Inbox,
         .check = SourceCheck::Inbox,
         .keys = QStringList{"select", "on_change", "platforms"} + Catalogue::inboxOnlyKeys(),
         .permissions = {Kind::Inbox},
         .keyBefore = "mode",
         .description = "Receives events posted to the app: agent hooks, webhooks, local programs (the inbox URL with "
                        "its token, or a listen port), sends from the user's other devices and from other apps. mode "
                        "last keeps the latest event, push a list of at most max; on_receive runs with $args.event, "
                        "$args.from, $args.from_id, $args.file, $args.from_app, $args.from_app_name.",
         .example = R"J({ "inbox": "hooks", "mode": "push", "max": 50, "on_receive": "hook_event" })J",
         .permissionText = "inbox:<name>"},
        {.name = "system",
         .family = SourceFamily::System,
         .check = SourceCheck::System,
         .keys = {"select", "every", "on", "on_change", "platforms", "when"},
         .keyBefore = "from_apps",
         .description = "Reads one part of the device: audio, network, power, wifi, bluetooth, usage, displays, "
                        "windows, device or media (see the system section for each value); select picks a dotted path.",
         .example = R"J({ "system": "power", "select": "battery" })J",
         .permissionText = "the reading's .read permission"},
        {.name = "devices",
         .family = SourceFamily::Devices,
         .check = SourceCheck::Devices,
         .keys = {"on_change", "platforms", "when"},
         .keyBefore = "from_apps",
         .description =
             "The user's other signed-in devices (the ones a send can reach); updates when one signs in or is removed.",
         .example = R"J({ "devices": "others" })J"},
        {.name = "clipboard",
         .family = SourceFamily::Clipboard,
         .check = SourceCheck::Clipboard,
         .keys = {"on_change", "platforms", "when", "ignore"},
         .runsOn = RunsOn::Mac,
         .permissions = {Kind::ClipboardRead},
         .keyBefore = "when",
         .description = "Keeps what the user copies and runs after each copy (desktop only); ignore skips copies "
                        "made in the apps named.",
         .example =
             R"J({ "clipboard": ["text", "image"], "ignore": "$settings.private_apps", "on_change": "copied" })J",
         .permissionText = "clipboard.read"},
        {.name = "calendar",
         .family = SourceFamily::Calendar,
         .check = SourceCheck::Calendar,
         .keys = {"on_change", "platforms", "when"},
         .permissions = {Kind::CalendarRead},
         .keyBefore = "when",
         .description = "Calendar events of the coming days, from calendars the user picks in a setting.",
         .example = R"J({ "calendar": { "days": 7, "calendars": "$settings.calendars" } })J",
         .permissionText = "calendar.read"},
        {.name = "reminders",
         .family = SourceFamily::Reminders,
         .check = SourceCheck::Calendar,
         .keys = {"on_change", "platforms", "when"},
         .permissions = {Kind::RemindersRead},
         .keyBefore = "when",
         .description = "Reminders of a list the user picks, open or done.",
         .example = R"J({ "reminders": { "list": "$settings.list", "done": false } })J",
         .permissionText = "reminders.read"},
        {.name = "activity",
         .family = SourceFamily::Activity,
         .check = SourceCheck::Activity,
         .keys = {"on_change", "platforms", "when"},
         .runsOn = RunsOn::Mac,
         .permissions = {Kind::Activity, Kind::ActivityApps},
         .keyBefore = "when",
         .description = "What the computer is doing (desktop only): microphone and camera in use, the front app "
                        "and running apps, lock, idle time (30-second steps), wake and sleep.",
         .example = R"J({ "activity": ["mic", "camera", "idle"], "on_change": "activity_changed" })J",
         .permissionText = "activity (activity.apps for apps)"},
        {.name = "folder",
         .family = SourceFamily::Folder,
         .check = SourceCheck::Folder,
         .keys = {"on_change", "platforms", "when"},
         .runsOn = RunsOn::Mac,
         .permissions = {Kind::FilesWrite, Kind::FilesRead},
         .keyBefore = "when",
         .description = "The files of a folder the user picks in a setting, updated when files are added, removed or "
                        "renamed (desktop only).",
         .example = R"J({ "folder": "$settings.inbox_folder", "on_change": "new_files" })J",
         .permissionText = "files.read:<setting>"},
    };
    return rows;
}

const SourceKind* find(const QString& name)
{
    static const auto byName = Rows::byName(all());
    return byName.value(name, nullptr);
}

QStringList names(bool (*keep)(const SourceKind& kind))
{
    return Rows::names(all(), keep);
}

std::vector<const SourceKind*> held(const JSONValue& declaration)
{
    std::vector<const SourceKind*> kinds;
    if (declaration.isObject())
        for (const SourceKind& kind : all())
            if (declaration.member(kind.name))
                kinds.push_back(&kind);
    return kinds;
}

const SourceKind* held(const JSONValue& declaration, SourceFamily family)
{
    for (const SourceKind* kind : held(declaration))
        if (kind->family == family)
            return kind;
    return nullptr;
}

} // namespace SourceKinds
} // namespace merrowby
