/*
 * Covers the rules that need several sections of a document at once, such as sends that loop
 * between inboxes, private sources in apps that could sync, and inbox events passed to programs.
 * Most tests go through Crossed, which parses a document, fills in the inbox tables, runs
 * CrossChecker::checkAll and flattens the result into lines. The tables have to be filled before
 * the checker runs, since they tell it which actions an inbox starts. The last test runs the whole
 * DocumentChecker over malformed members instead.
 */
#include "core/validate/CheckCrossRefs_p.h"
#include "core/validate/DocumentCheck_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;
using WholeDocument::E;
using WholeDocument::W;

// The cross-checks over a document, with the inboxes (inbox to the action it runs) that the
// inbox source check would have recorded.
struct Crossed {
    // Takes inboxes as a map from inbox name to action name. The JSON must hold an object at the
    // top, because the pointer to it is dereferenced without a test.
    Crossed(const char* json, QMap<QString, QString> inboxes = {}) : context(parsed(json))
    {
        context.inboxReceivers = inboxes;
        // Iterating a QMap gives its values, so this collects the action names, not the inbox
        // names.
        for (const QString& action : inboxes)
            context.inboxActions.insert(action);
        const JSONObject* document = context.document.objectValue();
        // The flag is true only when the top-level "sync" is the text "never"; with no such member
        // it is false, and the private source warnings can appear.
        CrossChecker(context, context.document["sync"].stringValue() == QStringLiteral("never")).checkAll(*document);
        // Errors are listed before warnings whatever order the checker found them in, and the
        // expected lists below follow that.
        for (const std::string& line : lines(context.errors))
            found.push_back("E " + line);
        for (const std::string& line : lines(context.warnings))
            found.push_back("W " + line);
    }
    CheckContext context;
    std::vector<std::string> found;
};

// Builds the expected message once. The inbox appears twice, as what starts the action and as what
// the sends lead back to.
QString loop(const QString& action, const QString& inbox)
{
    return u'\'' + action + QStringLiteral("' runs when inbox '") + inbox
           + QStringLiteral("' receives, and it sends (directly or through another inbox) to '") + inbox
           + QStringLiteral("' again, so two synced devices would bounce it back and forth forever. Send from a button "
                            "or a different trigger, or to a different inbox");
}

// Send targets are the member names of a "send" object, gathered through "do", "then" and "else"
// at any depth, even from a "then" on a send step itself. A send with another "app" is left out,
// and a send of plain text names no inbox. A step that isn't an object, or a "do" that isn't a
// list, is passed over.
TEST(CheckCrossRefsTest, SendTargets)
{
    const JSONValue steps = parsed(R"([
        {"send": {"updates": "$x"}}, {"send": {"log": 1}, "app": "other-app"}, {"send": "plain"},
        {"each": "$list", "do": [{"send": {"nested": 1}}]},
        {"if": "$x", "app": null, "then": [], "else": [{"send": {"deeper": 1}, "then": [{"send": {"deepest": 1}}]}]},
        "text", {"notify": "x", "do": "not a list"}])");
    EXPECT_EQ(CrossChecker::sendInboxes(*steps.arrayValue()),
              (std::set<QString>{"deeper", "deepest", "nested", "updates"}));
    EXPECT_TRUE(CrossChecker::sendInboxes(JSONArray()).empty());
}

// Inboxes form a graph: an inbox runs an action, and that action's sends lead to further inboxes.
// An action is reported when the inbox that runs it can be reached again from its own sends.
TEST(CheckCrossRefsTest, SendLoops)
{
    // Straight back to its own inbox, through a "then" list.
    Crossed direct(R"({"actions": {"relay": {"steps": [{"if": "$x", "then": [{"send": {"chat": "$args.event"}}]}]}}})",
                   {{"chat", "relay"}});
    // The error is placed on the action's whole "steps" list, not on the send inside the "then".
    EXPECT_EQ(direct.found, std::vector<std::string>{E("actions.relay.steps", "send_loop", loop("relay", "chat"))});

    // Through another inbox: both are reported; a send to another app is no edge.
    Crossed through(R"({"actions": {"to_b": {"steps": [{"send": {"b": 1}}]}, "to_a": {"steps": [{"send": {"a": 1}}]},
                                    "away": {"steps": [{"send": {"c": 1}, "app": "other-app"}]}}})",
                    {{"a", "to_b"}, {"b", "to_a"}, {"c", "away"}});
    // From "a", to_b sends to "b", whose to_a sends back to "a", so both inboxes lie on the loop.
    // The order follows the inbox names, which is why to_b, run by "a", comes before to_a.
    EXPECT_EQ(through.found, (std::vector<std::string>{E("actions.to_b.steps", "send_loop", loop("to_b", "a")),
                                                       E("actions.to_a.steps", "send_loop", loop("to_a", "b"))}));

    // "a" reaches the loop of "b" but never comes back to itself.
    Crossed tail(
        R"({"actions": {"first": {"steps": [{"send": {"b": 1}}]}, "second": {"steps": [{"send": {"b": 1}}]}}})",
        {{"a", "first"}, {"b", "second"}});
    // The search from "a" enters the loop at "b" and must still end, so it can't follow an inbox
    // it has already visited without limit.
    EXPECT_EQ(tail.found, std::vector<std::string>{E("actions.second.steps", "send_loop", loop("second", "b"))});
}

TEST(CheckCrossRefsTest, DevicesAndPrivateSources)
{
    const QString clipboard = QStringLiteral(
        "What people copy includes private things. Add top-level \"sync\": \"never\" so the user can't turn on Sync "
        "to My Devices for this app (leave it out only if the app sends copies to the user's other devices)");
    const QString activity = QStringLiteral(
        "Which apps someone uses is private. Add top-level \"sync\": \"never\" so the user can't turn on Sync to My "
        "Devices for this app (leave it out only if the app sends these to the user's other devices)");
    // Expected whenever a devices source exists, sync isn't "never" and no step sends to an own
    // inbox.
    const std::string needsSend =
        E("sources.near.devices", "needs_send",
          "A devices source is for picking where a send step goes. Add a send step with \"to\" bound to the pick, "
          "e.g. { \"send\": { \"messages\": \"$draft\" }, \"to\": \"$picked\" }",
          QStringList{"send"});
    struct Case {
        const char* document;
        std::vector<std::string> expected;
    };
    // With sync "never" the devices source is itself the error and the clipboard gives no warning.
    // Without it, the clipboard and the "front_app" activity are warned about, while activity
    // limited to "mic" and "camera" isn't. A send to an own inbox clears both the needs_send error
    // and the clipboard warning, as the last case shows. The source "x" is a number and is
    // skipped.
    const Case cases[] = {
        {R"({"sync": "never", "sources": {"near": {"devices": "all"}, "copied": {"clipboard": {}}}})",
         {E("sources.near.devices", "sync_never",
            "This app says \"sync\": \"never\", so it can't send to other devices and has no use for the device list. "
            "Remove the devices source or the sync line",
            QStringList{"allowed"})}},
        {R"({"sources": {"near": {"devices": "all"}, "copied": {"clipboard": {}},
                         "apps": {"activity": ["idle", "front_app"]}, "mics": {"activity": ["mic", "camera"]},
                         "x": 3}})",
         {needsSend, W("sources.copied.clipboard", "clipboard_sync", clipboard, QStringList{"never"}),
          W("sources.apps.activity", "activity_sync", activity, QStringList{"never"})}},
        // A send to another app doesn't count; one to an own inbox does.
        {R"({"sources": {"near": {"devices": "all"}, "copied": {"clipboard": {}}},
             "actions": {"out": {"steps": [{"send": {"m": 1}, "app": "other"}]}}})",
         {needsSend, W("sources.copied.clipboard", "clipboard_sync", clipboard, QStringList{"never"})}},
        {R"({"sources": {"near": {"devices": "all"}, "copied": {"clipboard": {}}},
             "actions": {"out": {"steps": [{"send": {"m": "$draft"}, "to": "$near"}]}}})",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(Crossed(c.document).found, c.expected);
    }
}

TEST(CheckCrossRefsTest, CurlAndUntrustedInput)
{
    const QString useFetch = QStringLiteral("This runs curl without a key. Use a fetch source instead: { \"fetch\": "
                                            "\"https://…\", \"raw\": true } writes { "
                                            "status, ms } and needs only net:<host>, no script approval");
    const QString untrusted = QStringLiteral(
        "This step passes an inbox event's contents to a program (an argument, env or cwd). Events come from outside: "
        "copy only an id you expect into state first and look the rest up in your own state");
    // Source "a" passes a connection in its env and is left alone, while the plain value in
    // b_action doesn't exempt its step. In scripts, curl counts as a command at the start of a
    // line, after a path or inside "$(", but not within "libcurl" or as the argument in "run
    // curl". "file.sh" has no entry under "scripts", so there is no text to judge. Only "inbound"
    // is run by an inbox, and its notify step isn't reported because it starts no program.
    Crossed crossed(R"json({
        "scripts": {"lines.sh": "echo hi\ncurl -s https://x", "path.sh": "/usr/bin/curl -s x",
                    "sub.sh": "x=$(curl -s y)", "lib.sh": "uses libcurl here", "bare.sh": "run curl"},
        "sources": {"a": {"cli": "curl", "env": {"TOKEN": "connection:api"}}, "b": {"cli": "curl"},
                    "c": {"cli": "/usr/bin/curl"}, "d": {"script": "lines.sh"}, "e": {"script": "path.sh"},
                    "f": {"script": "sub.sh"}, "g": {"script": "lib.sh"}, "h": {"script": "bare.sh"},
                    "i": {"script": "file.sh"}},
        "actions": {
            "c_action": {"steps": [{"cli": "curl"}]},
            "b_action": {"steps": [{"notify": "x"}, {"script": "sub.sh", "env": {"K": "plain"}}]},
            "inbound": {"steps": [
                {"cli": "tool", "args": ["--id", "{$args.event.id}"]},
                {"notify": "$args.event"},
                {"if": "$x", "then": [{"script": "s", "env": {"E": "$args.event.body"}}],
                 "else": [{"cli": "tool", "cwd": "$args.event"}, {"cli": "tool", "args": ["$args.events"]}]}]}}
    })json",
                    {{"in", "inbound"}});
    // The event warnings come first, then the curl ones, with sources before actions. Actions go
    // by name, so b_action precedes c_action although the document writes them the other way
    // round; steps keep their own order.
    EXPECT_EQ(crossed.found, (std::vector<std::string>{
                                 W("actions.inbound.steps[0]", "untrusted_input", untrusted),
                                 W("actions.inbound.steps[2].then[0]", "untrusted_input", untrusted),
                                 W("actions.inbound.steps[2].else[0]", "untrusted_input", untrusted),
                                 W("actions.inbound.steps[2].else[1]", "untrusted_input", untrusted),
                                 W("sources.b", "use_fetch", useFetch, QStringList{"fetch"}),
                                 W("sources.d", "use_fetch", useFetch, QStringList{"fetch"}),
                                 W("sources.e", "use_fetch", useFetch, QStringList{"fetch"}),
                                 W("sources.f", "use_fetch", useFetch, QStringList{"fetch"}),
                                 W("actions.b_action.steps[1]", "use_fetch", useFetch, QStringList{"fetch"}),
                                 W("actions.c_action.steps[0]", "use_fetch", useFetch, QStringList{"fetch"}),
                             }));
}

// Mostly a test that the check survives such input. One document holds many malformed members, so
// a crash on one of them ends the test, and a few chosen paths show that the sections were really
// read.
TEST(CheckCrossRefsTest, OddShapesInEverySectionAreFindings)
{
    // Nulls, empty names and wrong kinds wherever these sections read a member: each is a
    // finding at its own place, and the check runs to its end.
    CheckContext context(
        parsed(R"json({"schema": "merrowby/v0", "app": "odd-app", "name": "Odd", "permissions": [], "sync": 5,
 "cards": [{"id": "main", "layout": {"canvas": null, "bind": null, "tools": [null], "tones": {}, "background": null, "on_change": null, "readonly": null}},
           {"id": "two", "layout": {"canvas": "x", "bind": "$", "background": {}}}],
 "state": {"a": null, "b": {"sync": true}, "c": {"sync": true, "type": 3}},
 "sources": null,
 "actions": {"warn": {"steps": [{"canvas.clear": null}, {"send": null}, {"send": {"": 1}}]}, "x": null},
 "alarms": {"": null, "a": {"at": null, "time": null, "before": null, "action": null}, "b": {"at": "$", "time": "$", "action": ""}},
 "on_sync": "",
 "views": {"menubar": {"card": null, "label": null, "label_tone": null, "label_icon": null, "label_fill": null, "label_text": null, "in_menu": null, "icon": null},
           "floating": {"tabs": [null, {"card": null, "label": null, "icon": null}], "card": null, "pin": null, "width": null, "chrome": null},
           "phone": {"tabs": null}, "notch": null},
 "shortcuts": {"open": null, "actions": {"warn": [null, 3, {"keys": null, "args": null, "scope": null}], "": {"keys": "+", "on_release": null, "at": null}}},
 "style": {"accent": null, "density": null},
 "oauth": {"": null, "a": {"name": null, "authorize": null, "token": "https://[::1]/t", "client_id": null, "scope": null, "hosts": [null, ""], "redirect": null, "params": {"": null, "x": 5}},
           "b": {"authorize": "https://a.b/c?%zz=1", "token": "https://", "client_id": "$settings.", "hosts": ["a..b", "-a.b", "a.b-"], "params": null}}
})json"));
    // Runs all sections in one go and leaves its findings in the context passed in.
    DocumentChecker(context).check();
    // A set, because one place can have several errors and only its presence matters.
    std::set<std::string> places;
    for (const Issue& issue : context.errors)
        places.insert(issue.path.toStdString());
    // A sample of the places, not the full list: further errors elsewhere don't fail the test. The
    // printed place says which one is missing.
    for (const char* place : {"alarms.a.before", "views.notch", "views.floating.tabs[1].card",
                              "shortcuts.actions.warn[2].args", "style.density", "oauth.a.hosts[0]", "oauth.b.params",
                              "cards[0].layout.on_change", "actions.warn.steps[0].canvas.clear"})
        EXPECT_TRUE(places.count(place)) << place;
    EXPECT_EQ(context.warnings.size(), 2u); // the two sign-ins nothing uses
}

} // namespace
} // namespace merrowby
