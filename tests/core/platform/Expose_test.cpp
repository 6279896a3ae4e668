/*
 * Checks the rules by which a document's actions are offered outside the app. Expose::refusal
 * gives the reason an action can't be exposed, or nothing when it can. Expose::items leaves out
 * actions that are refused, lack a true expose or don't suit the platform, and gives the rest an
 * id and titles. The desktop name functions turn an app and key into one word and back. The tests
 * share no state beyond the constant texts.
 */
#include "core/platform/Expose.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace {

// The refusals are compared in full, so a change to their wording has to be made here as well.
const QString argsText =
    QStringLiteral("An exposed action can't take args (the desktop and scripts have nothing to fill them with). "
                   "Remove 'args' or 'expose'");
const QString confirmText =
    QStringLiteral("An exposed action can't have a confirm (nobody may be looking at the screen). Remove "
                   "'confirm' or 'expose'");
const QString readsArgsText =
    QStringLiteral("An exposed action can't use $args (a run from the desktop or a script has none, not even a "
                   "row's $args.item). Use state, or remove 'expose'");

// The kind stands in the text twice, so one helper builds the expected refusal for whichever step
// kind a row names.
QString tapText(const QString& kind)
{
    return u'\'' + kind
           + QStringLiteral("' needs the person's own tap or click, so an action with it can't run "
                            "from the desktop or a script. Remove 'expose', or move '")
           + kind + QStringLiteral("' into an action of its own");
}

TEST(ExposeTest, Refusal)
{
    struct Case {
        const char* action;
        std::optional<QString> refusal;
    };
    // The expose key plays no part in the answer: rows without it are refused all the same. A
    // confirm counts by being there, so even false is refused, while args that are empty or not an
    // object pass.
    const Case cases[] = {
        {R"({"steps": [{"notify": "Hi"}], "expose": true})", std::nullopt},
        {R"({"steps": [{"notify": "Hi"}], "args": {}})", std::nullopt},
        {R"({"steps": [{"notify": "Hi"}], "args": "port"})", std::nullopt},
        {R"("run")", std::nullopt},
        {R"({})", std::nullopt},
        // The checks come in a fixed order: args, confirm, $args, tap-only kinds.
        {R"({"steps": [{"ask": "Name?"}], "args": {"n": "int"}, "confirm": "Sure?"})", argsText},
        {R"({"steps": [{"ask": "$args.n"}], "confirm": false})", confirmText},
        {R"({"steps": [{"ask": "$args.n"}]})", readsArgsText},
        // Any text at any depth, also inside a longer word; keys don't count.
        {R"({"steps": [{"if": "$ok", "then": [{"notify": {"body": ["Hi $argsy"]}}]}]})", readsArgsText},
        {R"({"steps": [{"set": {"$args": 1}}]})", std::nullopt},
        {R"({"steps": [{"notify": "Hi"}, {"ask": "Name?"}]})", tapText("ask")},
        // Within one step, the kinds in their fixed order.
        {R"({"steps": [{"share": {}, "ask": "Name?"}]})", tapText("ask")},
        // Depth first: a nested list before the next step, then before else before do.
        {R"({"steps": [{"each": "$list", "do": [{"share": {}}]}, {"ask": "x"}]})", tapText("share")},
        {R"({"steps": [{"if": "$a", "do": [{"share": {}}], "else": [{"scan.code": {}}],
                        "then": [{"notify": "x"}]}]})",
         tapText("scan.code")},
        {R"({"steps": [{"if": "$a", "then": "ask"}, "ask", {"screen.record.start": {}}]})",
         tapText("screen.record.start")},
        {R"({"steps": [{"mic.record.start": {}}, {"shortcuts.run": "Go"}]})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::optional<JSONValue> action = JSONValue::parse(QString::fromUtf8(c.action));
        // An ASSERT would end the whole test at the first row that doesn't parse. This one records
        // the failure, and the check below skips the row so that an empty optional is never read.
        EXPECT_TRUE(action) << c.action;
        if (!action)
            continue;
        EXPECT_EQ(Expose::refusal(*action), c.refusal) << c.action;
    }
}

// Keeps the order of the items, so comparing the result also checks how Expose::items sorts them.
std::vector<QString> ids(const std::vector<Expose::Item>& items)
{
    std::vector<QString> result;
    for (const Expose::Item& item : items)
        result.push_back(item.id());
    return result;
}

TEST(ExposeTest, ItemsOfferedOnEachPlatform)
{
    // Four actions are offered nowhere: hidden has no expose, text_true has the string "true"
    // instead of the boolean, refused has a confirm and needs_args takes an argument. The others
    // differ in which platform can run them. They are written out of order, zap first, to show
    // that the result is sorted by key.
    const JSONValue document = TestJson::json(R"({"app": "tally", "name": "Tally", "actions": {
        "zap": {"label": "Zap it", "expose": true, "steps": [{"set": {"n": 0}}]},
        "add_one": {"expose": true, "args": {}, "steps": [{"set": {"n": "$n + 1"}}]},
        "hidden": {"steps": [{"set": {"n": 1}}]},
        "text_true": {"expose": "true", "steps": [{"set": {"n": 1}}]},
        "refused": {"expose": true, "confirm": false, "steps": [{"set": {"n": 1}}]},
        "needs_args": {"expose": true, "args": {"n": "int"}, "steps": [{"set": {"n": 1}}]},
        "record": {"expose": true, "steps": [{"mic.record.start": {}}]},
        "script": {"expose": true, "steps": [{"script": "run.sh"}]},
        "phone_only": {"expose": true, "runs_on": ["ios"], "steps": [{"set": {"n": 2}}]},
        "nested_run": {"expose": true, "steps": [{"if": "$n", "then": [{"shortcuts.run": "Go"}]}]}
    }})");

    const std::vector<Expose::Item> mac = Expose::items(document, "macos");
    const std::vector<QString> macIDs{"tally/add_one", "tally/nested_run", "tally/record", "tally/script", "tally/zap"};
    EXPECT_EQ(ids(mac), macIDs);
    // Recording the microphone, running a script and shortcuts.run drop out on iOS. The last
    // stands inside a then list, so nested steps count too. phone_only appears here because its
    // runs_on names only ios.
    const std::vector<QString> phoneIDs{"tally/add_one", "tally/phone_only", "tally/zap"};
    EXPECT_EQ(ids(Expose::items(document, "ios")), phoneIDs);

    // The comparison of ids above doesn't stop the test, and front() and back() on an empty vector
    // are undefined, so the size is asserted first.
    ASSERT_EQ(mac.size(), macIDs.size());
    // Without a label the title is made from the key: add_one becomes "Add one", then " in " and
    // the app's name follow. The last field is the same text without the app.
    EXPECT_EQ(mac.front(), (Expose::Item{"tally", "add_one", "Add one in Tally", "Add one"}));
    EXPECT_EQ(mac.back(), (Expose::Item{"tally", "zap", "Zap it in Tally", "Zap it"}));
    // Items that compare equal must hash equal, or a QHash or QSet would fail to find them.
    EXPECT_EQ(qHash(mac.front()), qHash(Expose::Item{"tally", "add_one", "Add one in Tally", "Add one"}));
}

TEST(ExposeTest, ItemsOfDocumentsWithoutTheirParts)
{
    struct Case {
        const char* document;
        std::vector<QString> titles;
    };
    // A name that is missing or not text gives way to the app id, and a label that isn't text to
    // the key. Without a text app id, or with actions that aren't an object, there are no items.
    // Empty steps don't keep an action out.
    const Case cases[] = {
        {R"({"app": "tally", "name": 7, "actions": {"go": {"expose": true, "steps": []}}})", {"Go in tally"}},
        {R"({"app": "tally", "actions": {"go-now": {"expose": true, "steps": []}}})", {"Go now in tally"}},
        {R"({"app": "tally", "actions": {"go": {"expose": true, "label": 3, "steps": []}}})", {"Go in tally"}},
        {R"({"name": "Tally", "actions": {"go": {"expose": true, "steps": []}}})", {}},
        {R"({"app": 5, "actions": {"go": {"expose": true, "steps": []}}})", {}},
        {R"({"app": "tally", "actions": [{"expose": true}]})", {}},
        {R"([])", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        std::vector<QString> titles;
        for (const Expose::Item& item : Expose::items(TestJson::json(c.document), "macos"))
            titles.push_back(item.title);
        EXPECT_EQ(titles, c.titles);
    }
    EXPECT_EQ(Expose::via, QLatin1StringView("intent"));
    // The order matters as well as the members: a step with both share and ask is refused for ask,
    // which comes first here.
    EXPECT_EQ(Expose::tapOnlySteps(), QStringList({"ask", "files.pick", "photos.pick", "camera.take", "scan.code",
                                                   "location.get", "share", "clipboard.read", "screen.record.start"}));
}

} // namespace
// The desktop's names of exposed actions: one word that a launcher's Actions= and D-Bus both
// take, read back to the same app and key, and nothing else read back at all.
TEST(ExposeTest, DesktopNamesSpellTheAppAndTheKeyBothWays)
{
    struct Case {
        const char* app;
        const char* action;
        const char* name;
    };
    // Two dashes part the app from the key. Within the key a dash is written -h and an underscore
    // -u, so ab1 with -_X9 becomes ab1, --, -h, -u, X9. The app's own single dashes stay as they
    // are.
    const Case spelled[] = {
        {"tally", "count", "tally--count"},
        {"todo", "add_item", "todo--add-uitem"},
        {"tea-timer", "start-now", "tea-timer--start-hnow"},
        {"ab1", "-_X9", "ab1---h-uX9"},
        {"x-y-z", "__", "x-y-z---u-u"},
    };
    for (const Case& c : spelled) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expose::desktopName(c.app, c.action), QString::fromLatin1(c.name));
        // Reading back gives the app and key joined by a slash, the same form as an item's id.
        EXPECT_EQ(Expose::fromDesktopName(c.name), QString::fromLatin1(c.app) + u'/' + QString::fromLatin1(c.action));
    }
    // A key with a character no name spells, or an app id that isn't one, has no name.
    for (const auto& [app, action] : std::vector<std::pair<QString, QString>>{{"tally", "add.item"},
                                                                              {"tally", "café"},
                                                                              {"tally", "a b"},
                                                                              {"tally", ""},
                                                                              {"Tally", "count"},
                                                                              {"tal--ly", "count"},
                                                                              {"", "count"}}) {
        // An app id with two dashes in a row is refused, since the name could then be split in
        // more than one place.
        EXPECT_EQ(Expose::desktopName(app, action), std::nullopt) << app.toStdString() << "/" << action.toStdString();
    }
    // Only what desktopName writes reads back.
    for (const char* name : {"tally", "tally--", "--count", "tally--add-xitem", "tally--add-", "tally--add-Hx",
                             "tally--a.b", "Tally--count", "tally/count", "tally--count-"}) {
        // A dash in the key part must be followed by a known lower-case letter: -x, -H and a dash
        // at the end all fail. So do an empty app, an empty key and the slash form.
        EXPECT_EQ(Expose::fromDesktopName(name), std::nullopt) << name;
    }
}

} // namespace merrowby
