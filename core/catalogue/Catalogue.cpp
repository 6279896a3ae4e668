#include "core/catalogue/Catalogue.h"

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

CATALOGUE_LIST(componentOrder, "text", "stat", "badge", "image", "gallery", "avatar", "message", "icon", "progress",
               "gauge", "timer", "heatmap", "calendar", "steps", "map", "code", "tree", "markdown", "qr", "section",
               "menu", "list", "table", "chart", "player", "button", "field", "checklist", "link", "divider", "spacer",
               "cell", "drop", "tabs", "canvas")
CATALOGUE_LIST(containers, "row", "column", "grid")
CATALOGUE_LIST(partKinds, joined({componentOrder(), containers()}))
CATALOGUE_LIST(commonPartProps, "when", "grow", "span", "platforms", "context_menu", "drag", "on_dragged")

const KeyLists& components()
{
    static const KeyLists value{
        {"text", {"size", "tone", "emphasis", "lines", "mono", "markdown"}},
        {"stat", {"label", "size", "tone", "hue"}},
        {"badge", {"tone", "hue", "busy", "style", "size"}},
        {"image", {"height", "fit", "width", "shape", "alt", "on_select", "preview"}},
        {"gallery", {"limit", "height", "on_select", "thumb", "preview", "selected"}},
        {"avatar", {"name", "size", "hue", "status"}},
        {"message",
         {"from", "name", "avatar", "media", "time", "status", "tone", "markdown", "style", "title", "lines", "hue",
          "on", "args"}},
        {"icon", {"size", "tone", "hue", "app"}},
        {"progress", {"label", "tone", "style", "size", "scale", "max", "from", "percent", "split"}},
        {"gauge", {"min", "max", "label", "tone", "size", "style", "scale", "unit", "band"}},
        {"timer", {"mode", "format", "on_end", "tone", "size"}},
        {"heatmap", {"days", "max", "hue", "start", "on_select"}},
        {"calendar",
         {"view", "views", "date", "days", "hours", "work_week", "limit", "marks", "hue", "on_select", "quick",
          "select_label", "on_day"}},
        {"steps", {"label", "state", "note", "direction", "on_select"}},
        {"map", {"height", "center", "radius", "route", "on_select"}},
        {"code", {"lang", "diff", "lines", "copy", "wrap", "marks", "mark", "mask"}},
        {"tree", {"open", "limit", "empty"}},
        {"markdown", {"lines", "empty"}},
        {"qr", {"size", "label"}},
        {"section", {"children", "collapsible", "collapsed", "trailing"}},
        {"menu", {"items", "item", "icon", "disabled", "on", "args", "icon_only", "layout"}},
        {"list",
         {"item", "limit", "empty", "scroll", "height", "group", "style", "swipe", "refresh", "keys", "on_pick",
          "select"}},
        {"table", {"columns", "limit", "empty"}},
        {"chart", {"kind", "height", "hue", "tone"}},
        {"player", {"height", "shape"}},
        {"button",
         {"on", "args", "style", "size", "confirm", "disabled", "submit", "keys", "show_keys", "icon", "icon_only",
          "layout", "popover"}},
        {"field",
         {"type", "bind", "value", "on_change", "disabled", "options", "placeholder", "on_submit", "min", "max", "step",
          "time", "style", "live", "format", "unit", "mono"}},
        {"checklist", {"label", "bind", "value", "note", "default_checked"}},
        {"link", {"url"}},
        {"divider", {}},
        {"spacer", {}},
        {"cell",
         {"subtitle", "leading", "trailing", "status", "count", "accessory", "selected", "on", "args", "confirm",
          "check", "on_check", "check_hue", "check_style"}},
        {"drop", {"on", "args", "accept", "multiple", "max", "max_mb", "hint", "icon", "size", "disabled"}},
        {"tabs", {"style"}},
        {"canvas", {"bind", "height", "background", "tools", "tones", "on_change", "readonly"}},
    };
    return value;
}

const KeyLists& containerProps()
{
    static const KeyLists value{
        {"row", {"gap", "align", "justify", "wrap", "overlap", "limit"}},
        {"column", {"gap", "align", "justify", "style", "hue", "text_color"}},
        {"grid", {"gap", "align", "justify", "columns"}},
    };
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

CATALOGUE_LIST(sourceKinds, "fetch", "cli", "script", "inbox", "system", "devices", "clipboard", "calendar",
               "reminders", "activity", "folder")
CATALOGUE_LIST(sourceKeys, "fetch", "method", "headers", "body", "auth", "raw", "cli", "script", "args", "cwd", "env",
               "parse", "select", "every", "on", "timeout", "on_change", "inbox", "mode", "max", "on_receive", "verify",
               "platforms", "system", "devices", "from_apps", "port", "clipboard", "calendar", "reminders", "activity",
               "folder", "when", "ignore")
CATALOGUE_LIST(fetchOnlyKeys, "method", "headers", "body", "auth", "raw")
CATALOGUE_LIST(processOnlyKeys, "args", "cwd", "env")
CATALOGUE_LIST(inboxOnlyKeys, "mode", "max", "on_receive", "verify", "from_apps", "port")
CATALOGUE_LIST(inboxModes, "last", "push")
CATALOGUE_LIST(parseModes, "json", "text", "lines", "feed")
CATALOGUE_LIST(httpMethods, "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD")
CATALOGUE_LIST(systemSourceKeys, "system", "select", "every", "on", "on_change", "platforms", "when")
CATALOGUE_LIST(devicesSourceKeys, "devices", "on_change", "platforms", "when")
CATALOGUE_LIST(devicesLists, "others")
CATALOGUE_LIST(clipboardSourceKeys, "clipboard", "on_change", "platforms", "when", "ignore")
CATALOGUE_LIST(calendarSourceKeys, "calendar", "on_change", "platforms", "when")
CATALOGUE_LIST(calendarOptions, "days", "calendars")
CATALOGUE_LIST(remindersSourceKeys, "reminders", "on_change", "platforms", "when")
CATALOGUE_LIST(remindersOptions, "list", "done")
CATALOGUE_LIST(activitySourceKeys, "activity", "on_change", "platforms", "when")
CATALOGUE_LIST(folderSourceKeys, "folder", "on_change", "platforms", "when")

// ---- Actions and steps ------------------------------------------------------------------

CATALOGUE_LIST(actionKeys, "steps", "args", "confirm", "timeout", "runs_on", "job", "expose")
CATALOGUE_LIST(notInEach, "ask", "files.pick", "photos.pick", "camera.take", "scan.code", "location.get", "share",
               "screen.capture", "mic.record.start", "screen.record.start", "clipboard.read", "open_card", "close_card",
               "pop_out", "each")
CATALOGUE_LIST(notifyKeys, "title", "body", "at", "id", "cancel")
CATALOGUE_LIST(reminderAddKeys, "title", "notes", "due", "list")
CATALOGUE_LIST(argTypes, "text", "int", "int:<min>-<max>", "number", "bool", "enum:<a>|<b>|<c>")

CATALOGUE_LIST(stepOrder, "set", "push", "increment", "remove", "update", "move", "random", "refresh", "cli", "script",
               "fetch", "screen.capture", "vision.ocr", "vision.codes", "mic.record.start", "mic.record.stop",
               "screen.record.start", "screen.record.stop", "image.compose", "speech.transcribe", "clipboard.write",
               "clipboard.read", "files.save", "files.pick", "files.list", "files.info", "files.keep", "files.rename",
               "files.move", "photos.pick", "camera.take", "scan.code", "location.get", "share", "notify", "open",
               "send", "audio.volume.set", "audio.mute", "audio.input.mute", "audio.output.set", "audio.input.set",
               "wifi.power", "wifi.join", "bluetooth.connect", "bluetooth.disconnect", "media.play", "media.pause",
               "media.toggle", "media.next", "media.previous", "media.seek", "display.sleep", "awake.start",
               "awake.stop", "wallpaper.set", "reminders.add", "reminders.done", "haptic", "sound", "speak",
               "ai.generate", "translate", "shortcuts.run", "toast", "notch", "ask", "open_card", "close_card",
               "pop_out", "canvas.clear", "if", "each", "job.cancel")

const KeyLists& steps()
{
    static const KeyLists value = [] {
        // Each group: the keys, then the kinds that take exactly those keys.
        const std::vector<std::pair<QStringList, QStringList>> groups{
            {{},
             {"set",
              "remove",
              "update",
              "move",
              "refresh",
              "mic.record.start",
              "screen.record.start",
              "clipboard.write",
              "notify",
              "open",
              "display.sleep",
              "awake.start",
              "awake.stop",
              "reminders.done",
              "haptic",
              "sound",
              "speak",
              "toast",
              "notch",
              "close_card",
              "pop_out",
              "canvas.clear",
              "job.cancel"}},
            {{"as"},
             {"screen.capture",
              "vision.ocr",
              "vision.codes",
              "mic.record.stop",
              "screen.record.stop",
              "image.compose",
              "clipboard.read",
              "files.pick",
              "files.list",
              "files.info",
              "files.keep",
              "files.rename",
              "files.move",
              "photos.pick",
              "camera.take",
              "scan.code",
              "location.get",
              "share",
              "audio.volume.set",
              "audio.mute",
              "audio.input.mute",
              "audio.output.set",
              "audio.input.set",
              "wifi.power",
              "wifi.join",
              "bluetooth.connect",
              "bluetooth.disconnect",
              "media.play",
              "media.pause",
              "media.toggle",
              "media.next",
              "media.previous",
              "media.seek",
              "wallpaper.set",
              "reminders.add",
              "ai.generate",
              "ask"}},
            {{"max", "at"}, {"push"}},
            {{"min", "max"}, {"increment"}},
            {{"length", "chars", "min", "max", "count", "as"}, {"random"}},
            {{"args", "cwd", "env", "parse", "select", "timeout", "as"}, {"cli", "script"}},
            {{"method", "headers", "body", "auth", "raw", "parse", "select", "timeout", "as"}, {"fetch"}},
            {{"language", "as"}, {"speech.transcribe"}},
            {{"as", "expires"}, {"files.save"}},
            {{"as", "file", "alert", "to", "app"}, {"send"}},
            {{"from", "to", "as"}, {"translate"}},
            {{"input", "timeout", "as"}, {"shortcuts.run"}},
            {{"args"}, {"open_card"}},
            {{"then", "else"}, {"if"}},
            {{"do", "max", "as"}, {"each"}},
        };
        KeyLists map;
        for (const auto& [keys, stepKinds] : groups)
            for (const QString& kind : stepKinds)
                map.insert(kind, keys);
        return map;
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
               // code hosting: personal, OAuth, server and user-to-server tokens of one
               // service, personal access tokens of another
               "ghp_", "gho_", "ghs_", "ghu_", "glpat-",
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

const QHash<QString, QString>& platformNames()
{
    static const QHash<QString, QString> value{
        {"macos", "Mac"},
        {"ios", "iPhone"},
    };
    return value;
}

const KeyLists& stepPlatforms()
{
    static const KeyLists value = [] {
        const QStringList macOnly{"cli",
                                  "script",
                                  "screen.capture",
                                  "screen.record.start",
                                  "screen.record.stop",
                                  "files.list",
                                  "files.rename",
                                  "files.move",
                                  "audio.volume.set",
                                  "audio.mute",
                                  "audio.input.mute",
                                  "audio.output.set",
                                  "audio.input.set",
                                  "wifi.power",
                                  "wifi.join",
                                  "bluetooth.connect",
                                  "bluetooth.disconnect",
                                  "media.play",
                                  "media.pause",
                                  "media.toggle",
                                  "media.next",
                                  "media.previous",
                                  "media.seek",
                                  "display.sleep",
                                  "wallpaper.set",
                                  "pop_out"};
        const QStringList phoneOnly{"photos.pick"};
        KeyLists map;
        for (const QString& kind : stepOrder()) {
            if (macOnly.contains(kind))
                map.insert(kind, {"macos"});
            else if (phoneOnly.contains(kind))
                map.insert(kind, {"ios"});
            else
                map.insert(kind, {"macos", "ios"});
        }
        return map;
    }();
    return value;
}

const KeyLists& sourcePlatforms()
{
    static const KeyLists value{
        {"fetch", {"macos", "ios"}},
        {"inbox", {"macos", "ios"}},
        {"system", {"macos", "ios"}},
        {"devices", {"macos", "ios"}},
        {"calendar", {"macos", "ios"}},
        {"reminders", {"macos", "ios"}},
        {"cli", {"macos"}},
        {"script", {"macos"}},
        {"clipboard", {"macos"}},
        {"activity", {"macos"}},
        {"folder", {"macos"}},
    };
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
