/*
 * Compares pairs of app definitions through AppDiff::changes and checks the exact words of each
 * change: a summary for people and a detail with the raw values. Most tests are tables of an old
 * and an updated JSON text, run through one helper that joins the changes into a single string.
 * The others check the order of the changes, the names given to places inside a value, and the
 * line counts of scripts. An exact match matters because names from the app are escaped in the
 * summary and left as they are in the detail.
 */
#include "core/review/AppDiff.h"
#include "core/review/AppDiffChanges.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

using TestJson::json;

namespace {

// "summary || detail" per change, one per line, for readable comparisons.
std::string review(const char* old, const char* updated)
{
    // Each change ends with a newline, so an empty result means no change at all, and a comparison
    // covers the number and order of changes as well as their words.
    std::string out;
    for (const AppDiff::Change& change : AppDiff::changes(json(old), json(updated)))
        out += (change.summary + QStringLiteral(" || ") + change.detail).toStdString() + "\n";
    return out;
}

TEST(AppDiffChanges, LooksAloneGiveNothing)
{
    struct Case {
        const char* what;
        const char* old;
        const char* updated;
    };
    // Names, icons, card text, colours, style and views give no change. Members are compared
    // whatever their order, and text by its canonical form: é as one character equals e followed
    // by a combining accent, in keys as in values. Card elements count by presence, so a second
    // copy of a button adds nothing.
    const Case cases[] = {
        {"equal", R"({"permissions":["notify"],"cards":[{"button":"A","action":"a"}]})",
         R"({"permissions":["notify"],"cards":[{"button":"A","action":"a"}]})"},
        {"looks", R"({"name":"A","icon":"x","cards":[{"text":"Hi","hue":"red"}],"style":{"accent":"#000"}})",
         R"({"name":"B","icon":"y","cards":[{"text":"Ho"}],"views":{"main":{"width":"wide"}}})"},
        {"member order", R"({"actions":{"a":{"steps":[{"set":{"x":1,"y":2}}]}},"cards":[{"action":"a","button":"A"}]})",
         R"({"cards":[{"button":"A","action":"a"}],"actions":{"a":{"steps":[{"set":{"y":2,"x":1}}]}}})"},
        {"composed and decomposed text",
         "{\"actions\":{\"caf\u00e9\":[{\"set\":{\"k\":\"\u00e9\"}}]},\"cards\":[{\"button\":\"\u00e9\",\"action\":"
         "\"a\"}],"
         "\"state\":{\"\u00e9\":{\"sync\":true}}}",
         "{\"actions\":{\"cafe\u0301\":[{\"set\":{\"k\":\"e\u0301\"}}]},\"cards\":[{\"button\":\"e\u0301\",\"action\":"
         "\"a\"}],"
         "\"state\":{\"e\u0301\":{\"sync\":true}}}"},
        {"a duplicate of an element already there", R"({"cards":[{"button":"A","action":"a"}]})",
         R"({"cards":[{"button":"A","action":"a"},{"button":"A","action":"a"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(review(c.old, c.updated), "");
    }
    // A duplicate is still a new fingerprint: the caller copes with an empty review.
    EXPECT_NE(AppDiff::fingerprint(json(R"({"cards":[{"button":"A","action":"a"}]})")),
              AppDiff::fingerprint(json(R"({"cards":[{"button":"A","action":"a"},{"button":"A","action":"a"}]})")));
}

// An entry's summary gives first what it now does or no longer does, then the places that differ.
// A fetch that moves to another path on the same host has no new effect, so only its place is
// named.
TEST(AppDiffChanges, SectionsEntryByEntry)
{
    struct Case {
        const char* what;
        const char* old;
        const char* updated;
        const char* review;
    };
    // Up to three differing places are spelled out and the rest counted, so five give "and 2
    // more". Lists of different length are compared as a whole: one step against two gives "its
    // value", with both lists in the detail. A backtick in a name becomes an apostrophe in the
    // summary, where it would end the quoted name. The final newline of a script starts no further
    // line: a, b, c against a, x, c, y share two lines, so two are added and one is removed.
    const Case cases[] = {
        {"new toggle setting", R"({})", R"({"settings":{"dark":{"type":"toggle"}}})",
         "New setting `dark`: a toggle setting || New setting `dark`: {\"type\":\"toggle\"}\n"},
        {"removed source, name with a backtick", R"({"sources":{"a`b":{"fetch":"x"},"keep":{}}})",
         R"({"sources":{"keep":{}}})", "Removes source `a'b` || Removes source `a`b`\n"},
        {"fetch path changes, host stays", R"({"actions":{"load":{"steps":[{"fetch":"https://api.example.com/a"}]}}})",
         R"({"actions":{"load":{"steps":[{"fetch":"https://api.example.com/b"}]}}})",
         "Action `load` changes step 1 (fetch) || Action `load` changes: "
         "steps.0.fetch: \"https://api.example.com/a\" → \"https://api.example.com/b\"\n"},
        {"more than three differing leaves, and what the action now does",
         R"({"actions":{"a":[{"set":{"k":1,"l":1,"m":1,"n":1,"o":1}}]}})",
         R"({"actions":{"a":[{"set":{"k":2,"l":2,"m":2,"n":2,"o":2}},{"open":"https://x.org"}]}})",
         "Action `a` now also opens x.org; changes its value || Action `a` changes: "
         "[{\"set\":{\"k\":1,\"l\":1,\"m\":1,\"n\":1,\"o\":1}}] → "
         "[{\"set\":{\"k\":2,\"l\":2,\"m\":2,\"n\":2,\"o\":2}},{\"open\":\"https://x.org\"}]\n"},
        {"five places, and the leaves past three counted",
         R"({"actions":{"a":{"steps":[{"set":{"k":1,"l":1,"m":1,"n":1,"o":1}}]}}})",
         R"({"actions":{"a":{"steps":[{"set":{"k":2,"l":2,"m":2,"n":2,"o":2}}]}}})",
         "Action `a` changes step 1 (k), step 1 (l), step 1 (m) and 2 more places || Action `a` changes: "
         "steps.0.set.k: 1 → 2; steps.0.set.l: 1 → 2; steps.0.set.m: 1 → 2; and 2 more\n"},
        {"four places", R"({"sources":{"s":{"a":1,"b":1,"c":1,"d":1}}})",
         R"({"sources":{"s":{"a":2,"b":2,"c":2,"d":2}}})",
         "Source `s` changes a, b, c and 1 more places || Source `s` changes: a: 1 → 2; b: 1 → 2; c: 1 → 2; and 1 "
         "more\n"},
        {"source no longer fetches there", R"({"sources":{"s":{"fetch":"https://a.org","every":60}}})",
         R"({"sources":{"s":{"fetch":"https://b.org","every":60}}})",
         "Source `s` now also fetches from b.org; no longer fetches from a.org; changes fetch || Source `s` changes: "
         "fetch: \"https://a.org\" → \"https://b.org\"\n"},
        {"script two lines in, one out", R"({"scripts":{"s.sh":"a\nb\nc\n"}})", R"({"scripts":{"s.sh":"a\nx\nc\ny"}})",
         "Script `s.sh` changes: 2 lines added, 1 removed || Script `s.sh` changes: \"a\\nb\\nc\\n\" → "
         "\"a\\nx\\nc\\ny\"\n"},
        {"script one line in", R"({"scripts":{"s.sh":"a"}})", R"({"scripts":{"s.sh":"a\nb"}})",
         "Script `s.sh` changes: 1 line added, 0 removed || Script `s.sh` changes: \"a\" → \"a\\nb\"\n"},
        {"new script and a shortcut", R"({})", R"({"scripts":{"s.sh":"a\nb\n"},"shortcuts":{"actions":{"go":"k"}}})",
         "New script `s.sh`: 2 lines || New script `s.sh`: \"a\\nb\\n\"\n"
         "New shortcut `actions`: a key that runs `go` || New shortcut `actions`: {\"go\":\"k\"}\n"},
        {"a section that is no object", R"({"settings":{"a":{}}})", R"({"settings":[1]})",
         "Its settings change || Settings changed: {\"a\":{}} → [1]\n"},
        {"sync and requires", R"({"sync":"allowed"})", R"({"requires":["jq"]})",
         "What it syncs between your devices changes || Sync changed: \"allowed\" → nothing\n"
         "What it needs to run changes || Requires changed: nothing → [\"jq\"]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(review(c.old, c.updated), c.review);
    }
}

TEST(AppDiffChanges, Permissions)
{
    // Permissions read as the approval sheet words them on the Mac; a text that is no
    // permission reads as itself there too.
    struct Case {
        const char* old;
        const char* updated;
        const char* summary;
    };
    // The same set in another order is still a change, but with a sentence of its own. An entry
    // that isn't text, such as the 1 here, is passed over. When nothing is added, the sentence
    // starts at the dropped ones with a capital.
    const Case cases[] = {
        {R"({"permissions":["a","b"]})", R"({"permissions":["b","a"]})", "Lists its permissions in a different order"},
        {R"({"permissions":["a","b"]})", R"({"permissions":["a","c"]})", "New permissions: c; drops: b"},
        {R"({"permissions":["a","b"]})", R"({"permissions":["a"]})", "Drops: b"},
        {R"({})", R"({"permissions":["a",1,"b"]})", "New permissions: a and b"},
        {R"({"permissions":["notify"]})", R"({"permissions":["net:api.example.com","listen:4000"]})",
         "New permissions: Connect to api.example.com and Take what programs on this computer send to port 4000, "
         "without "
         "a token; drops: Show notifications"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.updated);
        const auto found = AppDiff::changes(json(c.old), json(c.updated));
        // Additions and drops are told in one change. The assertion also guards the access to the
        // first element below.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].summary.toStdString(), c.summary);
    }
    // The detail keeps the permission as it is written in the app, beside the worded form of the
    // summary.
    EXPECT_EQ(review(R"({})", R"({"permissions":["notify"]})"),
              "New permissions: Show notifications || Permissions changed: nothing → [\"notify\"]\n");
}

// For most parts the summary is a fixed sentence and the detail carries the old and new values,
// with "nothing" for a missing one.
TEST(AppDiffChanges, SignInsAlarmsSyncAndEffects)
{
    struct Case {
        const char* what;
        const char* old;
        const char* updated;
        const char* review;
    };
    // A new authorize host means signing in again, while a new display name doesn't; a provider
    // without a name goes by its key. Underscores are escaped in the summary only. Synced keys are
    // listed in sorted order, and only the new ones are named as open to change. Two card elements
    // with the same button and action are told as one change whose detail has two lines; once the
    // label differs, they become one element gained and one lost.
    const Case cases[] = {
        {"provider removed", R"({"oauth":{"gh":{"name":"Git_Hub"}}})", R"({"oauth":{}})",
         "Removes the sign-in with Git\\_Hub || Removes the sign-in with Git_Hub\n"},
        {"provider changed", R"({"oauth":{"gh":{"authorize":"https://a.org/x"}}})",
         R"({"oauth":{"gh":{"authorize":"https://b.org/x","hosts":["api.b.org"]}}})",
         "Sign-in changes, so you sign in again: Sign in with gh (b.org). Your sign-in is sent only to api.b.org || "
         "Sign-in changes, so you sign in again: Sign in with gh (b.org). Your sign-in is sent only to api.b.org\n"},
        {"display name only", R"({"oauth":{"gh":{"name":"A"}}})", R"({"oauth":{"gh":{"name":"B"}}})",
         "Its sign-ins change || Sign-ins change: gh.name: \"A\" → \"B\"\n"},
        {"alarms", R"({})", R"({"alarms":{"a":{"at":"09:00"}}})",
         "Its alarms change (they run actions on their own) || Alarms change: nothing → {\"a\":{\"at\":\"09:00\"}}\n"},
        {"on_sync", R"({"on_sync":"a"})", R"({"on_sync":1})",
         "What runs when another device changes it: `nothing` || on_sync changed: \"a\" → 1\n"},
        {"synced keys added", R"({"state":{"a":{"sync":true}}})",
         R"({"state":{"a":{"sync":true},"c":{"sync":true},"b":{"sync":true}}})",
         "Your other devices can now change `b`, `c` || Synced state keys: [\"a\"] → [\"a\", \"b\", \"c\"]\n"},
        {"only synced key removed", "{\"state\":{\"q\\\"\\\\\":{\"sync\":true}}}", R"({"state":{}})",
         "Fewer values are kept the same on your devices || Synced state keys: [\"q\\\"\\\\\"] → []\n"},
        {"confirm text changes", R"({"cards":[{"button":"Save","action":"save","confirm":"Sure?"}]})",
         R"({"cards":[{"button":"Save","action":"save","confirm":"Really?"}]})",
         "Changed on a card: “Save”, which runs `save` and asks before it runs; differs in confirm || "
         "A card now has {\"action\":\"save\",\"button\":\"Save\",\"confirm\":\"Really?\"}\n"
         "A card no longer has {\"action\":\"save\",\"button\":\"Save\",\"confirm\":\"Sure?\"}\n"},
        {"label changes", R"({"cards":[{"button":"Save","action":"save"}]})",
         R"({"cards":[{"button":"Keep","action":"save"}]})",
         "A card now has “Keep”, which runs `save` || A card now has {\"action\":\"save\",\"button\":\"Keep\"}\n"
         "A card no longer has “Save”, which runs `save` || A card no longer has "
         "{\"action\":\"save\",\"button\":\"Save\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(review(c.old, c.updated), c.review);
    }

    // One character more than the 60 that are kept, so this is the shortest name that gets cut and
    // ends in an ellipsis.
    std::string longName(61, 'n');
    const auto found = AppDiff::changes(json("{}"), json(("{\"on_sync\":\"" + longName + "\"}").c_str()));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].summary.toStdString(),
              "What runs when another device changes it: `" + std::string(60, 'n') + "…`");
    // AppDiff::lines gives the details alone. An empty list counts as different from a missing
    // one, and sync comes before alarms although the input has them the other way round.
    EXPECT_EQ(
        AppDiff::lines(json("{}"), json(R"({"alarms":[],"sync":1})")),
        (QStringList{QStringLiteral("Sync changed: nothing → 1"), QStringLiteral("Alarms change: nothing → []")}));
}

TEST(AppDiffChanges, StagesComeInTheirOrder)
{
    // Each part of the app changes once, and the members stand in another order than the expected
    // one, so the order can't come from the input. It is permissions, requirements, sign-ins,
    // alarms, on_sync, synced state and then cards.
    const auto found = AppDiff::changes(
        json(R"({"cards":[{"link":"https://a.org"}],"on_sync":"a","alarms":[],"oauth":{"x":{}},"requires":[]})"),
        json(R"({"cards":[],"state":{"s":{"sync":true}},"alarms":[1],"oauth":{},"permissions":["p"],"requires":[1]})"));
    QStringList summaries;
    // Twelve characters are enough to tell the stages apart, which keeps this test free of the
    // full wording checked elsewhere.
    for (const AppDiff::Change& change : found)
        summaries.append(change.summary.left(12));
    EXPECT_EQ(summaries.join(u'|').toStdString(),
              "New permissi|What it need|Removes the |Its alarms c|What runs wh|Your other d|A card no lo");
}

TEST(AppDiffChanges, PlaceNames)
{
    struct Case {
        QStringList path;
        const char* name;
    };
    // An index right after steps is counted from one, so "0" is step 1 and "-1" is step 0. The
    // last part that isn't a number goes in brackets, and other numbers are dropped, signed ones
    // too: steps, 4, headers, 0 gives step 5 (headers). The largest signed 64-bit index still has
    // to be raised by one without overflowing. The number after it no longer fits, so it is taken
    // as a name.
    const Case cases[] = {
        {{}, "its value"},
        {{"0", "-2"}, "a value"},
        {{"steps", "0"}, "step 1"},
        {{"steps", "0", "fetch", "url"}, "step 1 (url)"},
        {{"steps", "4", "headers", "0"}, "step 5 (headers)"},
        {{"steps", "x", "a_b"}, "a\\_b"},
        {{"args", "+3"}, "args"},
        {{"steps", "+3"}, "step 4"},
        {{"steps", "-1", "x"}, "step 0 (x)"},
        {{"steps", "9223372036854775807"}, "step 9223372036854775808"},
        {{"steps", "9223372036854775808"}, "9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join(u'.').toStdString());
        EXPECT_EQ(AppDiff::placeName(c.path).toStdString(), c.name);
    }
}

TEST(AppDiffChanges, LargeScriptsCountTheirLinesExactly)
{
    // Every other line differs across 16,000 lines: a longest common subsequence of the shared
    // half, found without a table of every pair of lines.
    QString before;
    QString after;
    // Each turn gives the old text two lines and the new one three, with one in common. That makes
    // 32,000 lines against 48,000 with 16,000 shared, so 32,000 are added and 16,000 removed. A
    // full table would need over 1.5 billion cells.
    for (int i = 0; i < 16000; ++i) {
        before += QStringLiteral("same %1\n").arg(i);
        before += QStringLiteral("old %1\n").arg(i);
        after += QStringLiteral("same %1\n").arg(i);
        after += QStringLiteral("new %1\nnew too %1\n").arg(i);
    }
    // Called directly, this gives only the words after the entry's name, so no section or script
    // name stands before them.
    const QString words =
        AppDiff::changedEntryWords(QStringLiteral("scripts"), QStringLiteral("s"), JSONValue(before), JSONValue(after));
    EXPECT_EQ(words.toStdString(), "changes: 32000 lines added, 16000 removed");
    // Repeated lines: the answer of the recurrence, checked against a small table by hand.
    EXPECT_EQ(AppDiff::changedEntryWords(QStringLiteral("scripts"), QStringLiteral("s"), JSONValue("a\nb\na\nb\na"),
                                         JSONValue("b\na\nb\nb\nx"))
                  .toStdString(),
              "changes: 2 lines added, 2 removed");
}

} // namespace
} // namespace merrowby
