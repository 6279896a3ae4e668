#include "core/catalogue/Catalogue.h"

#include "core/catalogue/PartKinds.h"
#include "core/catalogue/SourceKinds.h"
#include "core/catalogue/StepKinds.h"
#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

// Each list is a function-local constant, built on first use.
#define CATALOGUE_LIST(name, ...)                                                                                      \
    const QStringList& name()                                                                                          \
    {                                                                                                                  \
        static const QStringList value{__VA_ARGS__};                                                                   \
        return value;                                                                                                  \
    }

namespace Catalogue {

namespace {

QStringList joined(std::initializer_list<QStringList> parts)
{
    QStringList out;
    for (const QStringList& part : parts)
        out += part;
    return out;
}

} // namespace

// ---- Document and schema ----------------------------------------------------------------

const QString& schemaVersion()
{
    static const QString value = QStringLiteral("merrowby/v0");
    return value;
}

CATALOGUE_LIST(legacySchemaVersions, "pellinor/v0")
CATALOGUE_LIST(topLevelKeys, "schema", "app", "name", "description", "icon", "version", "requires", "permissions",
               "settings", "state", "sources", "scripts", "cards", "actions", "views", "shortcuts", "style", "sync",
               "copy_of", "oauth", "alarms", "on_sync")
CATALOGUE_LIST(requiredTopLevelKeys, "schema", "app", "name", "permissions", "cards")
CATALOGUE_LIST(syncModes, "allowed", "never")

// ---- Part kinds and containers ----------------------------------------------------------

// The part kinds' rows, in their order.
CATALOGUE_LIST(componentOrder, PartKinds::names([](const PartKind& kind) { return !kind.container; }))
CATALOGUE_LIST(containers, PartKinds::names([](const PartKind& kind) { return kind.container; }))

CATALOGUE_LIST(partKinds, joined({componentOrder(), containers()}))
CATALOGUE_LIST(commonPartProps, "when", "grow", "span", "platforms", "context_menu", "drag", "on_dragged")

const KeyLists& components()
{
    static const KeyLists value = [] {
        KeyLists props;
        for (const PartKind& kind : PartKinds::all())
            if (!kind.container)
                props.insert(kind.name, kind.props);
        return props;
    }();
    return value;
}

const KeyLists& containerProps()
{
    static const KeyLists value = [] {
        KeyLists props;
        for (const PartKind& kind : PartKinds::all())
            if (kind.container)
                props.insert(kind.name, kind.props);
        return props;
    }();
    return value;
}

// ---- Values of part options -------------------------------------------------------------

CATALOGUE_LIST(emphases, "subtle", "normal", "strong")
CATALOGUE_LIST(badgeStyles, "round")
CATALOGUE_LIST(progressStyles, "bar", "ring", "segmented")
CATALOGUE_LIST(gaugeStyles, "arc", "ticks", "line")
CATALOGUE_LIST(timerModes, "since", "until")
CATALOGUE_LIST(timerFormats, "clock", "short")
CATALOGUE_LIST(weekStarts, "monday", "sunday")
CATALOGUE_LIST(calendarViews, "month", "agenda", "day", "week", "year")
CATALOGUE_LIST(calendarMarks, "dot", "fill")
CATALOGUE_LIST(stepStates, "done", "active", "failed", "skipped", "pending")
CATALOGUE_LIST(stepDirections, "vertical", "horizontal")
CATALOGUE_LIST(messageSenders, "me", "them", "system")
CATALOGUE_LIST(messageStyles, "bubble", "note")
CATALOGUE_LIST(listStyles, "timeline")
CATALOGUE_LIST(columnStyles, "inset", "tile")
CATALOGUE_LIST(gaps, "xs", "s", "m", "l")
CATALOGUE_LIST(aligns, "start", "center", "end", "stretch")
CATALOGUE_LIST(justifies, "start", "center", "end", "between")
CATALOGUE_LIST(buttonStyles, "primary", "secondary", "destructive", "plain")
CATALOGUE_LIST(buttonSizes, "s", "m", "l")
CATALOGUE_LIST(buttonLayouts, "stacked")
CATALOGUE_LIST(fieldTypes, "text", "search", "textarea", "number", "stepper", "toggle", "slider", "select", "segmented",
               "date", "time", "color")
CATALOGUE_LIST(chartKinds, "bar", "line", "spark")
CATALOGUE_LIST(imageFits, "fit", "fill")
CATALOGUE_LIST(imageShapes, "rounded", "circle")
CATALOGUE_LIST(cellAccessories, "chevron", "check", "none")
CATALOGUE_LIST(checkStyles, "round", "square")
CATALOGUE_LIST(breakdownKeys, "value", "hue", "label")
CATALOGUE_LIST(tabStyles, "segmented", "underline")

const KeyLists& fieldStyles()
{
    static const KeyLists value{
        {"toggle", {"switch", "checkbox", "check"}},
        {"date", {"compact", "graphical"}},
    };
    return value;
}

const std::vector<std::pair<QString, QStringList>>& calendarPropViews()
{
    static const std::vector<std::pair<QString, QStringList>> value{
        {"days", {"agenda"}},
        {"limit", {"agenda"}},
        {"hours", {"day", "week"}},
        {"work_week", {"week"}},
        {"marks", {"month"}},
        {"on_select", {"agenda", "day", "week"}},
        {"quick", {"agenda", "day", "week"}},
        {"select_label", {"agenda", "day", "week"}},
        {"on_day", {"month", "day", "week", "year"}},
    };
    return value;
}

// ---- Cards, toolbars, tabs and item menus -----------------------------------------------

CATALOGUE_LIST(cardKeys, "id", "layout", "footer", "params", "toolbar", "style")
CATALOGUE_LIST(cardStyleKeys, "look", "fill", "text_color")
CATALOGUE_LIST(cardLooks, "plain", "poster")
CATALOGUE_LIST(cardFills, joined({fillHues(), {"accent"}}))
CATALOGUE_LIST(appTabKeys, "card", "label", "icon")
CATALOGUE_LIST(tabKeys, "label", "icon", "count", "children", "when")
CATALOGUE_LIST(contextItemKeys, "label", "icon", "on", "args", "style")
CATALOGUE_LIST(swipeItemKeys, "label", "icon", "hue", "on", "args", "style")
CATALOGUE_LIST(swipeSides, "leading", "trailing")

// ---- Design words -----------------------------------------------------------------------

// One list each, shared with the pipes that give these words.
const QStringList& tones()
{
    return Formatters::tones();
}
const QStringList& hues()
{
    return Formatters::hues();
}

CATALOGUE_LIST(sizes, "xs", "s", "m", "l", "xl")
CATALOGUE_LIST(bigSizes, joined({sizes(), {"xxl", "fill"}}))
CATALOGUE_LIST(fillHues, joined({hues(), {"black", "white"}}))
CATALOGUE_LIST(fillTexts, joined({{"auto", "white", "black"}, hues()}))
CATALOGUE_LIST(labelFills, joined({hues(), tones(), {"none"}}))
CATALOGUE_LIST(labelTexts, joined({{"auto", "white", "black"}, hues()}))
CATALOGUE_LIST(densities, "compact", "comfortable")

// ---- State ------------------------------------------------------------------------------

CATALOGUE_LIST(stateTypes, "text", "number", "bool", "list", "object", "any")
CATALOGUE_LIST(stateKeys, "type", "default", "sync", "keep_days")
CATALOGUE_LIST(reservedRoots, "settings", "meta", "running", "now", "item", "index", "args", "ui")
CATALOGUE_LIST(metaFields, "updated", "error", "status")
CATALOGUE_LIST(jobFields, "status", "progress", "done", "total", "started", "ended", "error")

// ---- Sources ----------------------------------------------------------------------------

CATALOGUE_LIST(sourceKinds, SourceKinds::names())

const QStringList& sourceKeys()
{
    // In the order findings list them: the option keys in the order they joined the list, each
    // kind's key before the option key its row names (in table order), then the key and keys of
    // any kind that names none.
    static const QStringList value = [] {
        static const QStringList options{"method",    "headers",   "body",  "auth",   "raw",        "args",
                                         "cwd",       "env",       "parse", "select", "every",      "on",
                                         "timeout",   "on_change", "mode",  "max",    "on_receive", "verify",
                                         "platforms", "from_apps", "port",  "when",   "ignore"};
        QStringList keys;
        for (const QString& option : options) {
            for (const SourceKind& kind : SourceKinds::all())
                if (kind.keyBefore && option == QLatin1String(kind.keyBefore))
                    keys << kind.name;
            keys << option;
        }
        for (const SourceKind& kind : SourceKinds::all())
            for (const QString& key : kind.allKeys())
                if (!keys.contains(key))
                    keys << key;
        return keys;
    }();
    return value;
}

CATALOGUE_LIST(fetchOnlyKeys, "method", "headers", "body", "auth", "raw")
CATALOGUE_LIST(processOnlyKeys, "args", "cwd", "env")
CATALOGUE_LIST(inboxOnlyKeys, "mode", "max", "on_receive", "verify", "from_apps", "port")
CATALOGUE_LIST(inboxModes, "last", "push")
CATALOGUE_LIST(parseModes, "json", "text", "lines", "feed")
CATALOGUE_LIST(httpMethods, "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD")
CATALOGUE_LIST(devicesLists, "others")
CATALOGUE_LIST(calendarOptions, "days", "calendars")
CATALOGUE_LIST(remindersOptions, "list", "done")

// ---- Actions and steps ------------------------------------------------------------------

CATALOGUE_LIST(actionKeys, "steps", "args", "confirm", "timeout", "runs_on", "job", "expose")
CATALOGUE_LIST(notInEach, StepKinds::placed(&StepKind::notInEach))
CATALOGUE_LIST(interactiveSteps, StepKinds::placed(&StepKind::interactive))
CATALOGUE_LIST(stateSteps, StepKinds::names([](const StepKind& kind) { return kind.writesState; }))
CATALOGUE_LIST(notifyKeys, "title", "body", "at", "id", "cancel")
CATALOGUE_LIST(reminderAddKeys, "title", "notes", "due", "list")
CATALOGUE_LIST(argTypes, "text", "int", "int:<min>-<max>", "number", "bool", "enum:<a>|<b>|<c>")

CATALOGUE_LIST(stepOrder, StepKinds::names())

const KeyLists& steps()
{
    static const KeyLists value = [] {
        KeyLists keys;
        for (const StepKind& kind : StepKinds::all())
            keys.insert(kind.name, kind.keys);
        return keys;
    }();
    return value;
}

// ---- Capture, pick and share steps ------------------------------------------------------

CATALOGUE_LIST(screenRecordKeys, "target", "sound", "system_audio", "cursor", "quality", "max_seconds")
CATALOGUE_LIST(screenTargets, "pick", "display", "area")
CATALOGUE_LIST(screenQualities, "medium", "high")
CATALOGUE_LIST(captureModes, "region", "window", "screen")
CATALOGUE_LIST(filesPickKeys, "accept", "multiple", "max", "max_mb", "prompt")
CATALOGUE_LIST(cameraTakeKeys, "mode", "camera", "max_px", "max_seconds", "quality", "sound")
CATALOGUE_LIST(cameraModes, "photo", "video")
CATALOGUE_LIST(cameras, "back", "front")
CATALOGUE_LIST(videoQualities, "low", "medium", "high")
CATALOGUE_LIST(photosPickKeys, "multiple", "max", "max_px")
CATALOGUE_LIST(shareKeys, "file", "url", "text")

// ---- Command lines ----------------------------------------------------------------------

CATALOGUE_LIST(deniedBinaries, "sh", "bash", "zsh", "dash", "ksh", "csh", "tcsh", "fish", "env", "sudo", "su", "doas",
               "xargs", "eval", "exec", "nohup", "osascript", "script", "launchctl", "open", "awk", "gawk", "nawk",
               "mawk", "systemd-run", "setsid", "pkexec", "flatpak-spawn", "unshare", "nsenter", "chroot", "busybox",
               "uwsm", "xdg-open", "gio", "hyprctl", "systemctl", "busctl", "gdbus", "dbus-send", "dbus-launch",
               "loginctl",
               // Linux counterparts of the macOS entries: systemd's sudo, the desktops' own
               // launchers beside "open", and KDE's D-Bus client beside "osascript".
               "run0", "gtk-launch", "kde-open", "kioclient", "exo-open", "qdbus")
CATALOGUE_LIST(interpreters, "python", "perl", "ruby", "node", "php", "deno", "bun", "lua", "tclsh", "swift")
CATALOGUE_LIST(inlineCodeFlags, "-c", "-e", "-E", "-r", "-R", "--eval", "--command", "--print", "-p")

bool isScriptName(const QString& name)
{
    constexpr qsizetype maxLength = 60;
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool alphanumeric = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alphanumeric && (i == 0 || (c != u'.' && c != u'_' && c != u'-')))
            return false;
    }
    return true;
}

bool isInterpreter(const QString& binary)
{
    for (const QString& name : interpreters()) {
        if (!binary.startsWith(name))
            continue;
        const QStringView version = QStringView(binary).mid(name.size());
        if (std::all_of(version.begin(), version.end(), [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); }))
            return true;
    }
    return false;
}

const KeyLists& execFlags()
{
    static const KeyLists value{
        {"git",
         {"-c", "--config-env", "--exec-path", "--upload-pack", "--receive-pack", "--exec", "--extcmd",
          "--open-files-in-pager", "-O"}},
        {"find", {"-exec", "-execdir", "-ok", "-okdir"}},
        {"tar",
         {"--to-command", "--use-compress-program", "-I", "--checkpoint-action", "--rsh-command", "--info-script",
          "--new-volume-script"}},
        {"rsync", {"-e", "--rsh", "--rsync-path"}},
        {"ssh", {"-o", "-F"}},
        {"scp", {"-o", "-F", "-S"}},
        {"sftp", {"-o", "-F", "-S"}},
        {"zip", {"-T", "-TT", "--unzip-command"}},
        {"sqlite3", {"-cmd", "-init"}},
    };
    return value;
}

const KeyLists& execWords()
{
    static const KeyLists value{
        {"git", {"foreach"}},
        {"sqlite3", {".shell", ".system"}},
        {"ssh", {"proxycommand", "localcommand", "knownhostscommand"}},
        {"scp", {"proxycommand"}},
        {"sftp", {"proxycommand"}},
    };
    return value;
}

CATALOGUE_LIST(deniedEnv, "PATH", "HOME", "SHELL", "IFS", "ENV", "BASH_ENV", "ZDOTDIR", "PROMPT_COMMAND",
               "NODE_OPTIONS", "NODE_PATH", "PYTHONPATH", "PYTHONSTARTUP", "PYTHONHOME", "PERL5OPT", "PERL5LIB",
               "PERLLIB", "RUBYOPT", "RUBYLIB", "PHPRC", "PHP_INI_SCAN_DIR", "GIT_SSH", "GIT_SSH_COMMAND",
               "GIT_EXEC_PATH", "GIT_ASKPASS", "GIT_EDITOR", "SSH_ASKPASS", "EDITOR", "VISUAL", "PAGER", "LESSOPEN",
               "LESSCLOSE", "TMPDIR", "XDG_CONFIG_HOME", "COMPOSER_HOME", "NPM_CONFIG_PREFIX", "RSYNC_RSH",
               "RSYNC_CONNECT_PROG", "ZIPOPT", "BROWSER", "PYTHONUSERBASE", "LESS", "MANPAGER", "CURL_HOME", "WGETRC",
               "GCONV_PATH", "KUBECONFIG", "GOFLAGS", "RUSTC_WRAPPER", "GEM_PATH", "GEM_HOME", "BUNDLE_GEMFILE",
               "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "WAYLAND_DISPLAY", "DISPLAY",
               "SSH_AUTH_SOCK", "GPG_AGENT_INFO", "HYPRLAND_INSTANCE_SIGNATURE", "PULSE_SERVER", "PIPEWIRE_REMOTE",
               // Read by the Linux loader, as the DYLD_ names are by the macOS one (the LD_
               // names are denied by their prefix).
               "GLIBC_TUNABLES")
CATALOGUE_LIST(deniedEnvPrefixes, "DYLD_", "LD_", "GIT_", "_JAVA_", "JAVA_TOOL", "JDK_JAVA_", "NPM_CONFIG_")
CATALOGUE_LIST(allowedEnv, "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_AUTHOR_DATE", "GIT_COMMITTER_NAME",
               "GIT_COMMITTER_EMAIL", "GIT_COMMITTER_DATE", "GIT_TERMINAL_PROMPT")

bool isDeniedEnv(const QString& name)
{
    const QString upper = Unicode::toUpper(name);
    if (allowedEnv().contains(upper))
        return false;
    for (const QString& prefix : deniedEnvPrefixes())
        if (upper.startsWith(prefix))
            return true;
    return deniedEnv().contains(upper);
}

CATALOGUE_LIST(secretPrefixes,
               // payment service: live and test secret keys, live and test restricted keys,
               // webhook signing secrets
               "sk_live_", "sk_test_", "rk_live_", "rk_test_", "whsec_",
               // code hosting: personal, OAuth, server-to-server and fine-grained personal
               // tokens of one service, personal access tokens of another
               "ghp_", "gho_", "ghs_", "github_pat_", "glpat-",
               // team chat: bot and user tokens
               "xoxb-", "xoxp-",
               // cloud access-key id
               "AKIA",
               // AI services: API keys
               "sk-ant-", "sk-proj-")

// ---- Settings ---------------------------------------------------------------------------

CATALOGUE_LIST(settingTypes, "text", "number", "toggle", "url", "duration", "select", "folder", "storage", "file",
               "connection", "list", "calendar.calendars", "reminders.lists", "apps")
CATALOGUE_LIST(settingCommonKeys, "type", "label", "required", "default", "sync")
CATALOGUE_LIST(userPickedSettingTypes, "folder", "storage", "file", "connection")
CATALOGUE_LIST(listItemSettingTypes, "text", "number", "toggle", "url", "duration", "select")
CATALOGUE_LIST(storageKinds, "folder", "s3")
CATALOGUE_LIST(connectionKinds, "bearer", "api_key", "basic", "headers")

const KeyLists& settingTypeKeys()
{
    static const KeyLists value{
        {"text", {}},
        {"url", {}},
        {"toggle", {}},
        {"calendar.calendars", {}},
        {"reminders.lists", {}},
        {"apps", {}},
        {"number", {"min", "max"}},
        {"duration", {"min"}},
        {"select", {"options", "options_from"}},
        {"folder", {"must_contain", "create"}},
        {"storage", {"allow", "public_base", "create"}},
        {"file", {"accept"}},
        {"connection", {"kind", "test"}},
        {"list", {"item", "min", "max"}},
    };
    return value;
}

// ---- Views and agent panels -------------------------------------------------------------

CATALOGUE_LIST(viewTypes, "menubar", "floating", "phone", "notch")
CATALOGUE_LIST(widths, "narrow", "default", "wide")
CATALOGUE_LIST(chromes, "default", "none")
CATALOGUE_LIST(inMenu, "card", "row")
CATALOGUE_LIST(showUIKeys, "title", "card", "state", "timeout")

const KeyLists& viewKeys()
{
    static const KeyLists value{
        {"menubar", {"icon", "label", "label_tone", "label_icon", "label_fill", "label_text", "card", "in_menu"}},
        {"floating", {"card", "pin", "width", "chrome", "tabs"}},
        {"phone", {"card", "tabs"}},
        {"notch", {"card", "icon", "label", "label_tone"}},
    };
    return value;
}

// ---- Platforms --------------------------------------------------------------------------

CATALOGUE_LIST(platforms, "macos", "ios")

// The role documents call macos is played by this desktop, and named so.
const QHash<QString, QString>& platformNames()
{
    static const QHash<QString, QString> value{
        {"macos", "Desktop"},
        {"ios", "iPhone"},
    };
    return value;
}

const QStringList& platformsOf(RunsOn where)
{
    static const QStringList mac{"macos"}, phone{"ios"};
    switch (where) {
    case RunsOn::Everywhere:
        return platforms();
    case RunsOn::Mac:
        return mac;
    case RunsOn::Phone:
        return phone;
    }
    return platforms();
}

const KeyLists& stepPlatforms()
{
    static const KeyLists value = [] {
        KeyLists map;
        for (const StepKind& kind : StepKinds::all())
            map.insert(kind.name, platformsOf(kind.runsOn));
        return map;
    }();
    return value;
}

const KeyLists& sourcePlatforms()
{
    static const KeyLists value = [] {
        KeyLists map;
        for (const SourceKind& kind : SourceKinds::all())
            map.insert(kind.name, platformsOf(kind.runsOn));
        return map;
    }();
    return value;
}

// ---- Keyboard shortcuts -----------------------------------------------------------------

CATALOGUE_LIST(shortcutScopes, "global", "app")
CATALOGUE_LIST(quickPanelPlaces, "pointer", "center")
CATALOGUE_LIST(shortcutModifiers, "mod", "ctrl", "opt", "shift")
CATALOGUE_LIST(namedKeys, "space", "return", "enter", "escape", "tab", "delete", "up", "down", "left", "right", "f1",
               "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12")

} // namespace Catalogue

#undef CATALOGUE_LIST
} // namespace merrowby
