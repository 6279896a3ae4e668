// The server's instructions: the paragraphs an MCP session reads in the answer to "initialize",
// saying when to reach for this program's tools and in which order.

#include "app/agent/MCPTools.h"

#include <QStringList>

namespace merrowby {

namespace MCPTools {

// Puts eight hand-written paragraphs together into one string on the first call and hands the same
// string to every later caller. makeServer puts it in the setup of each new session, so the
// wording can't depend on the client, the program's state or the installed apps. The tool names,
// argument names and catalogue sections in it are plain text with no link to the table behind
// tools(): renaming a tool there leaves the old name here, and a session would be told to call
// something that findTool doesn't know. A change to a tool's behaviour needs the same check of
// this text by hand.
const QString& instructions()
{
    // The static local is initialised once, even if two threads get here together. Each paragraph
    // stays on one source line because a raw string keeps line breaks and indentation as text;
    // quotes and backslashes need no escaping, and only the closing parenthesis followed by TXT
    // and a quote ends it. fromUtf8 matters for characters such as the arrow in "get_catalog →
    // show_ui", three bytes that must become one character. The join puts a line feed between
    // entries only, so eight paragraphs give seven line feeds, with no blank line between them and
    // none at the end. A new paragraph is one more list entry.
    static const QString text =
        QStringList{
            QString::fromUtf8(
                R"TXT(Rule: when the user tells you to ask them, or to let them pick or confirm, before you act ("ask me which ones first", "let me choose"), call show_ui to ask, never a question in chat or the terminal. If show_ui isn't loaded yet, load it first (e.g. ToolSearch "merrowby show_ui").)TXT"),
            QString::fromUtf8(
                R"TXT(Merrowby shows native UI on the user's computer, and runs the same apps on their iPhone. Uses:)TXT"),
            QString::fromUtf8(
                R"TXT(1. Asking the user something: when you need them to choose before you act (which migrations, files, branches or options to use), use show_ui instead of asking in the terminal. It opens a native card with a checklist, fields and buttons, waits, and returns exactly what they picked. No approval needed. get_catalog → show_ui has a checklist example.)TXT"),
            QString::fromUtf8(
                R"TXT(2. Apps on this computer: when the user asks for a tray app ("a menu bar app"), widget, monitor, small desktop tool or "an app" for something, build it as a Merrowby app with create_app instead of writing a native-code project, unless they ask for source code. Merrowby already does screenshots, screen recording (screen.record.start/stop, displays and windows sources), OCR, clipboard (copy, read, and following every copy for a clipboard history), notifications, HTTP, CLIs and scripts, folders and S3-compatible buckets (storage settings), keyring connections, agent hooks, microphone recording and on-device speech to text (mic.record.start/stop, speech.transcribe on this computer or on iOS 26 and later; hold-to-talk with a global shortcut's on_release), sound, Wi-Fi, Bluetooth, network and battery as native sources and steps (no scripts: { "system": "audio" }, audio.volume.set, audio.output.set, wifi.power, bluetooth.connect…), and sending values and files to the same app on the user's other devices. Read get_guide once (how to give the app a view on every surface and make it work across the user's devices), then call get_catalog (a summary of every component, formatter, step and permission; then get_catalog with section and names for the props and examples of the ones you use), check the JSON with validate_app (targets ["macos", "ios"]; read its surfaces and suggestions), then create_app. The user approves permissions once; nothing runs before that. To change an app you made, use update_app with the whole new document; get_app, get_state and run_action help you check that it works. Before writing a new app, if the Merrowby gallery MCP server (merrowby-gallery: search_gallery, install_link) is connected, search it first; if an approved app fits, show the user what it can do and give them its install link instead. For website and uptime checks or other HTTP without a key, use a fetch source ("raw": true for status and ms), not curl in a script.)TXT"),
            QString::fromUtf8(
                R"TXT(Kept or scratch: an app the user will keep using is kind "kept" (the default). For a one-off task UI (a form for this job, a checklist for today, a monitor while a migration runs), pass kind "scratch" to create_app: it installs without a sheet when this session already holds its permissions, is marked Scratch, and is archived after a day unused unless the user keeps it.)TXT"),
            QString::fromUtf8(
                R"TXT(3. Agent hooks: for "notify me when Claude Code is waiting", "show what my Claude sessions are doing" and anything else driven by Claude Code or Gemini CLI hooks, make a Merrowby app with an inbox source (get_catalog → sources.inbox) rather than a standalone osascript or notification script. create_app returns each inbox's hook_command and a ready hooks_snippet; with the user's OK, add it to their hooks config (e.g. ~/.claude/settings.json), keeping the hooks already there.)TXT"),
            QString::fromUtf8(
                R"TXT(4. Between devices: for "send this to my phone", "ping my iPhone", a shot or note that shows up on the other device, or a count kept in step, make one app with an inbox source and a send step to it (get_catalog → steps.send, sources.inbox), not a script or a third-party service. The same app runs on each device; it only sends once the user turns on Sync to My Devices for it (no tool can), and "alert" makes a closed iPhone show a notification. A copy added later on an iPhone gets the recent sends replayed through on_receive, so build the app's data there instead of expecting state to be copied. cli, script, screen.capture and files.save to a folder run only on the computer (vision.ocr and vision.codes run on both); validate_app with targets ["macos", "ios"] says which actions can run on the iPhone.)TXT"),
            QString::fromUtf8(
                R"TXT(5. Hardware near the user (an ESP32, a printer, a smart plug, Home Assistant): if it's on their Wi-Fi with an HTTP API, use fetch to its local address (e.g. http://192.168.1.40/relay?on=1, permission net:192.168.1.40, or net:plug.local), not curl in a script, so the same button works on the computer and on an iPhone on the same Wi-Fi (iOS asks once for Local Network access). Merrowby has no Bluetooth, serial or USB step, so a device reached that way needs a script, which runs only on the computer. To use it from the iPhone, route through the computer: give the phone its own card (views.phone) whose button sends to an inbox, and let the computer copy's on_receive run the script with $args.event. Keep the phone's list honest: after the script succeeds, the computer sends the result to a second inbox the phone builds its list from (don't push on the phone when it sends). Tell the user to turn on Sync to My Devices for the app on both, and that the computer must be awake.)TXT"),
        }
            .join(u'\n');
    // The reference stays valid after the call because the string has static storage and lives
    // until the program's static objects are destroyed; returning a local without static here
    // would leave callers with a dangling reference. It is const since all sessions read the one
    // object. The numbers 1 to 5 are typed into the paragraphs, not generated, so inserting or
    // moving a numbered use means renumbering the rest by hand. The unnumbered paragraph on kept
    // and scratch apps sits between 2 and 3 because it adds to the create_app advice of 2. The
    // count of eight is also stated at the declaration in MCPTools.h and has to follow any change
    // to the list.
    return text;
}
} // namespace MCPTools
} // namespace merrowby
