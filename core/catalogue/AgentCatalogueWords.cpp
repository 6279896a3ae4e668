// The words of the catalogue's smaller sections: permissions, system readings, hints for source
// keys, settings, views and the document's top-level keys. What each source kind reads and its
// example are the kind's row (SourceKinds.cpp).

#include "core/catalogue/AgentCatalogueTexts_p.h"

namespace merrowby {

namespace AgentCatalogueTexts {

const std::vector<Entry>& permissions()
{
    // description, then how the approval sheet words it.
    static const std::vector<Entry> list{
        {"cli:<binary> [<arg>…]",
         "Run one command-line tool; fixed leading arguments narrow it (cli:git status covers git status -s, not git "
         "push). Shells, sudo and launchers are refused.",
         nullptr, "Run `<command>` (any command when no arguments are fixed)"},
        {"script:<name>", "Run one of the app's own scripts in the sandbox.", nullptr, "Run its script `<name>`"},
        {"net:<host>", "Fetch from one host (also needed for remote pictures).", nullptr, "Connect to <host>"},
        {"net:$settings.<key>", "Fetch from the address the user enters in a url setting.", nullptr,
         "Connect to the web address you enter in its settings"},
        {"screen.capture", "Take screenshots.", nullptr, "Take screenshots"},
        {"vision.ocr", "Read text and codes from pictures (vision.ocr, vision.codes).", nullptr,
         "Read text from images, on this computer"},
        {"clipboard.write", "Copy to the clipboard.", nullptr, "Copy to your clipboard"},
        {"clipboard.read", "Read the clipboard (a clipboard source, or clipboard.read from a click).", nullptr,
         "Read what you copy"},
        {"files.write:<setting>", "Save into, rename or move files in a folder or bucket the user picks in a setting.",
         nullptr, "Save into a folder you choose"},
        {"files.read:<setting>", "Read or list a folder or file the user picks in a setting.", nullptr,
         "Read a folder you choose"},
        {"notify", "Show notifications and notch alerts.", nullptr, "Show notifications"},
        {"open:url", "Open links (open steps, link parts).", nullptr, "Open links"},
        {"inbox:<name>", "Receive events posted to the app's inbox (hooks, webhooks, other devices).", nullptr,
         "Receive events sent to its inbox `<name>` (from your hooks, webhooks or other devices)"},
        {"listen:<port>",
         "Take local posts to a port (1024 to 65535, never 47311) without a token; only programs on this computer get "
         "in.",
         nullptr, "Take what programs on this computer send to port <port>, without a token"},
        {"send:<inbox>", "Send to this app's inbox on the user's other devices.", nullptr,
         "Send to its copies on your other devices (when you turn on Sync to My Devices)"},
        {"send:<app>/<inbox>", "Send to another app's inbox; * as the app means any app.", nullptr,
         "Send to the app `<app>` (its inbox `<inbox>`)"},
        {"mic.record", "Record the microphone (also a video's sound).", nullptr, "Record from your microphone"},
        {"speech.transcribe", "Turn recordings into text on the device.", nullptr,
         "Turn speech into text, on this computer"},
        {"camera", "Take photos and videos, scan codes, show the live camera.", nullptr,
         "Take photos and short videos, scan codes when you click a button on it, or show your camera live in it, on "
         "this computer"},
        {"share", "Open the share menu.", nullptr,
         "Open the share menu with things from this app, when you tap a button on it"},
        {"audio.read", "Read the audio source.", nullptr,
         "See the volume and which speakers and microphone are in use"},
        {"audio.control", "Change volume, mute and sound devices.", nullptr,
         "Change the volume, mute, and switch speakers or microphone"},
        {"wifi.read", "Read the wifi source.", nullptr,
         "See your Wi-Fi network's name. A network name can show where you are"},
        {"wifi.control", "Turn Wi-Fi on or off and join networks.", nullptr,
         "Turn Wi-Fi on or off and join Wi-Fi networks"},
        {"bluetooth.read", "Read the bluetooth source.", nullptr,
         "See your Bluetooth devices, whether they're connected, and their battery"},
        {"bluetooth.control", "Connect and disconnect paired devices.", nullptr,
         "Connect or disconnect your paired Bluetooth devices"},
        {"network.read", "Read the network source.", nullptr, "See if this computer is online, and on Wi-Fi or cable"},
        {"power.read", "Read the power source.", nullptr, "See battery and charging status"},
        {"power.control", "Sleep the displays and keep the device awake.", nullptr,
         "Turn the display off, or keep your computer awake"},
        {"usage.read", "Read the usage source.", nullptr,
         "See how busy this computer is: processor, graphics, memory and disk use"},
        {"screen.record", "Record the screen.", nullptr,
         "Record your screen (and, when it asks, your microphone and what your computer plays)"},
        {"screen.record.remote", "Let the user's other devices ask this app to record the screen.", nullptr,
         "Let your other signed-in devices ask it to record your screen (the whole screen or a window). Merrowby still "
         "shows that it is recording"},
        {"displays.read", "Read the displays source.", nullptr, "See your displays' names and sizes"},
        {"windows.read", "Read the windows source.", nullptr, "See which windows are open, and their titles"},
        {"wallpaper.control", "Set the desktop picture.", nullptr, "Change your desktop picture"},
        {"media.read", "Read the media source (now playing).", nullptr, "See what's playing in your media player"},
        {"media.control", "Play, pause, skip and seek.", nullptr, "Play, pause, skip and seek in your media player"},
        {"speak", "Say texts aloud.", nullptr, "Read text out loud"},
        {"location", "Get the location from a click or tap.", nullptr,
         "See where this computer is, when you click a button on this app"},
        {"calendar.read", "Read calendar events.", nullptr, "See your calendar events"},
        {"reminders.read", "Read reminders.", nullptr, "See your reminders"},
        {"reminders.write", "Add and complete reminders.", nullptr, "Add and complete reminders"},
        {"ai.generate", "Use the on-device language model.", nullptr,
         "Use the local model server chosen in Settings › General (nothing leaves this computer)"},
        {"translate", "Translate on the device.", nullptr, "Translate text on this computer"},
        {"activity", "Read the activity source: microphone and camera in use, away and idle, wake and sleep.", nullptr,
         "See when your microphone or camera is in use, and when you're away from this computer"},
        {"activity.apps", "Read which apps run and which is in front.", nullptr,
         "See which apps are open and which one is in front"},
        {"uses:<sign-in>", "Let the app's scripts and cli steps use a sign-in the user already has: gh or git-ssh.",
         nullptr, "Use your GitHub CLI sign-in (gh), or your SSH keys (for git)"},
        {"shortcuts.run:<name>", "Run one Shortcut by its exact name.", nullptr, "Run your shortcut “<name>”"},
    };
    return list;
}

const std::vector<Entry>& systemReadings()
{
    // description, an example of the reading, the permission it needs.
    static const std::vector<Entry> list{
        {"audio",
         "Volume and mute of the default output, the default output and input, and every device. Updates by itself.",
         R"J({ "volume": 40, "muted": false, "output": { "id": "BuiltInSpeaker", "name": "Speakers", "kind": "builtin", "volume": 40, "muted": false }, "input": { "id": "BuiltInMic", "name": "Microphone", "kind": "builtin", "volume": 70, "muted": false }, "outputs": [{ "id": "BuiltInSpeaker", "name": "Speakers", "kind": "builtin", "current": true }], "inputs": [{ "id": "BuiltInMic", "name": "Microphone", "kind": "builtin", "current": true }] })J",
         "audio.read"},
        {"network",
         "Online or not, through which interface (wifi, ethernet, cellular, other), expensive and constrained. Updates "
         "by itself.",
         R"J({ "online": true, "interface": "wifi", "expensive": false, "constrained": false })J", "network.read"},
        {"power",
         "Battery percent, charging, adapter, status (charging, plugged_in, battery), time_left in seconds, health, "
         "cycles, condition, temperature, thermal state. Updates by itself.",
         R"J({ "battery": 82, "charging": false, "on_ac": false, "status": "battery", "time_left": 14400, "has_battery": true, "low_power": false, "thermal": "nominal", "cycles": 212, "health": 91, "condition": "good", "temperature": 30.6, "adapter_watts": null })J",
         "power.read"},
        {"wifi", "Wi-Fi power, connection, network name, signal in dBm and quality 0 to 100. Updates by itself.",
         R"J({ "available": true, "on": true, "connected": true, "network": "Home", "name_hidden": false, "signal": -52, "quality": 96, "interface": "wlan0" })J",
         "wifi.read"},
        {"bluetooth",
         "Bluetooth power and paired devices with connection, kind and batteries (left, right, case for earbuds). "
         "Updates by itself.",
         R"J({ "on": true, "devices": [{ "id": "a4-83-e7-00-11-22", "name": "Earbuds", "connected": true, "kind": "headphones", "battery": 65, "left": 70, "right": 65, "case": 40 }] })J",
         "bluetooth.read"},
        {"usage",
         "Processor share (0 to 1), cores, graphics, memory (bytes, share, pressure) and disk (bytes, free_share). "
         "Polled: give it every.",
         R"J({ "cpu": 0.23, "cores": 8, "gpu": 0.05, "memory": { "total": 17179869184, "used": 9663676416, "app": 6442450944, "wired": 2147483648, "compressed": 1073741824, "share": 0.5625, "pressure": "normal" }, "disk": { "total": 494384795648, "free": 123596198912, "used": 370788596736, "free_share": 0.25 } })J",
         "usage.read"},
        {"displays", "The displays: id (display:<n>), name, main, width and height. Updates by itself.",
         R"J([{ "id": "display:1", "name": "Built-in Display", "main": true, "width": 1512, "height": 982 }])J",
         "displays.read"},
        {"windows",
         "The open windows of other apps: id (window:<n>), app, title and display; ids work as screen recording "
         "targets. Polled: give it every.",
         R"J([{ "id": "window:4211", "app": "Terminal", "title": "~/src", "display": "display:1" }])J", "windows.read"},
        {"device",
         "This device: name, kind, os, os_version, appearance (light, dark), low_power, locale, time_zone. Needs no "
         "permission; polled.",
         R"J({ "name": "Studio", "kind": "mac", "os": "macos", "os_version": "15.1", "appearance": "dark", "low_power": false, "locale": "en_GB", "time_zone": "Europe/London" })J",
         nullptr},
        {"media",
         "What plays in your media player: app (\"Music\", the desktop's media player that is not Spotify, or "
         "\"Spotify\"), state (playing, paused, stopped, none), title, artist, album, artwork, "
         "position, duration, progress, started_at, ends_at (for a timer without polling). Updates by itself.",
         R"J({ "app": "Music", "state": "playing", "playing": true, "title": "Song", "artist": "Artist", "album": "Album", "artwork": null, "position": 30, "duration": 120, "progress": 0.25, "started_at": 1760000000, "ends_at": 1760000090, "players": ["Music"] })J",
         "media.read"},
    };
    return list;
}

const std::vector<Entry>& sourceKeyHints()
{
    static const std::vector<Entry> list{
        {"every", "seconds between runs, at least 5"},
        {"on", "\"open\": run when a card opens"},
        {"on_change", "an action run with $args.value and $args.previous when the value changes, or { action, watch }"},
        {"timeout", "seconds to wait at most (600 at most)"},
        {"parse", "json, text, lines or feed"},
        {"select", "a dotted path into the value"},
        {"platforms", "where it runs: a list of macos and ios"},
        {"when", "a binding: the source runs only while it is true"},
        {"mode", "last (the latest event) or push (a list)"},
        {"max", "push: the longest list kept, 1 to 500"},
        {"on_receive", "the action run for each event"},
        {"verify", "stripe, github, or { hmac_sha256: \"connection:<name>\", header }: webhook signatures"},
        {"from_apps", "\"any\" or a list of app ids that may send to this inbox"},
        {"port", "a local port 1024 to 65535 (never 47311, at most 3 per app, not with verify); needs listen:<port>"},
        {"ignore", "clipboard: the apps whose copies are skipped"},
        {"method", "GET, POST, PUT, PATCH, DELETE or HEAD"},
        {"headers", "request headers (no secrets: use auth)"},
        {"body", "the request body"},
        {"auth", "a connection setting, e.g. \"$settings.api\""},
        {"raw", "true: { status, ms, body }, status 0 on network errors"},
        {"args", "a list of arguments, one element each"},
        {"cwd", "the working folder"},
        {"env", "environment variables"},
    };
    return list;
}

const std::vector<Entry>& settingTypes()
{
    static const std::vector<Entry> list{
        {"text", "A text the user types.", R"J({ "type": "text", "label": "City", "default": "London" })J"},
        {"number", "A number, within min and max.",
         R"J({ "type": "number", "label": "Goal", "min": 1, "max": 100, "default": 8 })J"},
        {"toggle", "On or off.", R"J({ "type": "toggle", "label": "Sound", "default": true })J"},
        {"url", "A web address; fetch from it with the permission net:$settings.<key>.",
         R"J({ "type": "url", "label": "Server", "required": true })J"},
        {"duration", "A length of time in seconds, at least min.",
         R"J({ "type": "duration", "label": "Break", "default": 300 })J"},
        {"select", "One of options, or of the values of a source (options_from).",
         R"J({ "type": "select", "label": "Units", "options": ["metric", "imperial"], "default": "metric" })J"},
        {"folder", "A folder only the user picks; must_contain checks it, create makes it.",
         R"J({ "type": "folder", "label": "Screenshots folder" })J"},
        {"storage", "A folder or an S3-compatible bucket the user picks (allow folder, s3).",
         R"J({ "type": "storage", "label": "Upload to", "allow": ["folder", "s3"] })J"},
        {"file", "One file the user picks (accept).",
         R"J({ "type": "file", "label": "Config file", "accept": ["json"] })J"},
        {"connection",
         "A secret kept in the keyring (kind bearer, api_key, basic or headers); requests name it with auth. Never put "
         "keys in the document.",
         R"J({ "type": "connection", "label": "API key", "kind": "bearer", "test": "https://api.example.com/me" })J"},
        {"list", "A list of values of one item type.",
         R"J({ "type": "list", "label": "Sites", "item": { "type": "url" }, "max": 20 })J"},
        {"calendar.calendars", "Calendars the user picks for a calendar source.",
         R"J({ "type": "calendar.calendars", "label": "Calendars" })J"},
        {"reminders.lists", "Reminder lists the user picks.", R"J({ "type": "reminders.lists", "label": "Lists" })J"},
        {"apps", "Applications the user picks (for a clipboard source's ignore).",
         R"J({ "type": "apps", "label": "Skip copies from" })J"},
    };
    return list;
}

const std::vector<Entry>& views()
{
    static const std::vector<Entry> list{
        {"menubar",
         "The app's status in the tray and the Dock panel: a short label (under 24 characters) with tone, icon and "
         "fill, the card the menu shows, and whether it shows in the menu as a card or a row.",
         R"J({ "label": "{$ends_at | until}", "label_tone": "$status_tone", "icon": "timer", "card": "main", "in_menu": "card" })J"},
        {"floating", "The pop-out window: which card, pinned on top, width and chrome; tabs switch between cards.",
         R"J({ "card": "main", "pin": true, "width": "narrow" })J"},
        {"phone", "The card the iPhone shows (and its widget), or app tabs of two to five cards.",
         R"J({ "card": "phone" })J"},
        {"notch", "What shows at the notch: a card, an icon and a short label.",
         R"J({ "icon": "waveform", "label": "$status", "label_tone": "accent" })J"},
    };
    return list;
}

const std::vector<Entry>& viewKeyHints()
{
    static const std::vector<Entry> list{
        {"card", "the id of a card"},
        {"icon", "a system symbol name"},
        {"label", "a short text, under 24 characters; bindings allowed"},
        {"label_tone", "one of {tones}"},
        {"label_icon", "a symbol before the label"},
        {"label_fill", "one of {labelFills}"},
        {"label_text", "one of {labelTexts}"},
        {"in_menu", "one of {inMenu}"},
        {"pin", "true: the window stays on top"},
        {"width", "one of {widths}"},
        {"chrome", "one of {chromes}"},
        {"tabs", "app tabs: two to five of { card, label, icon }"},
    };
    return list;
}

const std::vector<Entry>& documentKeys()
{
    static const std::vector<Entry> list{
        {"schema", "Always \"merrowby/v0\"."},
        {"app", "The app's id: kebab-case, 3 to 40 characters (\"build-status\")."},
        {"name", "The name the user sees."},
        {"description", "One sentence about what it does."},
        {"icon", "A system symbol name for the app."},
        {"version", "A whole number of your own, 0 or more: the document's version."},
        {"requires", "Command-line tools the app needs installed."},
        {"permissions", "Every capability it uses, as permission texts; the user approves exactly this list."},
        {"settings", "Values the user sets: key → { type, label, required, default, sync, … }."},
        {"state", "Stored values: key → { type, default, sync, keep_days }; bindings read them as $key."},
        {"sources", "Values that fill themselves: name → a fetch, cli, script, inbox, system, devices, clipboard, "
                    "calendar, reminders, activity or folder source; each writes the state key of its name."},
        {"scripts", "Short shell scripts inline: name → text (or carry scripts/<name>.sh as files, not both)."},
        {"cards", "The cards: { id, layout, footer, params, toolbar, style }."},
        {"actions", "Named actions: { steps, args, confirm, timeout, runs_on, job, expose }."},
        {"views", "How it shows on each surface: menubar, floating, phone, notch."},
        {"shortcuts", "Keyboard shortcuts: global or app scope, keys like mod+shift+k, the action to run."},
        {"style", "Accent and density of the app's look."},
        {"sync", "\"allowed\" (the default) or \"never\" for sensitive apps."},
        {"copy_of", "The app this one was copied from."},
        {"oauth", "Sign-in providers (PKCE only, never a client secret)."},
        {"alarms", "Times taken from state at which an action runs or a notification shows."},
        {"on_sync", "The action run when synced state arrives from another device."},
    };
    return list;
}

} // namespace AgentCatalogueTexts
} // namespace merrowby
