// What the shortcut rows and the card menu's toggles show and save: a program shortcut's row on,
// off with its default free or taken, and clashing with no choice; recording refused without a
// modifier or on taken keys, and saved otherwise; an app's rows in each state, one recording at
// a time; the menu's toggles disabled while off on taken keys. No display: only the program's
// and the apps' own shortcuts hold keys here.

#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "app/shortcuts/ShortcutRows.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "ui/view/Offscreen.h"

#include <QDir>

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
        const auto found = library->choices().shortcutChoices().constFind(id);
        return found == library->choices().shortcutChoices().constEnd() ? std::nullopt : std::optional(*found);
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
    library->choices().setShortcut(QStringLiteral("notes/actions.send"),
                                   Shortcuts::Choice::use(QStringLiteral("ctrl+opt+p")));
    EXPECT_EQ(row.face(), (Face{std::nullopt, true, std::nullopt, std::nullopt,
                                QStringLiteral("Super+Alt+P is already in use, so choose other keys.")}));
    row.turnOff();
    EXPECT_EQ(row.face(), (Face{std::nullopt, true, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(ShortcutRowsTest, RecordingRefusesKeysItCantUseAndSavesTheRest)
{
    library->choices().setShortcut(QStringLiteral("notes/actions.clip"),
                                   Shortcuts::Choice::use(QStringLiteral("ctrl+opt+c")));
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
        {KeyCombination{'q', 0}, ShortcutRecorder::needsModifier},                          // a bare key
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

TEST_F(ShortcutRowsTest, WhileARowRecordsTheProgramsShortcutsLetGoOfTheirKeys)
{
    // A shortcut the program holds: keys it would grab, with a handler (no display: NoDisplay).
    const QString held = QStringLiteral("merrowby.dashboard");
    keys.setKeys(held, GlobalShortcuts::parseShortcutKeys(QStringLiteral("ctrl+opt+space")));
    keys.addKeyDown(held, [] {});
    keys.apply();
    ASSERT_EQ(keys.grab(held), GlobalKeys::Grab::NoDisplay);
    const auto letGo = [&] { return keys.grab(held) == GlobalKeys::Grab::Idle; };

    {
        ShortcutRows rows{&notes(), library.get(), &keys, std::nullopt, {}};
        ShellShortcutRow row{popOuts(), library.get(), &keys, false, std::nullopt};
        // Typed into a recorder, the program's own keys reach it instead of running their action.
        rows.choose(QStringLiteral("notes/open"));
        EXPECT_TRUE(letGo());
        row.change();
        rows.cancel(QStringLiteral("notes/open"));
        EXPECT_TRUE(letGo()) << "another row still records";
        row.recorded(KeyCombination{0xff0d, KeyCombination::control});
        EXPECT_FALSE(letGo()) << "saved: the keys are grabbed again";
        // A row that goes while it records (its window closed) gives them back too.
        rows.choose(QStringLiteral("notes/actions.clip"));
        rows.choose(QStringLiteral("notes/actions.send"));
        EXPECT_TRUE(letGo());
    }
    EXPECT_FALSE(letGo());
    EXPECT_FALSE(keys.paused());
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
    rows.recorded(QStringLiteral("notes/actions.send"),
                  KeyCombination{'n', KeyCombination::super | KeyCombination::alt});
    EXPECT_EQ(rows.entries()[3].problem, "Super+Alt+N is used by App notes");
    rows.recorded(QStringLiteral("notes/actions.send"),
                  KeyCombination{'S', KeyCombination::shift | KeyCombination::alt});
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
    library->choices().setShortcut(Shortcuts::dashboardID, Shortcuts::Choice::use(QStringLiteral("ctrl+opt+n")));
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

TEST(ShortcutRecorderTest, AKeyPressInTheRecorderIsKeys)
{
    constexpr std::uint16_t S = KeyCombination::shift, C = KeyCombination::control, A = KeyCombination::alt,
                            W = KeyCombination::super;
    struct Case {
        const char* key;
        unsigned held;
        std::optional<KeyCombination> keys;
    };
    const Case cases[] = {
        {"A", view::KeyShift, KeyCombination{'a', S}},
        {"Return", view::KeyCtrl, KeyCombination{0xff0d, C}},
        {"F5", view::KeyAlt | view::KeyMeta, KeyCombination{0xffc2, A | W}},
        {"Backspace", view::KeyCtrl, KeyCombination{0xff08, C}},
        {";", view::KeyCtrl, KeyCombination{';', C}},
        {"!", view::KeyShift, KeyCombination{0, S}}, // no name: refused by the rows
        {"Shift", view::KeyShift, std::nullopt},     // still choosing modifiers
        {"Meta", view::KeyMeta, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutRecorder::pressed(QString::fromLatin1(c.key), c.held), c.keys) << c.key;
    EXPECT_EQ(GlobalShortcuts::shortcutKeysText(*ShortcutRecorder::pressed(QStringLiteral("!"), view::KeyShift)),
              std::nullopt);
}

TEST_F(ShortcutRowsTest, TheRowsDrawEachStateAndTheirButtonsChoose)
{
    ShortcutRows rows{&notes(), library.get(), &keys, std::nullopt, {}};
    std::optional<view::Inspector> ins;
    std::function<void()> redraw = [&] { ins->update(rows.body(redraw)); };
    ins.emplace(rows.body(redraw));
    EXPECT_TRUE(ins->texts().contains("Keyboard shortcuts"));
    EXPECT_TRUE(ins->texts().contains("Use Super+Alt+N for Open App notes?"));
    EXPECT_TRUE(ins->texts().contains("Super+Alt+P is used by Show or Hide Pop-Outs"));
    EXPECT_TRUE(ins->texts().contains(ShortcutRows::inAppNote));
    std::vector<bool> useEnabled;
    for (const view::ButtonInfo& button : ins->buttons())
        if (button.label == u"Use")
            useEnabled.push_back(button.enabled);
    EXPECT_EQ(useEnabled, (std::vector<bool>{true, true, false})) << "open, clip, send";

    ASSERT_TRUE(ins->press(QStringLiteral("Skip")));
    EXPECT_EQ(choice(QStringLiteral("notes/open")), Shortcuts::Choice::skipped());
    EXPECT_TRUE(ins->texts().contains("Off"));
    ASSERT_TRUE(ins->press(QStringLiteral("Use Super+Alt+N")));
    EXPECT_EQ(choice(QStringLiteral("notes/open")), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+n")));
    ASSERT_TRUE(ins->press(QStringLiteral("Change…")));
    EXPECT_TRUE(ins->texts().contains("Type the new keys…"));
    rows.recorded(QStringLiteral("notes/open"), KeyCombination{'q', 0});
    redraw();
    EXPECT_TRUE(ins->texts().contains(ShortcutRecorder::needsModifier));
    ASSERT_TRUE(ins->press(QStringLiteral("Cancel")));
    EXPECT_FALSE(ins->texts().contains(ShortcutRecorder::needsModifier));

    ShellShortcutRow row{popOuts(), library.get(), &keys, false, std::nullopt};
    std::optional<view::Inspector> shell;
    std::function<void()> again = [&] { shell->update(row.body(again)); };
    shell.emplace(row.body(again));
    ASSERT_TRUE(shell->press(QStringLiteral("Turn Off")));
    EXPECT_EQ(shell->texts(), (QStringList{"Show or Hide Pop-Outs", "Off", "Use Super+Alt+P", "Choose…"}));
    ASSERT_TRUE(shell->press(QStringLiteral("Use Super+Alt+P")));
    EXPECT_TRUE(shell->button(QStringLiteral("Change…")));
}

// The rows drawn, for a person to look at: an app's shortcuts undecided (one on taken keys), on,
// off, recording with its refusal, and a program shortcut whose default keys are taken.
class ShortcutRowsDrawn : public TestGui::Suite<ShortcutRowsDrawn, ShortcutRowsTest> {};

TEST_F(ShortcutRowsDrawn, TheRowsAsDrawn)
{
    library->choices().setShortcut(QStringLiteral("notes/actions.clip"),
                                   Shortcuts::Choice::use(QStringLiteral("ctrl+opt+c")));
    ShortcutRows rows{&notes(), library.get(), &keys, std::nullopt, {}};
    rows.choose(QStringLiteral("notes/open"));
    rows.recorded(QStringLiteral("notes/open"), KeyCombination{'c', KeyCombination::super | KeyCombination::alt});
    library->choices().setShortcut(Shortcuts::dashboardID, Shortcuts::Choice::use(QStringLiteral("ctrl+opt+c")));
    ShellShortcutRow dashboard{Shortcuts::shell()[0], library.get(), &keys, false, std::nullopt};
    library->choices().setShortcut(Shortcuts::dashboardID, std::nullopt);
    ShellShortcutRow arrange{Shortcuts::shell()[2], library.get(), &keys, false, std::nullopt};
    library->choices().setShortcut(QStringLiteral("notes/actions.local"), std::nullopt);
    library->choices().setShortcut(QStringLiteral("notes/actions.send"),
                                   Shortcuts::Choice::use(QStringLiteral("ctrl+opt+a")));
    const view::View all =
        view::vstack(view::HAlign::Leading, 16, {rows.body({}), view::divider(), dashboard.body({}), arrange.body({})})
            .padding(16);
    const QImage image = ui::renderImage(all, {.width = 520});
    ASSERT_FALSE(image.isNull());
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR", QDir::tempPath());
    EXPECT_TRUE(ui::writePng(image, dir + QStringLiteral("/shortcut-rows.png")));
    view::Inspector ins(all);
    EXPECT_TRUE(ins.texts().contains("Super+Alt+C is used by App notes: Clip"));
    EXPECT_TRUE(ins.texts().contains("Super+Alt+A is already in use, so choose other keys."));
}

} // namespace
} // namespace merrowby
