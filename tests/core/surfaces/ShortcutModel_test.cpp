#include "core/expr/Scope.h"
#include "core/surfaces/ShortcutModel.h"
#include "tests/core/TestJson.h"
#include "tests/core/store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace Shortcuts;

TEST(ShortcutModelTest, NormalFormAndCaps)
{
    struct Case {
        const char* keys;
        const char* normal;
        QStringList caps;
    };
    const Case cases[] = {
        {"Shift+Mod+K", "shift+mod+k", {"Ctrl", "Shift", "K"}},
        {"mod+mod+k", "mod+k", {"Ctrl", "K"}},
        {"hyper+k", "k", {"K"}},
        {"k+ctrl", "ctrl", {"CTRL"}},
        {"", "", {}},
        {"mod+shift+2", "shift+mod+2", {"Ctrl", "Shift", "2"}},
        // The desktop's convention: ctrl is Super and opt is Alt.
        {"ctrl+opt+space", "ctrl+opt+space", {"Super", "Alt", "Space"}},
        {"opt+return", "opt+return", {"Alt", "Enter"}},
        {"mod++delete", "mod+delete", {"Ctrl", "Backspace"}},
        {"shift+ß", "shift+ß", {"Shift", "ß"}},
        {"opt+é", "opt+é", {"Alt", "É"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(normalise(c.keys), c.normal);
        EXPECT_EQ(glyphs(c.keys), c.caps);
    }
    EXPECT_EQ(symbols("mod+k"), "Ctrl+K");
}

const char* document = R"({
    "app": "notes", "name": "Notes",
    "actions": {"send_now": {}, "clip": {"label": "Clip it"}},
    "shortcuts": {
        "open": {"keys": "Mod+Shift+N"},
        "actions": {
            "send_now": {"keys": "mod+s", "on_release": "stop", "args": {"to": "$who"}},
            "clip": [{"keys": "mod+1", "on_release": "x"}, {"nokeys": true}, {"keys": "mod+3", "scope": "app"},
                     {"keys": "mod+4"}, {"keys": "mod+5"}, {"keys": "mod+6"}, {"keys": "mod+7"}, {"keys": "mod+8"},
                     {"keys": "mod+9"}, {"keys": "mod+0"}, {"keys": "mod+a"}, {"keys": "mod+b"}],
            "broken": 3
        }
    }
})";

TEST(ShortcutModelTest, DeclaredSuggestions)
{
    const std::vector<Suggestion> all = declared(TestJson::json(document));
    QStringList ids, labels;
    for (const Suggestion& s : all) {
        ids.append(s.id);
        labels.append(s.label);
    }
    EXPECT_EQ(ids, (QStringList{"notes/open", "notes/actions.clip.0", "notes/actions.clip.2", "notes/actions.clip.3",
                                "notes/actions.clip.4", "notes/actions.clip.5", "notes/actions.clip.6",
                                "notes/actions.clip.7", "notes/actions.clip.8", "notes/actions.clip.9",
                                "notes/actions.send_now"}));
    EXPECT_EQ(labels.front(), "Open Notes");
    EXPECT_EQ(labels[1], "Clip it 1");
    EXPECT_EQ(labels[9], "Clip it 10");
    EXPECT_EQ(labels.back(), "Send now");
    EXPECT_EQ(all.front().keys, "shift+mod+n");
    EXPECT_EQ(all[1].release, std::nullopt); // read only from a single shortcut object
    EXPECT_EQ(all.back().release, "stop");
    EXPECT_EQ(all[2].scope, "app");

    const Scope scope({{"who", "ann"}}, QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(0));
    EXPECT_EQ(args(all.back(), scope), (JSONObject{{"to", "ann"}}));
    EXPECT_TRUE(declared(TestJson::json(R"({"shortcuts": {"open": {"keys": "k"}}})")).empty());
}

TEST(ShortcutModelTest, PendingActiveAndClashes)
{
    const JSONValue notes = TestJson::json(document);
    const JSONValue nameless = TestJson::json(R"({"app": "timer", "shortcuts": {"open": {"keys": "mod+t"}}})");
    const std::vector<JSONValue> apps{notes, nameless};
    Choices choices{{"notes/actions.send_now", Choice::use("Mod+S")},
                    {"notes/actions.clip.0", Choice::skipped()},
                    {"notes/actions.clip.2", Choice::use("mod+3")}, // not global: never active
                    {"timer/open", Choice::use("ctrl+opt+space")}};

    const std::vector<Suggestion> waiting = pending(notes, choices);
    EXPECT_EQ(waiting.size(), 8u); // open and clip 3...9; clip.2 is not global
    EXPECT_EQ(waiting.front().id, "notes/open");

    const auto on = active(apps, choices);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0].first.id, "notes/actions.send_now");
    EXPECT_EQ(on[0].second, "Mod+S");

    EXPECT_EQ(conflict("MOD+s", "x/open", apps, choices), "Notes: Send now");
    EXPECT_EQ(conflict("mod+s", "notes/actions.send_now", apps, choices), std::nullopt);
    EXPECT_EQ(conflict("opt+ctrl+space", "x/open", apps, choices), "timer");
    EXPECT_EQ(conflict("mod+3", "x/open", apps, choices), std::nullopt);

    // The dashboard's default keys are taken by the timer, unless the user chose keys of their own.
    EXPECT_EQ(dashboardKeys(apps, choices, false), std::nullopt);
    EXPECT_EQ(dashboardKeys({}, {}, false), "ctrl+opt+space");
    EXPECT_EQ(dashboardKeys({}, {}, true), std::nullopt);
    choices.insert(dashboardID, Choice::use("mod+t"));
    EXPECT_EQ(dashboardKeys(apps, choices, true), "mod+t");
    choices.insert(dashboardID, Choice::skipped());
    EXPECT_EQ(dashboardKeys({}, choices, false), std::nullopt);
    // Another shell shortcut holding the default keys.
    EXPECT_EQ(shellKeys(shell()[1], {}, {{dockToggleID, Choice::use("opt+ctrl+p")}}, false), std::nullopt);
}

class ShortcutFileTest : public StoreTestSupport::StoreTest {};

TEST_F(ShortcutFileTest, ChoicesRoundTripAndBadFiles)
{
    const QString path = store.root + "/shortcuts.json";
    EXPECT_TRUE(choices(store).isEmpty());

    setShortcut(store, "a/open", Choice::use("Shift+Mod+A"));
    setShortcut(store, "b/open", Choice::skipped());
    EXPECT_EQ(choices(store), (Choices{{"a/open", Choice::use("shift+mod+a")}, {"b/open", Choice::skipped()}}));
    EXPECT_EQ(JSONValue::parse(*StoreTestSupport::contents(path)),
              TestJson::json(R"({"a/open": "shift+mod+a", "b/open": ""})"));
    setShortcut(store, "a/open", std::nullopt);
    EXPECT_EQ(choices(store), (Choices{{"b/open", Choice::skipped()}}));

    for (const char* bad : {R"({"a/open": 3, "b/open": "mod+b"})", "[]", "{", ""}) {
        SCOPED_TRACE(bad);
        StoreTestSupport::put(path, bad);
        EXPECT_TRUE(choices(store).isEmpty());
    }
    setShortcut(store, "c/open", Choice::use("mod+c"));
    EXPECT_EQ(choices(store), (Choices{{"c/open", Choice::use("mod+c")}}));
}

} // namespace
} // namespace merrowby
