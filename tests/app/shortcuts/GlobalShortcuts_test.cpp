// The key text read into X keys and back, which shortcuts a registration puts in the registry
// (without a display: what would be grabbed is marked NoDisplay), the keys a program shortcut
// uses once clashes count, and the sentences naming who holds keys. The X server itself is
// GlobalShortcutsDesktop's.

#include "app/library/LibraryChoices.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "core/async/Cancellation.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/grants/HeldKeyring.h"

namespace merrowby {
namespace {

using namespace LibraryOps;
using GlobalShortcuts::parseShortcutKeys;
using GlobalShortcuts::shortcutKeysText;

constexpr std::uint16_t S = KeyCombination::shift, C = KeyCombination::control, A = KeyCombination::alt,
                        W = KeyCombination::super;

TEST(GlobalShortcutsKeys, KeyTextReadsIntoKeys)
{
    struct Case {
        const char* text;
        std::optional<KeyCombination> keys;
    };
    const Case cases[] = {
        {"ctrl+opt+space", KeyCombination{0x20, W | A}},
        {"OPT+Ctrl+Space", KeyCombination{0x20, W | A}}, // case and order don't matter
        {"mod+shift+2", KeyCombination{'2', C | S}},
        {"mod+enter", KeyCombination{0xff0d, C}},
        {"mod+return", KeyCombination{0xff0d, C}},
        {"mod+delete", KeyCombination{0xff08, C}}, // the key that deletes backwards
        {"ctrl+opt+shift+d", KeyCombination{'d', W | A | S}},
        {"opt+f12", KeyCombination{0xffc9, A}},
        {"mod+\\", KeyCombination{'\\', C}},
        {"hyper+k", KeyCombination{'k', 0}}, // an unknown modifier word is dropped
        {"k", KeyCombination{'k', 0}},
        {"mod++", std::nullopt}, // the plus sign has no name
        {"mod+kp1", std::nullopt},
        {"mod+é", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseShortcutKeys(QString::fromUtf8(c.text)), c.keys) << c.text;
    EXPECT_EQ(GlobalShortcuts::keyNames().size(), 69);
}

TEST(GlobalShortcutsKeys, RecordedKeysWriteAsKeyText)
{
    struct Case {
        KeyCombination keys;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {{0xff0d, C}, QStringLiteral("mod+return")}, // never "enter"
        {{'A', S}, QStringLiteral("shift+a")},       // Shift's level of a letter
        {{'x', S | C | A | W}, QStringLiteral("ctrl+opt+shift+mod+x")},
        {{0xff52, A}, QStringLiteral("opt+up")},
        {{'a', 0}, std::nullopt},    // no modifier
        {{0xffb1, C}, std::nullopt}, // the keypad's 1 is not a named key
        {{0xffe1, C}, std::nullopt}, // a modifier key itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcutKeysText(c.keys), c.text) << c.keys.keysym;
    // Every name but "enter" comes back as itself.
    for (auto it = GlobalShortcuts::keyNames().constBegin(); it != GlobalShortcuts::keyNames().constEnd(); ++it) {
        const QString text = QStringLiteral("opt+") + it.key();
        EXPECT_EQ(shortcutKeysText(*parseShortcutKeys(text)),
                  it.key() == u"enter" ? QStringLiteral("opt+return") : text);
    }
}

TEST(GlobalShortcutsKeys, RegistryNames)
{
    EXPECT_EQ(GlobalShortcuts::registryName(QStringLiteral("_shell/popouts.toggle")), "merrowby.popouts.toggle");
    EXPECT_EQ(GlobalShortcuts::registryName(QStringLiteral("notes/actions.clip.2")), "merrowby.notes/actions.clip.2");
}

// A library of apps with global shortcuts, and a registry without a display.
class GlobalShortcutsLibrary : public Fixture {
protected:
    static QByteArray withShortcuts(const QString& id, const QString& shortcuts, const QString& extra = {})
    {
        return document(id, QStringLiteral(R"("state": {"n": {"type": "number"}},
            "actions": {"bump": {"steps": [{"increment": {"n": 1}}]}, "stop": {"steps": [{"set": {"n": 0}}]}},
            "shortcuts": %1%2)")
                                .arg(shortcuts, extra));
    }

    void SetUp() override
    {
        put(QStringLiteral("notes"),
            withShortcuts(QStringLiteral("notes"), QStringLiteral(R"({"open": {"keys": "ctrl+opt+n"},
                "actions": {"bump": {"keys": "ctrl+opt+b", "on_release": "stop"},
                            "stop": {"keys": "mod+3", "scope": "app"}}})")));
        put(QStringLiteral("off"), withShortcuts(QStringLiteral("off"), R"({"open": {"keys": "ctrl+opt+o"}})"));
        put(QStringLiteral("broken"),
            withShortcuts(QStringLiteral("broken"), R"({"open": {"keys": "ctrl+opt+x"}})", R"(, "bogus": 1)"));
        Library& lib = open();
        lib.reload();
        ASSERT_FALSE(lib.app(QStringLiteral("broken"))->validation().ok);
        lib.turn(*lib.app(QStringLiteral("off")), false);
        lib.choices().setShortcut(QStringLiteral("off/open"), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+o")));
        lib.choices().setShortcut(QStringLiteral("broken/open"), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+x")));
    }

    GlobalKeys keys{QStringLiteral(":65000")};
};

TEST_F(GlobalShortcutsLibrary, ARegistrationHoldsTheChosenShortcutsOfRunnableAppsAndHandledProgramOnes)
{
    using Grab = GlobalKeys::Grab;
    Library& lib = *library;
    ASSERT_FALSE(keys.connected());
    GlobalShortcuts::Handlers handlers;
    handlers.insert(Shortcuts::dashboardID, [] {});
    handlers.insert(Shortcuts::popOutsToggleID, [] {});
    GlobalShortcuts::registerGlobalShortcuts(lib, {}, handlers, keys);
    // Undecided: nothing of the app yet; the program's shortcuts with a handler are.
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.notes/open")), Grab::Idle);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.dashboard")), Grab::NoDisplay);
    EXPECT_EQ(keys.keys(QStringLiteral("merrowby.dashboard")), parseShortcutKeys(QStringLiteral("ctrl+opt+space")));
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.popouts.toggle")), Grab::NoDisplay);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.popouts.arrange")), Grab::Idle) << "no handler";
    // A turned-off app and one that fails validation register nothing.
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.off/open")), Grab::Idle);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.broken/open")), Grab::Idle);

    // Chosen, the next registration has them; one that takes a program shortcut's default keys
    // leaves that program shortcut without keys.
    lib.choices().setShortcut(QStringLiteral("notes/open"), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+p")));
    lib.choices().setShortcut(QStringLiteral("notes/actions.bump"),
                              Shortcuts::Choice::use(QStringLiteral("ctrl+opt+b")));
    GlobalShortcuts::registerGlobalShortcuts(lib, {}, handlers, keys);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.notes/open")), Grab::NoDisplay);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.notes/actions.bump")), Grab::NoDisplay);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.popouts.toggle")), Grab::Idle);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.notes/actions.stop")), Grab::Idle) << "an in-card shortcut";

    // Skipped again: its handlers go, its stored keys stay without one, so nothing grabs them.
    lib.choices().setShortcut(QStringLiteral("notes/actions.bump"), Shortcuts::Choice::skipped());
    GlobalShortcuts::registerGlobalShortcuts(lib, {}, handlers, keys);
    EXPECT_EQ(keys.grab(QStringLiteral("merrowby.notes/actions.bump")), Grab::Idle);
    EXPECT_TRUE(keys.keys(QStringLiteral("merrowby.notes/actions.bump")));
}

TEST_F(GlobalShortcutsLibrary, ProgramShortcutKeysFollowChoicesAndClashes)
{
    Library& lib = *library;
    const Shortcuts::Shell& popOuts = Shortcuts::shell()[1];
    EXPECT_EQ(GlobalShortcuts::shellShortcutKeys(popOuts, lib, keys), "ctrl+opt+p");
    EXPECT_EQ(GlobalShortcuts::dashboardShortcutKeys(lib, keys), "ctrl+opt+space");
    // Another program shortcut chose its keys.
    lib.choices().setShortcut(Shortcuts::dashboardID, Shortcuts::Choice::use(QStringLiteral("opt+ctrl+p")));
    EXPECT_EQ(GlobalShortcuts::shellShortcutKeys(popOuts, lib, keys), std::nullopt);
    EXPECT_EQ(GlobalShortcuts::dashboardShortcutKeys(lib, keys), "ctrl+opt+p");
    // Its own choice wins; turned off it has none.
    lib.choices().setShortcut(popOuts.id, Shortcuts::Choice::use(QStringLiteral("mod+opt+p")));
    EXPECT_EQ(GlobalShortcuts::shellShortcutKeys(popOuts, lib, keys), "opt+mod+p") << "saved in normal form";
    lib.choices().setShortcut(popOuts.id, Shortcuts::Choice::skipped());
    EXPECT_EQ(GlobalShortcuts::shellShortcutKeys(popOuts, lib, keys), std::nullopt);
}

TEST_F(GlobalShortcutsLibrary, AConflictNamesTheHolder)
{
    Library& lib = *library;
    lib.choices().setShortcut(QStringLiteral("notes/actions.bump"),
                              Shortcuts::Choice::use(QStringLiteral("ctrl+opt+b")));
    lib.choices().setShortcut(QStringLiteral("notes/open"), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+n")));
    struct Case {
        const char* keys;
        const char* id;
        std::optional<QString> message;
    };
    const Case cases[] = {
        // A program shortcut using its default keys without a choice holds them.
        {"opt+ctrl+P", "notes/open", QStringLiteral("Super+Alt+P is used by Show or Hide Pop-Outs")},
        {"ctrl+opt+p", "_shell/popouts.toggle", std::nullopt}, // its own keys
        {"ctrl+opt+b", "notes/open", QStringLiteral("Super+Alt+B is used by App notes: Bump")},
        {"ctrl+opt+n", "_shell/dashboard", QStringLiteral("Super+Alt+N is used by App notes")},
        {"ctrl+opt+b", "notes/actions.bump", std::nullopt},
        // A turned-off app holds nothing; one that fails validation still holds its keys.
        {"ctrl+opt+o", "notes/open", std::nullopt},
        {"ctrl+opt+x", "notes/open", QStringLiteral("Super+Alt+X is used by App broken")},
        {"ctrl+opt+q", "notes/open", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalShortcuts::shortcutConflict(QString::fromLatin1(c.keys), QString::fromLatin1(c.id), lib, keys),
                  c.message)
            << c.keys << " for " << c.id;
    // Turned off, a program shortcut no longer blocks its default keys.
    lib.choices().setShortcut(Shortcuts::popOutsToggleID, Shortcuts::Choice::skipped());
    EXPECT_EQ(GlobalShortcuts::shortcutConflict(QStringLiteral("ctrl+opt+p"), QStringLiteral("notes/open"), lib, keys),
              std::nullopt);
}

// A hold shortcut whose action waits on the gate (its "refresh" step), and the app's event log.
class GlobalShortcutsHold : public Fixture {
protected:
    // Every source run waits on the gate of its moment; a new gate holds the runs after it.
    class GatedSources : public AppSources {
    public:
        explicit GatedSources(std::shared_ptr<Wakeup> gate) : m_gate(std::move(gate)) {}
        void start() override {}
        void stop() override {}
        QCoro::Task<void> runNow(QString) override
        {
            const Wakeup gate = *m_gate;
            co_await gate;
        }
        void replanAlarms() override {}

    private:
        std::shared_ptr<Wakeup> m_gate;
    };

    void SetUp() override
    {
        runtime.makeSources = [gate = gate](RunningApp&) { return std::make_unique<GatedSources>(gate); };
        put(QStringLiteral("talk"), document(QStringLiteral("talk"), QStringLiteral(R"(
            "permissions": ["net:example.com"], "sources": {"feed": {"fetch": "https://example.com/feed"}},
            "state": {"log": {"type": "list"}, "ups": {"type": "number"}},
            "actions": {"start": {"args": {"who": "text"},
                                  "steps": [{"refresh": "feed"}, {"push": {"log": "down {$args.who}"}, "at": "end"}]},
                        "stop": {"steps": [{"increment": {"ups": 1}}]}},
            "shortcuts": {"actions": {"start": {"keys": "ctrl+opt+t", "on_release": "stop",
                                                "args": {"who": "me"}}}})")));
        Library& lib = open();
        lib.reload();
        ASSERT_TRUE(lib.app(QStringLiteral("talk"))->validation().ok)
            << lib.app(QStringLiteral("talk"))->validation().json().encoded().toStdString();
        lib.choices().setShortcut(QStringLiteral("talk/actions.start"),
                                  Shortcuts::Choice::use(QStringLiteral("ctrl+opt+t")));
        GlobalShortcuts::registerGlobalShortcuts(lib, {}, {}, keys);
    }

    QStringList log() const
    {
        QStringList list;
        if (const RunningApp* app = library->app(QStringLiteral("talk")))
            if (const JSONArray* items = app->state().values().value(QStringLiteral("log")).arrayValue())
                for (const JSONValue& item : *items)
                    list.append(item.stringValue().value_or(QString()));
        return list;
    }
    double ups() const
    {
        const RunningApp* app = library->app(QStringLiteral("talk"));
        return app ? app->state().values().value(QStringLiteral("ups")).numberValue().value_or(0) : -1;
    }
    // The presses of "start" the app turned away because a run of it was in flight.
    int turnedAway() const
    {
        int count = 0;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
            if (record["type"] == JSONValue(QStringLiteral("action.request"))
                && record["name"] == JSONValue(QStringLiteral("start"))
                && record["data"]["ignored"] == JSONValue(QStringLiteral("already running")))
                ++count;
        return count;
    }
    void openGate() const
    {
        gate->fire();
        *gate = Wakeup();
    }

    const QString name = QStringLiteral("merrowby.talk/actions.start");
    std::shared_ptr<Wakeup> gate = std::make_shared<Wakeup>();
    GlobalKeys keys{QStringLiteral(":65000")};
};

TEST_F(GlobalShortcutsHold, TheReleaseRunsOnceThePressesRunHasEnded)
{
    RunningApp& app = *library->app(QStringLiteral("talk"));
    keys.fire(name, true);
    ASSERT_TRUE(spinUntil([&] { return app.actions().running().contains(QStringLiteral("start")); }));
    keys.fire(name, false);
    settle();
    EXPECT_EQ(ups(), 0) << "the release waits for the run";
    openGate();
    ASSERT_TRUE(spinUntil([&] { return ups() == 1; }));
    // The press's arguments were resolved for its run.
    EXPECT_EQ(log(), QStringList{QStringLiteral("down me")});
}

// Right after a start the app's approval is read once the keyring gives its key: a press before
// that runs once it has, instead of being refused as if the app weren't approved, and its
// release follows the run.
TEST_F(GlobalShortcutsHold, APressRightAfterAStartRunsOnceTheGrantsAreVerified)
{
    const QByteArray key = store.integrity.cachedKey().value_or(QByteArray());
    ASSERT_FALSE(key.isEmpty());
    const HeldKeyring keyring(key);
    store = StoreFiles(store.root, keyring.integrity());
    Library& lib = open();
    lib.reload();
    ASSERT_TRUE(lib.grants().waitsForKeyring());
    GlobalShortcuts::registerGlobalShortcuts(lib, {}, {}, keys);
    ASSERT_TRUE(keys.keys(name)) << "the keys are held while the keyring is asked";

    keys.fire(name, true);
    keys.fire(name, false);
    keyring.open();
    ASSERT_TRUE(spinUntil(
        [&] {
            const RunningApp* app = lib.app(QStringLiteral("talk"));
            return app && app->actions().running().contains(QStringLiteral("start"));
        },
        30000));
    openGate();
    ASSERT_TRUE(spinUntil([&] { return ups() == 1; }, 30000));
    EXPECT_EQ(log(), QStringList{QStringLiteral("down me")});
}

TEST_F(GlobalShortcutsHold, APressWhileTheRunIsInFlightReplacesItAndIsTurnedAwayByTheApp)
{
    RunningApp& app = *library->app(QStringLiteral("talk"));
    keys.fire(name, true);
    ASSERT_TRUE(spinUntil([&] { return app.actions().running().contains(QStringLiteral("start")); }));
    keys.fire(name, false);
    // The second press asks for a run like any other; the app runs one of an action at a time,
    // so that run ends at once, and the second release waits only for it.
    keys.fire(name, true);
    keys.fire(name, false);
    ASSERT_TRUE(spinUntil([&] { return ups() == 1; }));
    EXPECT_EQ(turnedAway(), 1);
    EXPECT_TRUE(log().isEmpty());
    // The first release still waits for the first run.
    openGate();
    ASSERT_TRUE(spinUntil([&] { return ups() == 2; }));
    EXPECT_EQ(log(), QStringList{QStringLiteral("down me")});

    // Fifty presses and releases while a run is in flight: one run, the rest turned away.
    keys.fire(name, true);
    ASSERT_TRUE(spinUntil([&] { return app.actions().running().contains(QStringLiteral("start")); }));
    for (int i = 0; i < 50; ++i) {
        keys.fire(name, false);
        keys.fire(name, true);
    }
    keys.fire(name, false);
    ASSERT_TRUE(spinUntil([&] { return turnedAway() == 51; }));
    openGate();
    ASSERT_TRUE(spinUntil([&] { return log().size() == 2 && app.actions().running().isEmpty(); }));
    settle();
    EXPECT_EQ(log(), (QStringList{QStringLiteral("down me"), QStringLiteral("down me")}));
    EXPECT_GE(ups(), 3);
}

} // namespace
} // namespace merrowby
