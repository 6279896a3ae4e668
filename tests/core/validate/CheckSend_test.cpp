/*
 * Covers the send step: which inbox it names, which app and devices it goes to, what file or alert
 * it carries and which permission it asks for. The tests hand tables of steps to runCases, which
 * parses the app document, sets the app's inboxes and leaves the comparison to
 * StepCases::expectCase. The document matters to the result, because the app's own id and its
 * "sync" line change what a send may do. The texts and hint lists that several cases expect are
 * shared constants.
 */
#include "core/validate/CheckSend_p.h"
#include "core/validate/CheckSteps_p.h"
#include "tests/core/validate/StepCases.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

using StepCases::Case;

// Each case is one step at "s" of an app "notes" with the inboxes "messages" and "notes-in";
// `document` holds the app's top-level members.
void runCases(const char* document, const std::vector<Case>& cases)
{
    // The document is parsed anew for each case, so no case sees errors or needs left by an
    // earlier one.
    for (const Case& c : cases) {
        CheckContext context(parsed(document));
        // The names are set directly because the documents used here declare no sources. Without
        // them "messages" would be an unknown inbox in nearly every case.
        context.inboxNames = {QStringLiteral("notes-in"), QStringLiteral("messages")};
        StepCases::expectCase(context, c);
    }
}

// The hint list for inbox names, in sorted order; the context above is given the same two names
// the other way round.
const QStringList inboxes{"messages", "notes-in"};
const QStringList appAllowed{"<app id>", "$args.from_app"};
const QStringList hints{"$args.from_id", "$picked", "dev_…", "[\"dev_…\", …]"};
// "devices" is offered only when the step names another app. Without 'app' the same word is
// refused, as the cases for 'to' show.
const QStringList appHints = QStringList{"devices"} + hints;
// For a 'to' that is text but neither a device id nor an accepted word or binding. An empty text,
// or a value of the wrong type, gets a more general message that mentions lists too.
const QString toMessage = "send 'to' is a device id like \"dev_7k2m9q\" (see merrowby devices), a binding like "
                          "\"$args.from_id\" to reply to the device that sent, or a binding to devices picked from a "
                          "devices source";
// Used for both a malformed id and an entry that isn't text; the code, invalid_value or
// wrong_type, tells them apart.
const QString entryMessage =
    "Each entry of a 'to' list is a device id like \"dev_7k2m9q\", or a binding like \"$args.from_id\"";

TEST(CheckSendTest, InboxesAppsAndNeeds)
{
    // With another app as target, inbox names are checked for their form and for reserved names
    // but not against this app's list, so "commands" passes. Without 'app', the unknown "mesages"
    // gives an error and still lists its need. Two inboxes in one step give one shared error,
    // their own errors and a need each. An empty object lists no need, and when send isn't an
    // object the wrong 'app' and 'to' go unreported.
    runCases(
        R"({"app": "notes"})",
        {
            {R"({"send": {"messages": {"text": "$now"}}, "as": "sent"})", {}, {"send:messages@s.send"}},
            {R"({"send": {"mesages": 1}})",
             {{"s.send.mesages", "unknown_inbox",
               "'mesages' isn't one of this app's inbox sources. send delivers to the same app's inbox on the "
               "user's other devices, so add a source like { \"inbox\": \"mesages\" }. Did you mean 'messages'?",
               inboxes}},
             {"send:mesages@s.send"}},
            {R"({"send": {"messages": "$nope"}, "app": "pomodoro"})",
             {{"s.send.messages", "unknown_root",
               "'$nope' is not a state key, step result or built-in root. Declare it under \"state\", or fill "
               "it with a source.",
               QStringList{"$now"}}},
             {"send:pomodoro/messages@s.send"}},
            {R"({"send": {"commands": 1}, "app": "$now"})", {}, {"send:*/commands@s.send"}},
            {R"({"send": {"commands": 1}, "app": "Pomodoro"})",
             {{"s.app", "invalid_id", "send 'app' is an app id: kebab-case, 3–40 characters, like \"pomodoro\"",
               appAllowed}},
             {"send:*/commands@s.send"}},
            {R"({"send": {"commands": 1}, "app": "notes"})",
             {{"s.app", "invalid_value",
               "send 'app' names this app itself. Leave 'app' out to send to its own copies on your other "
               "devices"}},
             {"send:*/commands@s.send"}},
            {R"({"send": {"commands": 1}, "app": ""})",
             {{"s.app", "wrong_type",
               "send 'app' is another app's id, like \"pomodoro\", or a binding like \"$args.from_app\"", appAllowed}},
             {"send:*/commands@s.send"}},
            {R"({"send": {"Commands": 1, "state-0123456789abcdef": 2}, "app": "timer"})",
             {{"s.send", "invalid_value", "A send step names exactly one inbox. Use one step per inbox", inboxes},
              {"s.send.Commands", "invalid_id", "'Commands' isn't an inbox name: kebab-case, like \"commands\""},
              {"s.send.state-0123456789abcdef", "reserved_name",
               "'state-0123456789abcdef' carries another app's synced state, which only that app's "
               "own copies change. Send to one of its inbox sources instead"}},
             {"send:timer/Commands@s.send", "send:timer/state-0123456789abcdef@s.send"}},
            {R"({"send": {}})",
             {{"s.send", "invalid_value", "A send step names exactly one inbox. Use one step per inbox", inboxes}}},
            {R"({"send": "messages", "app": 1, "to": 2})",
             {{"s.send", "wrong_type",
               "Expected an object like { \"messages\": { \"text\": \"$draft\" } }: one of this app's inbox "
               "names and the value, found string 'messages'"}}},
        });
}

// Errors in file, alert and to don't affect the permission, and each key is judged by itself, so
// one step can report all three.
TEST(CheckSendTest, FileAlertAndDevices)
{
    // A list of devices holds 1 to 10 entries. The long one has 4 + 6 + 1 = 11 and gives a single
    // error at "s.to", with none for its repeated ids; a list of valid length reports each bad
    // entry by index, such as "s.to[2]". "dev_1abcde" is refused although it is as long as the
    // valid id. Line breaks inside the raw string are plain JSON whitespace.
    runCases(R"({"app": "notes"})",
             {
                 {R"({"send": {"messages": 1}, "file": "$now", "alert": "New {$now}", "to": "dev_7k2m9q"})",
                  {},
                  {"send:messages@s.send"}},
                 {R"({"send": {"messages": 1}, "file": 3, "alert": "", "to": "devices"})",
                  {{"s.file", "wrong_type",
                    "send 'file' is a path, usually a binding like \"$img\" from screen.capture's 'as'",
                    QStringList{"$<step result>", "$args.file"}},
                   {"s.alert", "invalid_value", "send 'alert' can't be empty. Leave it out for a quiet send",
                    QStringList{"a string"}},
                   {"s.to", "invalid_value", toMessage, hints}},
                  {"send:messages@s.send"}},
                 {R"({"send": {"commands": 1}, "app": "timer", "file": "$now", "alert": 5, "to": "devices"})",
                  {{"s.file", "not_for_this_kind",
                    "A send to another app ('app') can't carry a file yet. Send the file to the app's own copies, or "
                    "put a link in the value"},
                   {"s.alert", "wrong_type",
                    "send 'alert' is one short line of text, like \"New screenshot\" or \"{$draft}\"",
                    QStringList{"a string"}}},
                  {"send:timer/commands@s.send"}},
                 {R"({"send": {"messages": 1}, "to": ["dev_7k2m9q", "$now", "dev_1abcde", 4]})",
                  {{"s.to[2]", "invalid_value", entryMessage, QStringList{"dev_…", "$args.from_id"}},
                   {"s.to[3]", "wrong_type", entryMessage, QStringList{"dev_…", "$args.from_id"}}},
                  {"send:messages@s.send"}},
                 {R"({"send": {"messages": 1}, "to": ["dev_7k2m9q", "dev_7k2m9q", "dev_7k2m9q", "dev_7k2m9q",
                     "dev_7k2m9q", "dev_7k2m9q", "dev_7k2m9q", "dev_7k2m9q", "dev_7k2m9q", "dev_7k2m9q",
                     "dev_7k2m9q"]})",
                  {{"s.to", "invalid_value",
                    "send 'to' as a list names 1 to 10 device ids. Leave 'to' out to send to every device", hints}},
                  {"send:messages@s.send"}},
                 {R"({"send": {"commands": 1}, "app": "timer", "to": []})",
                  {{"s.to", "invalid_value",
                    "send 'to' as a list names 1 to 10 device ids. Leave 'to' out to send to every device", appHints}},
                  {"send:timer/commands@s.send"}},
                 {R"({"send": {"messages": 1}, "to": ""})",
                  {{"s.to", "invalid_value",
                    "send 'to' is a device id, a list of them, or a binding like \"$args.from_id\". Leave it out to "
                    "send to every device",
                    hints}},
                  {"send:messages@s.send"}},
                 {R"({"send": {"messages": 1}, "to": {}})",
                  {{"s.to", "wrong_type",
                    "send 'to' is a device id, a list of them, or a binding like \"$args.from_id\". Leave it out to "
                    "send to every device",
                    hints}},
                  {"send:messages@s.send"}},
             });
}

// "sync": "never" rules out sends that leave this device. A send to another app without 'to' stays
// allowed, while one to the app's own inbox is refused at "s.send".
TEST(CheckSendTest, AnAppThatNeverSyncsSendsOnlyToOtherAppsHere)
{
    // The common start of two messages. The endings differ in what to remove: the whole send step,
    // or just its 'to' when another app is named.
    const QString never = "This app says \"sync\": \"never\", so it can't send to other devices. Remove the send step";
    // The needs are listed even where the send is refused, so an error here doesn't hide the
    // permission from the result.
    runCases(R"({"app": "notes", "sync": "never"})",
             {
                 {R"({"send": {"messages": 1}})",
                  {{"s.send", "sync_never", never + " or the sync line", QStringList{"allowed"}}},
                  {"send:messages@s.send"}},
                 {R"({"send": {"commands": 1}, "app": "timer"})", {}, {"send:timer/commands@s.send"}},
                 {R"({"send": {"commands": 1}, "app": "timer", "to": "devices"})",
                  {{"s.to", "sync_never", never + "'s 'to' or the sync line", QStringList{"allowed"}}},
                  {"send:timer/commands@s.send"}},
             });
}

} // namespace
} // namespace merrowby
