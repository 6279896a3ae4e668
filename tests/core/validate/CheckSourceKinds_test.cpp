// The kinds of source that run by themselves: system, devices, clipboard, folder, calendar,
// reminders and activity.

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/SourceKinds.h"
#include "core/platform/SystemControls.h"
#include "core/sources/Activity.h"
#include "core/validate/CheckSources_p.h"
#include "tests/core/validate/DocumentCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using DocumentCases::allowedAt;
using DocumentCases::expectCases;
using DocumentCases::validated;

// Wraps a sources object in a complete document. Both arguments are raw JSON text spliced in
// unescaped: members is a whole object, permissions the inside of an array with its quotes, such
// as "wifi.read". Left out, permissions gives an empty array, which is how rows show that a source
// needs one. The fixed state key and action are there so that on_change has a real action to be
// compared with.
QString sources(const char* members, const char* permissions = "")
{
    // The first literal leaves the permissions array open, the second closes it, and the final
    // brace closes the document. Both pointers are read before the function returns, so a caller
    // may pass the constData() of a local byte array.
    return QStringLiteral(
               R"({"state": {"n": {"type": "number"}}, "actions": {"refresh": {"steps": [{"increment": {"n": 1}}]}},
        "permissions": [)")
           + QString::fromUtf8(permissions) + QStringLiteral(R"(], "sources": )") + QString::fromUtf8(members) + u'}';
}

// Builds the expected line for an undeclared permission. An expected line has four parts: E for an
// error or W for a warning, then the path, the code and the message, split by " | ".
std::string missing(const std::string& path, const std::string& permission)
{
    // The wording has to match the validator's message exactly. missing("sources.x.system",
    // "wifi.read") gives a line that starts "E sources.x.system | missing_permission" and names
    // 'wifi.read'.
    return "E " + path + " | missing_permission | This source needs the permission '" + permission
           + "'. Add it to \"permissions\"";
}

// Shared by the four bad paths in the System test: a leading $, an empty part in the middle, an
// empty first part and a space.
const std::string dottedValue = "'select' is a dotted path into the value, like \"output.name\" (no '$')";

// The word after "system" decides the rest: which permission is needed, if any, and whether a
// missing 'every' earns a warning. An unknown word therefore gets neither a permission error nor a
// warning, only the finding about the word itself.
TEST(CheckSourceKindsTest, System)
{
    // Starts with a space because each row puts the word in front: "A usage" or "A windows" plus
    // this text.
    const std::string noEvery = " source has no change notice, so without 'every' it reads only when the app starts, "
                                "opens or runs refresh. Add \"every\": 5 (or more seconds)";
    // An empty list means the document must give no findings. The windows row gets two, since the
    // undeclared permission and the missing 'every' are judged apart. In the audio row 'colour' is
    // reported twice, once as a key no source has and once as a key this kind doesn't take, while
    // 'cwd' is a real key elsewhere and gets only the second. A power source with "every": 2 falls
    // below the minimum of 5. In the select row, a and b pass, so dashes, underscores and digits
    // are fine inside a part.
    expectCases({
        {sources(R"({"x": {"system": "usage"}})", R"("usage.read")"),
         {"W sources.x.every | no_every | A usage" + noEvery}},
        {sources(R"({"x": {"system": "usage", "every": 5}})", R"("usage.read")"), {}},
        {sources(R"({"x": {"system": "windows"}})"),
         {missing("sources.x.system", "windows.read"), "W sources.x.every | no_every | A windows" + noEvery}},
        // Open and polled: no need, no warning.
        {sources(R"({"x": {"system": "device"}})"), {}},
        {sources(R"({"x": {"system": "wifi"}})"), {missing("sources.x.system", "wifi.read")}},
        {sources(R"({"x": {"system": "wify"}, "y": {"system": 3}})"),
         {"E sources.x.system | invalid_value | 'wify' isn't something a system source reads. Did you mean 'wifi'?",
          "E sources.y.system | wrong_type | Expected text, found number 3"}},
        {sources(R"({"x": {"system": "audio", "cwd": "/tmp", "colour": 1}})", R"("audio.read")"),
         {"E sources.x.colour | unknown_key | Unknown key 'colour' in a source.",
          "E sources.x.colour | not_for_this_kind | 'colour' doesn't apply to a system source",
          "E sources.x.cwd | not_for_this_kind | 'cwd' doesn't apply to a system source"}},
        {sources(R"({"x": {"system": "power", "every": 2, "on": "close"}})", R"("power.read")"),
         {"E sources.x.every | out_of_range | 2 is too small; the minimum is 5",
          "E sources.x.on | invalid_value | 'close' is not allowed here."}},
        {sources(R"({"a": {"system": "device", "select": "battery.level"}, "b": {"system": "device",
            "select": "a-b_c.d2"}, "c": {"system": "device", "select": "$battery.level"}, "d": {"system": "device",
            "select": "a..b"}, "e": {"system": "device", "select": ".a"}, "f": {"system": "device", "select": "a b"},
            "g": {"system": "device", "select": 1}})"),
         {"E sources.c.select | invalid_value | " + dottedValue, "E sources.d.select | invalid_value | " + dottedValue,
          "E sources.e.select | invalid_value | " + dottedValue, "E sources.f.select | invalid_value | " + dottedValue,
          "E sources.g.select | wrong_type | Expected text, found number 1"}},
        {sources(R"({"x": {"system": "device", "on_change": "nope"}})"),
         {"E sources.x.on_change | unknown_action | Action 'nope' does not exist."}},
    });
    // Looks up one finding by path and code and compares the choices it offers. The expected list
    // comes from SystemControls, so a new system word needs no change here.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"system": "wify"}})")), "sources.x.system", "invalid_value"),
              SystemControls::sources());
    // The choices offered for a key of the wrong kind are the full key list of the system kind.
    // The result of find is dereferenced at once, so 'system' has to stay a known kind.
    EXPECT_EQ(
        allowedAt(validated(sources(R"({"x": {"system": "device", "cwd": 1}})")), "sources.x.cwd", "not_for_this_kind"),
        SourceKinds::find(QStringLiteral("system"))->allKeys());
}

// Each of these kinds brings a demand from elsewhere in the document: devices wants a send step,
// clipboard wants a permission and a sync setting, and folder wants a declared folder setting with
// a permission that names it. Rows about one key therefore carry these findings too.
TEST(CheckSourceKindsTest, DevicesClipboardAndFolder)
{
    // Used for a number and for an empty string alike; both are reported as wrong_type at the
    // item's own index.
    const std::string bundleID = "Each app in 'ignore' is a bundle id like \"xfce4-terminal\"";
    // Holds "app.0" to "app.199", each followed by a comma. The names differ, so only the length
    // of the list is under test.
    QString ignored200;
    // The quotes go in with each name, because the text is pasted into a JSON array as it stands.
    for (int i = 0; i < 200; ++i)
        ignored200 += QStringLiteral("\"app.%1\",").arg(i);
    // %1 takes the inside of the 'ignore' array. The empty clipboard object is valid and asks for
    // all kinds of content, so it adds no finding of its own about the value.
    const QString clipboardWith = QStringLiteral(R"({"x": {"clipboard": {}, "ignore": [%1]}})");
    // The last comma has to go, since JSON allows none before the closing bracket. The bytes are
    // kept in a named variable so that constData() stays valid while the table is built.
    const QByteArray ignore200 = clipboardWith.arg(ignored200.chopped(1)).toUtf8();
    // Here the trailing comma stays and separates "app.199" from "app.200", which makes 201 items,
    // one over the limit.
    const QByteArray ignore201 = clipboardWith.arg(ignored200 + QStringLiteral("\"app.200\"")).toUtf8();
    // Written out in full because sources() declares no settings. The permission carries the
    // setting's name after the colon, so "files.read:inbox" matches "$settings.inbox".
    const char* folderSetting = R"({"settings": {"inbox": {"type": "folder"}}, "permissions": ["files.read:inbox"],
        "sources": {"x": {"folder": "$settings.inbox"}}})";
    // The document-wide checks speak too: a devices source wants a send step to pick for, and
    // what people copy should not sync.
    const std::string clipboardSync = "What people copy includes private things. Add top-level \"sync\": \"never\" "
                                      "so the user can't turn on Sync to My Devices for this app (leave it out only "
                                      "if the app sends copies to the user's other devices)";
    // Expected once for each devices source, even when its value is wrong, because the only action
    // sources() supplies has no send step.
    const std::string needsSend = "A devices source is for picking where a send step goes. Add a send step with "
                                  "\"to\" bound to the pick, e.g. { \"send\": { \"messages\": \"$draft\" }, "
                                  "\"to\": \"$picked\" }";
    // In the clipboard list ["text", "imag", "text", 3] each bad item is reported at its own
    // index, and the number counts as an invalid value rather than a wrong type. An empty 'ignore'
    // is accepted; 200 apps pass and 201 give one finding on the whole list. A folder has to be a
    // plain reference to a folder setting: a path, a text setting and a reference with "| upper"
    // are all refused. A refused folder gets no permission error. The message suggests a folder
    // setting the document has, here 'out', or explains how to add one when it has none.
    expectCases({
        {sources(R"({"x": {"devices": "others"}})"), {"E sources.x.devices | needs_send | " + needsSend}},
        {sources(R"({"x": {"devices": "all"}, "y": {"devices": ["others"], "every": 60}})"),
         {"E sources.x.devices | invalid_value | A devices source lists \"others\": the user's other signed-in "
          "devices, the ones a send can go to",
          "E sources.y.devices | wrong_type | Expected text, found an array",
          "E sources.y.every | not_for_this_kind | 'every' doesn't apply to a devices source: it updates by itself "
          "when a device signs in or is removed",
          "E sources.x.devices | needs_send | " + needsSend, "E sources.y.devices | needs_send | " + needsSend}},
        {sources(R"({"x": {"clipboard": {}, "ignore": "$settings.skip"}})", R"("clipboard.read")"),
         {"E sources.x.ignore | unknown_setting | Setting 'skip' doesn't exist. Declare it under \"settings\".",
          "W sources.x.clipboard | clipboard_sync | " + clipboardSync}},
        {sources(R"({"x": {"clipboard": ["text", "imag", "text", 3], "every": 5, "ignore": []}})"),
         {"E sources.x.clipboard[1] | invalid_value | 'imag' isn't something on the clipboard to read. Did you mean "
          "'image'?",
          "E sources.x.clipboard[2] | duplicate | 'text' is listed twice",
          "E sources.x.clipboard[3] | invalid_value | 3 isn't something on the clipboard to read.",
          "E sources.x.every | not_for_this_kind | 'every' doesn't apply to a clipboard source: it runs by itself "
          "after each copy",
          missing("sources.x.clipboard", "clipboard.read"),
          "W sources.x.clipboard | clipboard_sync | " + clipboardSync}},
        // The need stands whatever the value.
        {sources(R"({"x": {"clipboard": "text", "ignore": ["com.apple.Terminal", ""]}, "y": {"clipboard": {},
            "ignore": [3]}, "z": {"clipboard": {}, "ignore": true}})"),
         {"E sources.x.clipboard | wrong_type | A clipboard source takes a list of what to read, like [\"text\", "
          "\"image\"] (from text, image, files), or {} for all of them",
          "E sources.x.ignore[1] | wrong_type | " + bundleID, "E sources.y.ignore[0] | wrong_type | " + bundleID,
          "E sources.z.ignore | wrong_type | 'ignore' is \"$settings.<apps setting>\" (the person picks the apps) or "
          "a list of bundle ids like [\"xfce4-terminal\"]",
          missing("sources.x.clipboard", "clipboard.read"), missing("sources.y.clipboard", "clipboard.read"),
          missing("sources.z.clipboard", "clipboard.read"), "W sources.x.clipboard | clipboard_sync | " + clipboardSync,
          "W sources.y.clipboard | clipboard_sync | " + clipboardSync,
          "W sources.z.clipboard | clipboard_sync | " + clipboardSync}},
        {sources(ignore200.constData(), R"("clipboard.read")"),
         {"W sources.x.clipboard | clipboard_sync | " + clipboardSync}},
        {sources(ignore201.constData(), R"("clipboard.read")"),
         {"E sources.x.ignore | too_many | 'ignore' lists at most 200 apps",
          "W sources.x.clipboard | clipboard_sync | " + clipboardSync}},
        {folderSetting, {}},
        {R"({"settings": {"inbox": {"type": "folder"}}, "sources": {"x": {"folder": "$settings.inbox"}}})",
         {missing("sources.x.folder", "files.read:inbox")}},
        // Declaring the write covers the read.
        {R"({"settings": {"inbox": {"type": "folder"}}, "permissions": ["files.write:inbox"],
            "sources": {"x": {"folder": "$settings.inbox"}}})",
         {}},
        {sources(R"({"x": {"folder": "~/Downloads", "ignore": ["com.apple.Terminal"]}})"),
         {"E sources.x.ignore | not_for_this_kind | 'ignore' only applies to a clipboard source (the apps whose "
          "copies it skips), not folder",
          "E sources.x.ignore | not_for_this_kind | 'ignore' doesn't apply to a folder source: it runs by itself when "
          "a file is added, removed or renamed in the folder",
          "E sources.x.folder | invalid_folder | A folder source takes a folder setting like \"$settings.inbox\" (the "
          "person picks the folder). Add \"settings\": { \"inbox\": { \"type\": \"folder\", \"label\": \"Folder\" } "
          "}"}},
        {R"({"settings": {"out": {"type": "folder"}, "src": {"type": "folder"}, "t": {"type": "text"}},
            "sources": {"x": {"folder": "$settings.t"}, "y": {"folder": "$settings.src | upper"}, "z": {"folder": 3}}})",
         {"E sources.x.folder | invalid_folder | A folder source takes a folder setting like \"$settings.out\" (the "
          "person picks the folder).",
          "E sources.y.folder | invalid_folder | A folder source takes a folder setting like \"$settings.out\" (the "
          "person picks the folder).",
          "E sources.z.folder | wrong_type | Expected text, found number 3"}},
    });
    // "all" is refused, and the one choice offered is "others".
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"devices": "all"}})")), "sources.x.devices", "invalid_value"),
              QStringList{"others"});
    // true is neither a list nor {}, so the type is wrong, yet the finding still offers the items
    // a list may hold.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"clipboard": true}})")), "sources.x.clipboard", "wrong_type"),
              (QStringList{"text", "image", "files"}));
    // "b" names a folder setting but lacks the "$settings." prefix, so it is refused. The choices
    // are full references in name order, a before b, although b is declared first; comparing
    // string lists depends on that order.
    EXPECT_EQ(allowedAt(validated(R"({"settings": {"b": {"type": "folder"}, "a": {"type": "folder"}},
        "sources": {"x": {"folder": "b"}}})"),
                        "sources.x.folder", "invalid_folder"),
              (QStringList{"$settings.a", "$settings.b"}));
}

// Both kinds take an object of options, and {} is valid for each. Rows after the first two declare
// the permissions, so that only findings about the options remain.
TEST(CheckSourceKindsTest, CalendarAndReminders)
{
    // 300 is well above the minimum interval, so the finding concerns the key itself and not its
    // value.
    const std::string calendarEvery = "'every' doesn't apply to a calendar source: it refreshes by itself when an "
                                      "event changes, and at midnight";
    // 'days' takes whole numbers from 1 to 31: 7 passes, 0 and 32 are out of range, and 1.5 and
    // "7" have the wrong type. It may also be a binding, so "$nope" is judged by its root and not
    // by its type. Naming "Work" twice in 'calendars' gives no finding, unlike a repeated
    // clipboard item. 'list' belongs to reminders, so a calendar source reports it as unknown.
    expectCases({
        {sources(R"({"x": {"calendar": {}}})"), {missing("sources.x.calendar", "calendar.read")}},
        {sources(R"({"x": {"reminders": {}}})"), {missing("sources.x.reminders", "reminders.read")}},
        {sources(R"({"x": {"calendar": true, "every": 300}, "y": {"reminders": "Groceries", "every": 300}})",
                 R"("calendar.read", "reminders.read")"),
         {"E sources.x.every | not_for_this_kind | " + calendarEvery,
          "E sources.x.calendar | wrong_type | Expected {} or { \"days\": 1, \"calendars\": [\"Work\"] }, found "
          "boolean true",
          "E sources.y.every | not_for_this_kind | 'every' doesn't apply to a reminders source: it refreshes by "
          "itself when a reminder changes",
          "E sources.y.reminders | wrong_type | Expected {} or { \"list\": \"Groceries\", \"done\": false }, found "
          "string 'Groceries'"}},
        {sources(R"({"a": {"calendar": {"days": 7, "calendars": ["Work", "Work"]}}, "b": {"calendar": {"days": 1.5}},
            "c": {"calendar": {"days": 0}}, "d": {"calendar": {"days": 32}}, "e": {"calendar": {"days": "7"}},
            "f": {"calendar": {"days": "$nope"}}})",
                 R"("calendar.read")"),
         {"E sources.b.calendar.days | wrong_type | Expected a whole number, found 1.5",
          "E sources.c.calendar.days | out_of_range | 0 is too small; the minimum is 1",
          "E sources.d.calendar.days | out_of_range | 32 is too large; the maximum is 31",
          "E sources.e.calendar.days | wrong_type | Expected a whole number, found string '7'",
          "E sources.f.calendar.days | unknown_root | '$nope' is not a state key, step result or built-in root. "
          "Declare it under \"state\", or fill it with a source."}},
        {sources(R"({"a": {"calendar": {"calendars": ["Work", 2]}}, "b": {"calendar": {"calendars": 2}},
            "c": {"calendar": {"list": "Work", "calendars": "$settings.cals"}}})",
                 R"("calendar.read")"),
         {"E sources.a.calendar.calendars[1] | wrong_type | Expected text, found number 2",
          "E sources.b.calendar.calendars | wrong_type | Expected a list of calendar names like [\"Work\"], or a "
          "setting like \"$settings.calendars\", found number 2",
          "E sources.c.calendar.list | unknown_key | Unknown key 'list' in a calendar source.",
          "E sources.c.calendar.calendars | unknown_setting | Setting 'cals' doesn't exist. Declare it under "
          "\"settings\"."}},
        {sources(R"({"a": {"reminders": {"done": "yes", "list": 3}}, "b": {"reminders": {"done": false,
            "list": "Groceries"}}})",
                 R"("reminders.read")"),
         {"E sources.a.reminders.list | wrong_type | Expected text, found number 3",
          "E sources.a.reminders.done | wrong_type | Expected true or false, found string 'yes'"}},
    });
    // The choices are the keys of the calendar object, not those of the source around it, and
    // their order counts.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"calendar": {"list": "Work"}}})", R"("calendar.read")")),
                        "sources.x.calendar.list", "unknown_key"),
              (QStringList{"days", "calendars"}));
}

// The items in the list decide both the permission and the warning. 'mic' and 'camera' need
// "activity" and give no warning, while 'front_app' needs "activity.apps" and brings the sync
// warning.
TEST(CheckSourceKindsTest, Activity)
{
    // A whole expected line with its severity and path, so it fits only a source named x.
    const std::string activitySync = "W sources.x.activity | activity_sync | Which apps someone uses is private. Add "
                                     "top-level \"sync\": \"never\" so the user can't turn on Sync to My Devices "
                                     "for this app (leave it out only if the app sends these to the user's other "
                                     "devices)";
    // The warning stays when the permissions are declared, as the row with 'idle' and 'running'
    // shows. An empty list is refused here, though {} is fine for a clipboard source. In the last
    // row 'mic' appears twice but asks for "activity" once, and the misspelt word and the number
    // ask for nothing. The number is a wrong type here, whereas a clipboard list calls it an
    // invalid value.
    expectCases({
        {sources(R"({"x": {"activity": ["mic", "camera"]}})"), {missing("sources.x.activity", "activity")}},
        {sources(R"({"x": {"activity": ["front_app"]}})"),
         {missing("sources.x.activity", "activity.apps"), activitySync}},
        {sources(R"({"x": {"activity": ["idle", "running"]}})", R"("activity", "activity.apps")"), {activitySync}},
        {sources(R"({"x": {"activity": []}, "y": {"activity": "mic"}})"),
         {"E sources.x.activity | invalid_value | List what to follow, like [\"mic\", \"camera\"]",
          "E sources.y.activity | wrong_type | Expected a list like [\"mic\", \"camera\"], found string 'mic'"}},
        // Needs come from the items that are real.
        {sources(R"({"x": {"activity": ["mic", "mic", "locke", 1], "every": 30}})"),
         {"E sources.x.every | not_for_this_kind | 'every' doesn't apply to an activity source: it runs by itself "
          "when the mic, camera, front app, open apps, lock, sleep or displays change, and checks idle every 30 s",
          "E sources.x.activity[1] | duplicate | 'mic' is listed twice",
          "E sources.x.activity[2] | invalid_value | 'locke' isn't something an activity source follows. Did you "
          "mean 'locked'?",
          "E sources.x.activity[3] | wrong_type | Expected text, found number 1",
          missing("sources.x.activity", "activity")}},
    });
    // An empty list offers every item to pick from. The expected list comes from Activity, so it
    // follows changes made there.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"activity": []}})")), "sources.x.activity", "invalid_value"),
              Activity::items());
}

} // namespace
} // namespace merrowby
