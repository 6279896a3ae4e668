/*
 * Checks the rules that sources share whatever their kind: names, having exactly one kind,
 * platforms, timing, conditions and the actions they start. Five of the tests turn small JSON
 * documents into findings and compare them with expected lines, and some then look up the choices
 * one finding offers. The last test skips the findings: it declares the document's names in a
 * CheckContext, runs SourceChecker on the same context and reads what the walk left there. That
 * order matters, since the walk works with what has been declared.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckSources_p.h"
#include "core/validate/DocumentCheck_p.h"
#include "tests/core/validate/DocumentCases.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using DocumentCases::allowedAt;
using DocumentCases::expectCases;
using DocumentCases::validated;

// A document with the sources, the permissions and one action, "refresh".
QString sources(const char* members, const char* permissions = "")
{
    // Both arguments are JSON text pasted in as it stands: an object for members, and quoted names
    // split by commas for permissions. "refresh" is the one action that on_change can name in
    // these documents.
    return QStringLiteral(
               R"({"state": {"n": {"type": "number"}}, "actions": {"refresh": {"steps": [{"increment": {"n": 1}}]}},
        "permissions": [)")
           + QString::fromUtf8(permissions) + QStringLiteral(R"(], "sources": )") + QString::fromUtf8(members) + u'}';
}

// Expected both when a source has no kind and when it has several; in the second case the kinds
// found are added at the end. The order of the names is part of the message.
const std::string allKinds = "A source needs exactly one of 'fetch', 'cli', 'script', 'inbox', 'system', 'devices', "
                             "'clipboard', 'calendar', 'reminders', 'activity', 'folder'";

// A bad name doesn't stop the check of the value: 'my feed' is reported for its space and again
// for being a number. 'now' holds a valid source, so only its name is at fault.
TEST(CheckSourcesTest, NamesShapesAndKinds)
{
    // With two kinds there is no telling which rules apply, so "every": 1 and "platforms": 3 pass
    // without a finding, though each would be wrong for a single fetch. The unknown key is still
    // reported. The kinds found are listed as 'fetch', 'cli', although the document has them the
    // other way round.
    expectCases({
        {R"({"sources": []})", {"E sources | wrong_type | Expected an object, found an array"}},
        {sources(R"({"x": {}})"), {"E sources.x | source_kind | " + allKinds}},
        // Kinds in catalogue order; nothing else of such a source is judged.
        {sources(R"({"x": {"cli": "ls", "fetch": "https://example.com", "every": 1, "platforms": 3, "colour": 1}})"),
         {"E sources.x.colour | unknown_key | Unknown key 'colour' in a source.",
          "E sources.x | source_kind | " + allKinds + " (found 'fetch', 'cli')"}},
        {sources(R"({"x": "ls -l"})"),
         {"E sources.x | wrong_type | Expected a source like { \"cli\": \"lsof\", \"args\": [...], \"every\": 10 }, "
          "found string 'ls -l'"}},
        {sources(R"({"now": {"system": "device"}, "my feed": 1})"),
         {"E sources.my feed | invalid_name | State key 'my feed' must start with a letter or '_' and use only "
          "letters, digits, '_' or '-' (max 40)",
          "E sources.my feed | wrong_type | Expected a source like { \"cli\": \"lsof\", \"args\": [...], \"every\": "
          "10 }, found number 1",
          "E sources.now | reserved_name | 'now' is reserved for $now. Pick another state key"}},
    });
    // A source without a kind is offered the whole catalogue of kinds.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {}})")), "sources.x", "source_kind"), Catalogue::sourceKinds());
}

// For a system source the word decides where it runs: power may list 'ios' and wifi may not. For
// cli the kind alone settles it.
TEST(CheckSourcesTest, Platforms)
{
    // Starts with a space so that a row can put the kind in front, as in "A cli". The message
    // shows the platform's display name and its key side by side: iPhone for 'ios', Desktop for
    // 'macos'.
    const std::string iPhone =
        " source doesn't run on iPhone, so \"platforms\" can't list 'ios'. It only narrows where "
        "the source runs";
    // Each entry is judged by itself and reported at its index, so ["macos", "ios"] on a cli
    // source gives one finding, at platforms[1].
    expectCases({
        {sources(R"({"x": {"cli": "ls", "platforms": ["ios"]}})", R"("cli:ls")"),
         {"E sources.x.platforms[0] | source_platform | A cli" + iPhone}},
        {sources(R"({"x": {"cli": "ls", "platforms": ["macos", "ios"]}})", R"("cli:ls")"),
         {"E sources.x.platforms[1] | source_platform | A cli" + iPhone}},
        {sources(R"({"x": {"system": "wifi", "platforms": ["ios"]}})", R"("wifi.read")"),
         {"E sources.x.platforms[0] | source_platform | A system" + iPhone}},
        {sources(R"({"x": {"system": "power", "platforms": ["ios"]}})", R"("power.read")"), {}},
        // An unknown word runs nowhere.
        {sources(R"({"x": {"system": "lights", "platforms": ["macos"]}})"),
         {"E sources.x.platforms[0] | source_platform | A system source doesn't run on Desktop, so \"platforms\" can't "
          "list 'macos'. It only narrows where the source runs",
          "E sources.x.system | invalid_value | 'lights' isn't something a system source reads."}},
        // Unknown platforms are the platform list's own finding.
        {sources(R"({"x": {"fetch": "https://example.com", "platforms": ["android"]}})", R"("net:example.com")"),
         {"E sources.x.platforms[0] | invalid_value | 'android' is not allowed here."}},
        {sources(R"({"x": {"fetch": "https://example.com", "platforms": "macos"}})", R"("net:example.com")"),
         {"E sources.x.platforms | wrong_type | Expected a list of platforms like [\"macos\"], found string "
          "'macos'"}},
    });
    // cli:ls isn't declared here, but that doesn't matter: the lookup goes by path and code, so
    // other findings are passed over.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"cli": "ls", "platforms": ["ios"]}})")), "sources.x.platforms[0]",
                        "source_platform"),
              QStringList{"macos"});
    // 'lights' is no system word, so there is no platform to offer and the list is empty.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"system": "lights", "platforms": ["macos"]}})")),
                        "sources.x.platforms[0]", "source_platform"),
              QStringList());
}

// Timing follows the same rules for fetch and cli, while some keys belong to one kind and are
// refused elsewhere even when their value is fine, like port 8080 on a cli source.
TEST(CheckSourcesTest, CommandKindsTimingAndSharedKeys)
{
    // 'every' has an inclusive minimum of 5: 5 and 7.5 pass, 4 fails, and 100000 is accepted too.
    // "10" in quotes is text, not a number. In the last row "$y" is valid though "state" doesn't
    // declare it, because a source fills the state key of its own name, even when it comes later
    // in the document.
    expectCases({
        {sources(R"({"x": {"fetch": "https://example.com", "every": 5, "on": "open"}, "y": {"cli": "ls",
            "every": 7.5}, "z": {"script": "a.sh", "every": 100000}})",
                 R"("net:example.com", "cli:ls")"),
         {"E sources.z.script | unknown_script | Script 'a.sh' isn't in \"scripts\"."}},
        {sources(R"({"x": {"fetch": "https://example.com", "every": 4, "on": "start"}, "y": {"cli": "ls",
            "every": "10", "on": true}})",
                 R"("net:example.com", "cli:ls")"),
         {"E sources.x.every | out_of_range | 4 is too small; the minimum is 5",
          "E sources.x.on | invalid_value | 'start' is not allowed here.",
          "E sources.y.every | wrong_type | Expected a number, found string '10'",
          "E sources.y.on | wrong_type | Expected one of 'open', found boolean true"}},
        {sources(R"({"x": {"cli": "ls", "port": 8080, "mode": "push"}})", R"("cli:ls")"),
         {"E sources.x.mode | not_for_this_kind | 'mode' only applies to inbox sources, not cli",
          "E sources.x.port | not_for_this_kind | 'port' only applies to inbox sources, not cli"}},
        {sources(R"({"x": {"fetch": "https://example.com", "ignore": ["com.apple.Terminal"]}})",
                 R"("net:example.com")"),
         {"E sources.x.ignore | not_for_this_kind | 'ignore' only applies to a clipboard source (the apps whose "
          "copies it skips), not fetch"}},
        {sources(R"({"x": {"fetch": "https://example.com", "when": "$y"}, "y": {"fetch": "https://example.com",
            "when": "$nope"}})",
                 R"("net:example.com")"),
         {"E sources.y.when | unknown_root | '$nope' is not a state key, step result or built-in root. Declare it "
          "under \"state\", or fill it with a source."}},
    });
}

// on_change is either an action's name or an object with 'action' and an optional 'watch'.
TEST(CheckSourcesTest, OnChange)
{
    // Without 'action' the missing key is the sole finding; the unknown "$nope" in 'watch' isn't
    // reported as well. A wrong type is reported where it stands: at on_change for the short form,
    // at on_change.action for the object.
    expectCases({
        {sources(R"({"x": {"fetch": "https://example.com", "on_change": "refresh"}, "y": {"fetch":
            "https://example.com", "on_change": {"action": "refresh", "watch": "$y"}}})",
                 R"("net:example.com")"),
         {}},
        {sources(R"({"x": {"fetch": "https://example.com", "on_change": "refrsh"}})", R"("net:example.com")"),
         {"E sources.x.on_change | unknown_action | Action 'refrsh' does not exist. Did you mean 'refresh'?"}},
        {sources(R"({"x": {"fetch": "https://example.com", "on_change": {"watch": "$nope"}}})", R"("net:example.com")"),
         {"E sources.x.on_change.action | missing_key | on_change needs 'action'"}},
        {sources(R"({"x": {"fetch": "https://example.com", "on_change": {"action": "refresh", "then": 1}}})",
                 R"("net:example.com")"),
         {"E sources.x.on_change.then | unknown_key | Unknown key 'then' in on_change."}},
        {sources(R"({"x": {"fetch": "https://example.com", "on_change": 5}, "y": {"fetch": "https://example.com",
            "on_change": {"action": 5}}})",
                 R"("net:example.com")"),
         {"E sources.x.on_change | wrong_type | Expected text, found number 5",
          "E sources.y.on_change.action | wrong_type | Expected text, found number 5"}},
    });
    // The choices are the actions the document declares, which here is just one.
    EXPECT_EQ(allowedAt(validated(sources(R"({"x": {"fetch": "https://example.com", "on_change": {}}})")),
                        "sources.x.on_change.action", "missing_key"),
              QStringList{"refresh"});
}

// A source hands its on-change action the new value and the one before; the action reads them
// without declaring them.
TEST(CheckSourcesTest, OnChangeActionsReadTheArgsTheyAreHanded)
{
    // The prompt reads three args and the action declares none. An on_change source hands over
    // 'value' and 'previous'; 'event' comes only with an inbox's on_receive, so it is the one left
    // undeclared.
    const char* document = R"({"state": {"n": {"type": "number"}}, "actions": {"changed": {
        "confirm": "From {$args.previous} to {$args.value} and {$args.event}?", "steps": [{"increment": {"n": 1}}]}},
        "sources": {"x": {"fetch": "https://example.com", "on_change": "changed"}}, "permissions": ["net:example.com"]})";
    expectCases({{document,
                  {"E actions.changed.confirm | unknown_arg | Arg 'event' isn't declared. Add it to the action's "
                   "\"args\", e.g. \"args\": { \"event\": \"text\" }."}}});
}

// What the walk records for the checks after it.
TEST(CheckSourcesTest, RecordsTriggersInboxesAndPorts)
{
    // Two sources name real actions and two name actions that don't exist, so the records can be
    // compared for both. 'other' is declared but nothing starts it, so it must not turn up in the
    // results.
    const JSONValue document = ValidatorTestSupport::parsed(R"({
        "actions": {"refresh": {}, "handle": {}, "other": {}},
        "sources": {
            "a": {"fetch": "https://example.com", "on_change": "refresh"},
            "b": {"inbox": "hooks", "on_receive": "handle", "port": 23518},
            "c": {"inbox": "agent", "on_receive": "nope", "port": 23519},
            "d": {"fetch": "https://example.com", "on_change": "missing"}
        }
    })");
    // All three steps share this context. Sources and actions are declared first so that their
    // names are in place when the walk meets on_change and on_receive.
    CheckContext context(document);
    DocumentChecker declarations(context);
    declarations.declareSources(*document.objectValue());
    declarations.declareActions(*document.objectValue());
    SourceChecker(context).checkSources(document[QStringLiteral("sources")]);

    // The args depend on the trigger: two from on_change, six from on_receive. 'nope' and
    // 'missing' get no entry because they aren't actions. The inbox 'agent' still counts as a name
    // and its port is still listened on, but with no real receiver it is left out of
    // inboxReceivers.
    const QMap<QString, std::set<QString>> implicitArgs{
        {"refresh", {"value", "previous"}},
        {"handle", {"event", "from", "from_id", "file", "from_app", "from_app_name"}}};
    EXPECT_EQ(context.implicitArgs, implicitArgs);
    EXPECT_EQ(context.inboxNames, (std::set<QString>{"agent", "hooks"}));
    EXPECT_EQ(context.inboxReceivers, (QMap<QString, QString>{{"hooks", "handle"}}));
    EXPECT_EQ(context.inboxActions, std::set<QString>{"handle"});
    EXPECT_EQ(context.listenPorts, (std::set<int>{23518, 23519}));

    // Joins each need's path and permission into one string, so that a mismatch is easy to read.
    // Each need recorded here must carry a permission, since it is dereferenced.
    std::vector<std::string> needs;
    for (const CheckContext::Need& need : context.needs)
        needs.push_back((need.path + " " + need.need.permission->string()).toStdString());
    // The order is checked as well: sources as they stand in the document and, within an inbox,
    // the port before the name. c and d are included, so an unknown action doesn't cancel what a
    // source needs.
    EXPECT_EQ(needs, (std::vector<std::string>{"sources.a.fetch net:example.com", "sources.b.port listen:23518",
                                               "sources.b.inbox inbox:hooks", "sources.c.port listen:23519",
                                               "sources.c.inbox inbox:agent", "sources.d.fetch net:example.com"}));
}

} // namespace
} // namespace merrowby
