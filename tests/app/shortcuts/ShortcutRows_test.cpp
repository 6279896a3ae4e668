// What the shortcut rows and the card menu's toggles show and save: a program shortcut's row on,
// off with its default free or taken, and clashing with no choice; recording refused without a
// modifier or on taken keys, and saved otherwise; an app's rows in each state, one recording at
// a time; the menu's toggles disabled while off on taken keys. No display: only the program's
// and the apps' own shortcuts hold keys here.

#include "app/shortcuts/ShortcutRows.h"

#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "tests/app/library/LibraryOpsFixture.h"

namespace merrowby {
namespace {

using namespace LibraryOps;
using Face = ShellShortcutRow::Face;
using State = ShortcutRows::Entry::State;

class ShortcutRowsTest : public Fixture {
protected:
    void SetUp() override
    {
        put(QStringLiteral("notes"), document(QStringLiteral("notes"), QStringLiteral(R"(
            "actions": {"clip": {"steps": [{"set": {"x": 1}}]}, "send": {"steps": [{"set": {"x": 2}}]},
                        "local": {"steps": [{"set": {"x": 3}}]}},
            "state": {"x": {"type": "number"}},
            "shortcuts": {"open": {"keys": "ctrl+opt+n"},
                          "actions": {"clip": {"keys": "ctrl+opt+c"}, "send": {"keys": "ctrl+opt+p"},
                                      "local": {"keys": "mod+l", "scope": "app"}}})")));
        Library& lib = open();
        lib.reload();
        ASSERT_TRUE(lib.app(QStringLiteral("notes"))->validation().ok);
    }

    RunningApp& notes() { return *library->app(QStringLiteral("notes")); }
    const Shortcuts::Shell& popOuts() const { return Shortcuts::shell()[1]; }
    std::optional<Shortcuts::Choice> choice(const QString& id) const
    {
        const auto found = library->shortcutChoices().constFind(id);
        return found == library->shortcutChoices().constEnd() ? std::nullopt : std::optional(*found);
    }

    GlobalKeys keys{QStringLiteral(":65000")};
};

TEST_F(ShortcutRowsTest, AProgramShortcutsRowFollowsItsChoiceAndClashes)
{
    ShellShortcutRow row{popOuts(), library.get(), &keys, false, std::nullopt};
    EXPECT_EQ(row.face(), (Face{QStringLiteral("ctrl+opt+p"), false, std::nullopt, std::nullopt, std::nullopt}));

    // Turned off with its default free: "Use" gives the default back by removing the choice.
    row.turnOff();
    EXPECT_EQ(row.face(), (Face{std::nullopt, true, QStringLiteral("Use Super+Alt+P"), std::nullopt, std::nullopt}));
    row.useDefault();
    EXPECT_EQ(choice(popOuts().id), std::nullopt);

    // An app took the default keys: with no choice the row says so; turned off it offers no "Use".
    library->setShortcut(QStringLiteral("notes/actions.send"), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+p")));
    EXPECT_EQ(row.face(), (Face{std::nullopt, true, std::nullopt, std::nullopt,
                                QStringLiteral("Super+Alt+P is already in use, so choose other keys.")}));
    row.turnOff();
    EXPECT_EQ(row.face(), (Face{std::nullopt, true, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(ShortcutRowsTest, RecordingRefusesKeysItCantUseAndSavesTheRest)
{
    library->setShortcut(QStringLiteral("notes/actions.clip"), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+c")));
    keys.setKeys(GlobalShortcuts::recordingName, KeyCombination{'z', KeyCombination::alt});
    ShellShortcutRow row{popOuts(), library.get(), &keys, false, std::nullopt};
    row.change();
    EXPECT_EQ(keys.keys(GlobalShortcuts::recordingName), std::nullopt) << "the recorder starts empty";
    EXPECT_TRUE(row.recording);
    EXPECT_EQ(row.face().keys, std::nullopt);

    struct Case {
        std::optional<KeyCombination> pressed;
        std::optional<QString> problem;
    };
    const Case refused[] = {
        {KeyCombination{'q', 0}, ShortcutRecorder::needsModifier},                      // a bare key
        {KeyCombination{0xffb1, KeyCombination::control}, ShortcutRecorder::needsModifier}, // keypad 1
        {KeyCombination{'c', KeyCombination::super | KeyCombination::alt},
         QStringLiteral("Super+Alt+C is used by App notes: Clip")},
        {KeyCombination{0x20, KeyCombination::super | KeyCombination::alt},
         QStringLiteral("Super+Alt+Space is used by Open Dashboard")},
    };
    for (const Case& c : refused) {
        row.recorded(c.pressed);
        EXPECT_EQ(row.problem, c.problem);
        EXPECT_TRUE(row.recording) << "the recorder stays open";
    }
    row.recorded(std::nullopt); // cleared: ignored
    EXPECT_TRUE(row.recording);
    EXPECT_EQ(choice(popOuts().id), std::nullopt);

    row.recorded(KeyCombination{0xff0d, KeyCombination::control});
    EXPECT_FALSE(row.recording);
    EXPECT_EQ(row.problem, std::nullopt);
    EXPECT_EQ(choice(popOuts().id), Shortcuts::Choice::use(QStringLiteral("mod+return")));
    EXPECT_EQ(row.face().keys, "mod+return");
    // Nothing recorded is ever grabbed: the recorder's name has no handler.
    keys.apply();
    EXPECT_EQ(keys.grab(GlobalShortcuts::recordingName), GlobalKeys::Grab::Idle);
}

TEST_F(ShortcutRowsTest, AnAppsRowsShowEachStateAndRecordOneAtATime)
{
    ShortcutRows rows{&notes(), library.get(), &keys, std::nullopt, {}};
    const auto states = [&] {
        std::vector<State> list;
        for (const ShortcutRows::Entry& entry : rows.entries())
            list.push_back(entry.state);
        return list;
    };
    // Open, clip, local, send: the open shortcut first, then the actions by name.
    std::vector<ShortcutRows::Entry> entries = rows.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(states(), (std::vector<State>{State::Undecided, State::Undecided, State::InApp, State::Undecided}));
    EXPECT_EQ(entries[0].question, "Use Super+Alt+N for Open App notes?");
    // The send shortcut's keys are a program shortcut's: "Use" waits for other keys.
    EXPECT_EQ(entries[3].conflict, "Super+Alt+P is used by Show or Hide Pop-Outs");
    EXPECT_FALSE(entries[3].useEnabled);
    EXPECT_TRUE(entries[0].useEnabled);

    rows.use(QStringLiteral("notes/open"));
    rows.skip(QStringLiteral("notes/actions.clip"));
    entries = rows.entries();
    EXPECT_EQ(states(), (std::vector<State>{State::On, State::Off, State::InApp, State::Undecided}));
    EXPECT_EQ(entries[0].keys, "ctrl+opt+n");
    EXPECT_TRUE(entries[1].useEnabled);

    // Starting a second recording ends the first.
    rows.choose(QStringLiteral("notes/open"));
    rows.choose(QStringLiteral("notes/actions.send"));
    EXPECT_EQ(states(), (std::vector<State>{State::On, State::Off, State::InApp, State::Recording}));
    rows.recorded(QStringLiteral("notes/actions.send"), KeyCombination{'n', KeyCombination::super | KeyCombination::alt});
    EXPECT_EQ(rows.entries()[3].problem, "Super+Alt+N is used by App notes");
    rows.recorded(QStringLiteral("notes/actions.send"), KeyCombination{'S', KeyCombination::shift | KeyCombination::alt});
    EXPECT_EQ(states(), (std::vector<State>{State::On, State::Off, State::InApp, State::On}));
    EXPECT_EQ(choice(QStringLiteral("notes/actions.send")), Shortcuts::Choice::use(QStringLiteral("opt+shift+s")));
    EXPECT_EQ(rows.entries()[3].problem, std::nullopt);
}

TEST_F(ShortcutRowsTest, TheMenusTogglesSaveAndWaitForFreeKeys)
{
    bool changed = false;
    ShortcutsMenu menu{&notes(), library.get(), &keys, [&changed] { changed = true; }};
    std::vector<AppMenuItem> items = menu.items();
    // Three global suggestions (never the in-card one), a divider and "Change Keys…".
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].title, "Open App notes  Super+Alt+N");
    EXPECT_EQ(items[2].title, "Send  Super+Alt+P");
    EXPECT_FALSE(items[0].on);
    EXPECT_TRUE(items[2].disabled) << "off, on a program shortcut's keys";
    EXPECT_EQ(items[4].title, "Change Keys…");
    items[4].action();
    EXPECT_TRUE(changed);

    items[0].action();
    EXPECT_EQ(choice(QStringLiteral("notes/open")), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+n")));
    // On, a toggle is never disabled, even when its keys became taken meanwhile.
    library->setShortcut(Shortcuts::dashboardID, Shortcuts::Choice::use(QStringLiteral("ctrl+opt+n")));
    items = menu.items();
    EXPECT_TRUE(items[0].on);
    EXPECT_FALSE(items[0].disabled);
    items[0].action();
    EXPECT_EQ(choice(QStringLiteral("notes/open")), Shortcuts::Choice::skipped());
    EXPECT_TRUE(menu.items()[0].disabled);

    // An app that suggests no global shortcut has no submenu.
    put(QStringLiteral("plain"), document(QStringLiteral("plain")));
    library->reload();
    EXPECT_TRUE((ShortcutsMenu{library->app(QStringLiteral("plain")), library.get(), &keys, {}}.items().empty()));
}

} // namespace
} // namespace merrowby
