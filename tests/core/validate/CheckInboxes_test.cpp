/*
 * Checks inbox sources by wrapping each one in a full document, validating it and comparing the
 * findings as text lines of the form "E path | code | message", with W for a warning. Small
 * helpers build the document and the expected lines so that a case shows only the members under
 * test. Because the whole document is judged, permissions take part in every case: an undeclared
 * one adds an error and an unused one adds a warning. Allowed values are not in those lines and
 * are read separately through allowedAt.
 */
#include "core/validate/CheckSources_p.h"
#include "tests/core/validate/DocumentCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using DocumentCases::allowedAt;
using DocumentCases::expectCases;
using DocumentCases::validated;

// A document with the sources, the permissions and one action, "handle".
QString sources(const QString& members, const char* permissions = "")
{
    // Both arguments are pasted in as raw JSON. "members" brings its own braces, while
    // "permissions" goes between the brackets, so its entries need their quotes and commas; left
    // empty, it gives []. The state value n exists because the "handle" action increments it.
    return QStringLiteral(
               R"({"state": {"n": {"type": "number"}}, "actions": {"handle": {"steps": [{"increment": {"n": 1}}]}},
        "permissions": [)")
           + QString::fromUtf8(permissions) + QStringLiteral(R"(], "sources": )") + members + u'}';
}

// One source, "x", on inbox "agent" with that permission declared, so a case sees no permission
// finding unless it causes one. The text lands after a comma and must hold at least one member:
// "max": 50 becomes {"x": {"inbox": "agent", "max": 50}}.
QString inbox(const char* members)
{
    return sources(QStringLiteral(R"({"x": {"inbox": "agent", )") + QString::fromUtf8(members) + QStringLiteral("}}"),
                   R"("inbox:agent")");
}

// The path points at the key that brings the need: ".inbox" for an inbox: permission and ".port"
// for a listen: one.
std::string missing(const std::string& path, const std::string& permission)
{
    return "E " + path + " | missing_permission | This source needs the permission '" + permission
           + "'. Add it to \"permissions\"";
}

const std::string dottedPayload = "'select' is a dotted path into the payload, like \"hook_event_name\" (no '$')";

// When two sources share an inbox name, the finding falls on the one whose key sorts later: "b" is
// reported although it is written before "a".
TEST(CheckInboxesTest, Names)
{
    // Starts with the quote that closes the inbox name, so it is appended directly to the name in
    // the expected line.
    const std::string kebab = "' must be kebab-case (lowercase letters, digits and '-'), e.g. \"agent\"";
    // "state-" followed by 16 lowercase hex digits is reserved, while the four digits of
    // state-0123 are fine. The same 16 with capitals fail the kebab-case rule first and get no
    // reserved_name. With "inbox": 5, neither port 80 nor mode "stack" is reported, though both
    // are refused on an inbox with a proper name.
    expectCases({
        {sources(R"({"x": {"inbox": "agent"}})", R"("inbox:agent")"), {}},
        {sources(R"({"x": {"inbox": "agent"}})"), {missing("sources.x.inbox", "inbox:agent")}},
        // A malformed name still needs its permission.
        {sources(R"({"x": {"inbox": "Agent_1"}})"),
         {"E sources.x.inbox | invalid_id | Inbox name 'Agent_1" + kebab, missing("sources.x.inbox", "inbox:Agent_1")}},
        {sources(R"({"x": {"inbox": "state-0123456789abcdef"}, "y": {"inbox": "state-0123"},
            "z": {"inbox": "state-0123456789ABCDEF"}})",
                 R"("inbox:state-0123456789abcdef", "inbox:state-0123", "inbox:state-0123456789ABCDEF")"),
         {"E sources.x.inbox | reserved_name | Inbox names like 'state-0123456789abcdef' are kept for synced state. "
          "Pick another name, like \"updates\"",
          "E sources.z.inbox | invalid_id | Inbox name 'state-0123456789ABCDEF" + kebab}},
        {sources(R"({"b": {"inbox": "agent"}, "a": {"inbox": "agent"}})", R"("inbox:agent")"),
         {"E sources.b.inbox | duplicate_inbox | Two sources use inbox 'agent'. Inbox names are unique per app"}},
        // A name that is no text ends the inbox's own checks; its "on_change" is still judged.
        {sources(R"({"x": {"inbox": 5, "port": 80, "mode": "stack", "on_change": "nope"}})"),
         {"E sources.x.inbox | wrong_type | Expected text, found number 5",
          "E sources.x.on_change | unknown_action | Action 'nope' does not exist."}},
    });
}

// Naming a second kind, such as "cli", ends the source's checks with a single source_kind error.
// Its inbox then no longer counts as using the permission, hence the warning that comes with it.
TEST(CheckInboxesTest, KeysModeSelectAndActions)
{
    // "max" is judged twice, for whether it applies and for its range of 1 to 500. With "mode":
    // "stack" and 501, the bad mode, the key that doesn't apply and the range each get a finding.
    expectCases({
        {inbox(R"("every": 10, "when": "$on", "ignore": [], "cli": "ls")"),
         {"E sources.x | source_kind | A source needs exactly one of 'fetch', 'cli', 'script', 'inbox', 'system', "
          "'devices', 'clipboard', 'calendar', 'reminders', 'activity', 'folder' (found 'cli', 'inbox')",
          "W permissions[0] | unused_permission | 'inbox:agent' is never used"}},
        {inbox(R"("every": 10, "when": "$on", "ignore": [])"),
         {"E sources.x.every | not_for_this_kind | 'every' doesn't apply to an inbox source: events are pushed to it",
          "E sources.x.ignore | not_for_this_kind | 'ignore' doesn't apply to an inbox source: events are pushed to it",
          "E sources.x.when | not_for_this_kind | 'when' doesn't apply to an inbox source: events are pushed to it"}},
        {inbox(R"("mode": "push", "max": 500, "select": "data.object.id", "on_receive": "handle")"), {}},
        {inbox(R"("max": 50)"), {"E sources.x.max | not_for_this_kind | 'max' only applies with \"mode\": \"push\""}},
        {inbox(R"("mode": "stack", "max": 501)"),
         {"E sources.x.mode | invalid_value | 'stack' is not allowed here.",
          "E sources.x.max | not_for_this_kind | 'max' only applies with \"mode\": \"push\"",
          "E sources.x.max | out_of_range | 501 is too large; the maximum is 500"}},
        {inbox(R"("mode": "push", "max": 0)"), {"E sources.x.max | out_of_range | 0 is too small; the minimum is 1"}},
        {inbox(R"("select": "$event.type")"), {"E sources.x.select | invalid_value | " + dottedPayload}},
        {inbox(R"("on_receive": "handel")"),
         {"E sources.x.on_receive | unknown_action | Action 'handel' does not exist. Did you mean 'handle'?"}},
        {inbox(R"("on_receive": ["handle"])"), {"E sources.x.on_receive | wrong_type | Expected text, found an array"}},
    });
    // "stack" is near neither mode, so the message suggests nothing and the choices appear only in
    // the allowed values.
    EXPECT_EQ(allowedAt(validated(inbox(R"("mode": "stack")")), "sources.x.mode", "invalid_value"),
              (QStringList{"last", "push"}));
}

// "verify" is a preset name or an object whose "hmac_sha256" names a connection. Leaving that key
// out gives the same invalid_value as a bad one, while a missing "header" is not reported.
TEST(CheckInboxesTest, VerifyAndSendingApps)
{
    // Serves both ends of the count: an empty list and one of 21 entries get the same words.
    const std::string listsOneTo20 = "'from_apps' lists 1 to 20 app ids. Leave it out so no other app can send here";
    // Entries are judged one by one, each at its own index: "ab" is too short, "Timer" has a
    // capital and 3 is no text, while "pomodoro" at index 0 passes.
    const std::string entry = "Each entry of 'from_apps' is an app id: kebab-case, 3–40 characters, like \"pomodoro\"";
    // Shared by two codes: invalid_value for other text such as "all", and wrong_type for a value
    // that is neither text nor a list.
    const std::string shape =
        "'from_apps' is \"any\" (every app the user lets send to it) or a list of app ids like [\"pomodoro\"]";
    // Holds "app-0" to "app-19", each followed by a comma and a space, which the two lists below
    // treat differently.
    QString ids20;
    for (int i = 0; i < 20; ++i)
        ids20 += QStringLiteral("\"app-%1\", ").arg(i);
    // Cuts the last comma and space, since JSON allows no trailing comma; this is the longest list
    // accepted.
    const QByteArray twenty = (QStringLiteral(R"("from_apps": [)") + ids20.chopped(2) + u']').toUtf8();
    // Keeps the trailing comma and adds "app-20" after it, making 21 entries, one too many.
    const QByteArray twentyOne = (QStringLiteral(R"("from_apps": [)") + ids20 + QStringLiteral("\"app-20\"]")).toUtf8();
    expectCases({
        {inbox(R"("verify": "stripe")"), {}},
        {inbox(R"("verify": {"hmac_sha256": "connection:hooks", "header": "X-Signature"})"), {}},
        {inbox(R"("verify": "slack")"), {"E sources.x.verify | invalid_value | Unknown verify preset 'slack'"}},
        {inbox(R"("verify": {"header": "X-Signature", "algo": 1})"),
         {"E sources.x.verify.algo | unknown_key | Unknown key 'algo' in verify.",
          "E sources.x.verify.hmac_sha256 | invalid_value | 'hmac_sha256' is \"connection:<name>\": the signing "
          "secret stays in the keyring"}},
        {inbox(R"("verify": {"hmac_sha256": "whsec_abc"})"),
         {"E sources.x.verify.hmac_sha256 | invalid_value | 'hmac_sha256' is \"connection:<name>\": the signing "
          "secret stays in the keyring"}},
        {inbox(R"("verify": true)"), {"E sources.x.verify | wrong_type | Expected an object, found boolean true"}},
        {inbox(R"("from_apps": "any")"), {}},
        {inbox(twenty.constData()), {}},
        {inbox(R"("from_apps": [])"), {"E sources.x.from_apps | invalid_value | " + listsOneTo20}},
        {inbox(twentyOne.constData()), {"E sources.x.from_apps | invalid_value | " + listsOneTo20}},
        {inbox(R"("from_apps": ["pomodoro", "ab", "Timer", 3])"),
         {"E sources.x.from_apps[1] | invalid_id | " + entry, "E sources.x.from_apps[2] | invalid_id | " + entry,
          "E sources.x.from_apps[3] | invalid_id | " + entry}},
        {inbox(R"("from_apps": "all")"), {"E sources.x.from_apps | invalid_value | " + shape}},
        {inbox(R"("from_apps": 3)"), {"E sources.x.from_apps | wrong_type | " + shape}},
    });
    EXPECT_EQ(allowedAt(validated(inbox(R"("from_apps": 3)")), "sources.x.from_apps", "wrong_type"),
              (QStringList{"any", "[\"<app id>\", …]"}));
    EXPECT_EQ(allowedAt(validated(inbox(R"("verify": "slack")")), "sources.x.verify", "invalid_value"),
              (QStringList{"stripe", "github"}));
}

// A port must be a whole number from 1024 to 65535. Past that test it counts as used even when
// another rule refuses it: 47311 is reserved and still reported as lacking its listen: permission.
TEST(CheckInboxesTest, Ports)
{
    // Declares all four ports, so the fourth is refused only for the count. No unused_permission
    // warning is expected for 23521, which shows that the refused port still counts as using its
    // permission.
    const char* declared = R"("inbox:a", "inbox:b", "inbox:c", "inbox:d", "listen:23518", "listen:23519",
        "listen:23520", "listen:23521")";
    // 1e300 is whole but far beyond any integer type, and must be reported as too large, so the
    // range has to be judged before the number is narrowed. Several rules can fall on one port:
    // the ios inbox with "verify" gets a platform, a signature and a permission finding, all at
    // sources.x.port.
    expectCases({
        {inbox(R"("port": 23518)"), {missing("sources.x.port", "listen:23518")}},
        {sources(R"({"x": {"inbox": "agent", "port": 23518}})", R"("inbox:agent", "listen:23518")"), {}},
        // Out of range or not whole: nothing is recorded.
        {inbox(R"("port": 80)"), {"E sources.x.port | out_of_range | 80 is too small; the minimum is 1024"}},
        {inbox(R"("port": 8080.5)"), {"E sources.x.port | wrong_type | Expected a whole number, found 8080.5"}},
        {inbox(R"("port": "8080")"), {"E sources.x.port | wrong_type | Expected a whole number, found string '8080'"}},
        {inbox(R"("port": 65536)"), {"E sources.x.port | out_of_range | 65536 is too large; the maximum is 65535"}},
        {inbox(R"("port": 1e300)"), {"E sources.x.port | out_of_range | 1e+300 is too large; the maximum is 65535"}},
        {inbox(R"("port": 47311)"),
         {"E sources.x.port | reserved_port | Port 47311 is Merrowby's own (its MCP server and token inboxes). Pick "
          "another, like 23518, or leave 'port' out: merrowby-hook and POST /inbox/<app>/<inbox> already reach this "
          "inbox",
          missing("sources.x.port", "listen:47311")}},
        {sources(R"({"a": {"inbox": "a", "port": 23518}, "b": {"inbox": "b", "port": 23519},
            "c": {"inbox": "c", "port": 23520}, "d": {"inbox": "d", "port": 23521}})",
                 declared),
         {"E sources.d.port | too_many_ports | An app listens on at most 3 ports"}},
        {sources(R"({"a": {"inbox": "a", "port": 23518}, "b": {"inbox": "b", "port": 23518}})",
                 R"("inbox:a", "inbox:b", "listen:23518")"),
         {"E sources.b.port | duplicate_port | Two inboxes listen on port 23518. One port feeds one inbox"}},
        {inbox(R"("port": 23518, "platforms": ["ios"], "verify": "github")"),
         {"E sources.x.port | not_on_this_platform | Only the computer listens on a port. Add \"macos\" to this "
          "source's platforms, or leave 'port' out",
          "E sources.x.port | not_with_verify | An inbox with 'verify' checks every event's signature, which a post "
          "to its port doesn't carry. Leave 'port' out, or use another inbox for the port",
          missing("sources.x.port", "listen:23518")}},
    });
    // The missing listen: permission is reported at this same path, so the code is needed as well
    // to pick the right finding.
    EXPECT_EQ(
        allowedAt(validated(inbox(R"("port": 23518, "platforms": ["ios"])")), "sources.x.port", "not_on_this_platform"),
        QStringList{"macos"});
}

} // namespace
} // namespace merrowby
