/*
 * Checks an app's menu and its header line. AppMenu::items() builds the menu as plain data from an
 * AppHeader: the app's state, the handlers, the optional library and the window callbacks together
 * decide which entries exist, which are dimmed and what they are called. The tests compare titles
 * in order, then run the entries' actions and read a shared list of calls. The header tests draw
 * body() through view::Inspector and look at badges, the status, the close button and the
 * recording pills. An entry often needs more than its handler, so the tests give all handlers and
 * vary the state.
 */
#include "core/shell/AppHeader.h"
#include "core/view/Inspect.h"
#include "core/view/Symbols.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestJson::json;

AppFace face(const char* document = R"({"name": "Tea", "cards": [{"id": "main", "layout": {"text": "x"}}]})")
{
    AppFace app;
    app.id = QStringLiteral("tea");
    app.valid = true;
    app.document = json(document);
    app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    return app;
}

// Every library operation given.
AppHandlers allHandlers(const std::shared_ptr<QStringList>& calls)
{
    // Makes a handler that adds one fixed word to the list. The word is captured by value because
    // the handler outlives this call.
    const auto note = [calls](const QString& what) { return [calls, what] { calls->append(what); }; };
    AppHandlers h;
    h.refresh = note(QStringLiteral("refresh"));
    h.undoSystemChange = note(QStringLiteral("undo"));
    h.keep = note(QStringLiteral("keep"));
    h.toggleMenuBar = note(QStringLiteral("menubar"));
    h.setSync = [calls](bool on) -> QCoro::Task<void> {
        // The boolean is written as a number: turning sync on records "sync 1", turning it off
        // "sync 0".
        calls->append(QStringLiteral("sync %1").arg(on));
        co_return;
    };
    h.setTrusted = [calls](bool on) { calls->append(QStringLiteral("trusted %1").arg(on)); };
    h.setBlocked = [calls](const QString& id, bool blocked) {
        calls->append(QStringLiteral("%1 %2").arg(id).arg(blocked));
    };
    h.undoAgentUpdate = note(QStringLiteral("undo update"));
    h.offerToOtherDevices = note(QStringLiteral("offer"));
    h.submitToDirectory = note(QStringLiteral("submit"));
    // Inside this lambda json is the flag for the export format, not the parsing helper of that
    // name.
    h.exportApp = [calls](bool json) { calls->append(json ? QStringLiteral("json") : QStringLiteral("bundle")); };
    h.showInFolder = note(QStringLiteral("folder"));
    h.showSetup = note(QStringLiteral("setup"));
    h.signOut = [calls](const QString& service) { calls->append(QStringLiteral("sign out ") + service); };
    return h;
}

// Lists one level of the menu, with a dash for a divider. A submenu appears by its title alone;
// its entries need a call of their own.
QStringList titles(const std::vector<AppMenuItem>& items)
{
    QStringList list;
    for (const AppMenuItem& item : items)
        list.append(item.kind == AppMenuItem::Kind::Divider ? QStringLiteral("—") : item.title);
    return list;
}

// Finds the first entry with the title, on the given level only, or null, which the tests use to
// show that an entry is absent. The pointer leads into the vector passed in, so keep that vector
// in a variable if the result is used beyond the same expression.
const AppMenuItem* item(const std::vector<AppMenuItem>& items, const QString& title)
{
    for (const AppMenuItem& entry : items)
        if (entry.title == title)
            return &entry;
    return nullptr;
}

TEST(AppMenuTest, AnInstalledAppInTheLibraryOffersEverythingInOrder)
{
    auto calls = std::make_shared<QStringList>();
    AppHeader header;
    header.app = face();
    header.app.grants = GrantRecord({QStringLiteral("cli:git")}, 0);
    // The library below knows "inbox" by a name but not "gone", so the second sender is listed
    // under its bare id. It is also blocked, which shows as a switch that is off.
    header.app.grants->appSenders = QStringList{QStringLiteral("inbox"), QStringLiteral("gone")};
    header.app.grants->blockedApps = QStringList{QStringLiteral("gone")};
    header.app.isScratch = true;
    header.app.runsCommands = true;
    header.app.hasSetup = true;
    header.app.offersSync = true;
    header.app.hasDesktopSources = true;
    header.app.canRun = true;
    header.app.undoTitle = QStringLiteral("Volume Change");
    header.app.signedIn = {{QStringLiteral("google"), QStringLiteral("Google")}};
    header.handlers = allHandlers(calls);
    AppLibraryFace library;
    library.relayConnected = true;
    // With this switch the tray entry is present but dimmed, and its title states the limit of
    // five.
    library.menuBar = AppLibraryFace::MenuBarSwitch{false, false};
    library.agentUpdateBy = QStringLiteral("Claude");
    library.senders = {{QStringLiteral("inbox"), QStringLiteral("Inbox Zero"), false}};
    // The directory's own text becomes the entry's title, in place of "Submit to the Directory…".
    library.directory = AppLibraryFace::Directory{QStringLiteral("Listed in the Directory"), std::nullopt};
    header.library = library;
    header.onPopOut = [calls] { calls->append(QStringLiteral("pop")); };
    header.pinned = true;
    header.onTogglePin = [calls] { calls->append(QStringLiteral("pin")); };
    header.onClose = [calls] { calls->append(QStringLiteral("close")); };
    header.onHideHeader = [calls] { calls->append(QStringLiteral("hide")); };
    header.onTurnOff = [calls] { calls->append(QStringLiteral("off")); };
    // The size is "m", which marks Medium in the submenu. The empty third member adds no entry:
    // the tile contributes Size, Move Later and Remove from Workspace.
    header.tile = AppHeader::TileActions{QStringLiteral("m"),
                                         [calls](const QString& s) { calls->append(s); },
                                         {},
                                         [calls] { calls->append(QStringLiteral("later")); },
                                         [calls] { calls->append(QStringLiteral("remove")); }};

    const std::vector<AppMenuItem> menu = AppMenu::items(header);
    // Four groups with a divider between them: the window and tile, the tray, the app itself, and
    // turning it off. The comparison covers the order, so an entry added or moved in the menu has
    // to be changed here too.
    EXPECT_EQ(titles(menu), QStringList({"Pop Out",
                                         "Keep on Top",
                                         "Hide Header",
                                         "Close Window",
                                         "Size",
                                         "Move Later",
                                         "Remove from Workspace",
                                         "—",
                                         "Show in Tray (5 max)",
                                         "—",
                                         "Refresh",
                                         "Undo Volume Change",
                                         "Keep",
                                         "Sync to My Devices",
                                         "Trusted (Full Access)",
                                         "Apps That Send to It",
                                         "Undo Claude's Update",
                                         "Add to My Other Devices…",
                                         "Listed in the Directory",
                                         "Export…",
                                         "Export as JSON…",
                                         "Show in File Manager",
                                         "Settings…",
                                         "Sign Out of Google",
                                         "—",
                                         "Turn Off"}));
    EXPECT_TRUE(item(menu, QStringLiteral("Keep on Top"))->on);
    EXPECT_EQ(item(menu, QStringLiteral("Close Window"))->shortcut, QStringLiteral("Ctrl+W"));
    // Dimmed entries stay in the list, so a test for a missing entry and a test for a disabled one
    // are different checks.
    EXPECT_TRUE(item(menu, QStringLiteral("Show in Tray (5 max)"))->disabled);
    EXPECT_EQ(titles(item(menu, QStringLiteral("Size"))->items), QStringList({"Small", "Medium", "Large"}));
    EXPECT_TRUE(item(menu, QStringLiteral("Size"))->items[1].on);
    const AppMenuItem* senders = item(menu, QStringLiteral("Apps That Send to It"));
    EXPECT_EQ(titles(senders->items), QStringList({"Inbox Zero", "gone"}));
    EXPECT_TRUE(senders->items[0].on);
    EXPECT_FALSE(senders->items[1].on);
    EXPECT_FALSE(item(menu, QStringLiteral("Settings…"))->disabled);
    // Every entry's symbol is one the symbol font draws.
    for (const AppMenuItem& entry : menu) {
        if (!entry.symbol.isEmpty()) {
            EXPECT_TRUE(view::Symbols::exists(entry.symbol))
                << entry.title.toStdString() << ": " << entry.symbol.toStdString();
        }
    }

    // Each press reaches its owner with the new value.
    for (const char* title : {"Keep on Top", "Sync to My Devices", "Trusted (Full Access)", "Export as JSON…",
                              "Sign Out of Google", "Turn Off"})
        item(menu, QString::fromUtf8(title))->action();
    // This sender is blocked, so pressing its switch asks for blocked to be false, recorded as
    // "gone 0".
    senders->items[1].action();
    // The third size is Large, which reaches the tile's callback as "l".
    item(menu, QStringLiteral("Size"))->items[2].action();
    EXPECT_EQ(*calls, QStringList({"pin", "sync 1", "trusted 1", "json", "sign out google", "off", "gone 0", "l"}));
}

TEST(AppMenuTest, WithoutALibraryOrAStoreTheLibraryItemsGo)
{
    auto calls = std::make_shared<QStringList>();
    AppHeader header;
    header.app = face();
    header.app.isScratch = true;
    header.app.runsCommands = true;
    header.app.offersSync = true;
    header.app.hasSetup = true;
    header.app.signedIn = {{QStringLiteral("google"), QStringLiteral("Google")}};
    // All handlers are set, so the entries missing below are missing because of the state and not
    // for want of an operation.
    header.handlers = allHandlers(calls);
    header.onClose = [] {};

    // No library: window actions, folder and a dimmed Settings… stay.
    std::vector<AppMenuItem> menu = AppMenu::items(header);
    // There is one divider and none at the end: groups without entries leave no divider behind.
    EXPECT_EQ(titles(menu),
              QStringList({"Close Window", "—", "Show in File Manager", "Settings…", "Sign Out of Google"}));
    // The app has a setup and a handler for it, yet without a library the entry is dimmed.
    EXPECT_TRUE(item(menu, QStringLiteral("Settings…"))->disabled);

    // An example preview, with a library: nothing that needs a store.
    header.library = AppLibraryFace{};
    // Losing the store takes away the folder and sign-out entries as well. Settings… stays dimmed
    // even though a library is now given.
    header.app.hasStore = false;
    menu = AppMenu::items(header);
    EXPECT_EQ(titles(menu), QStringList({"Close Window", "—", "Settings…"}));
    EXPECT_TRUE(item(menu, QStringLiteral("Settings…"))->disabled);
}

TEST(AppMenuTest, TheKeyboardShortcutsSubmenuShowsOnlyWhenTheAppSuggestsOne)
{
    AppHeader header;
    header.app = face();
    header.handlers = allHandlers(std::make_shared<QStringList>());
    header.library = AppLibraryFace{};
    // The launch's entries for an app without global shortcuts: none.
    header.handlers.shortcutsMenu = [] { return std::vector<AppMenuItem>{}; };
    // An empty list from the handler leaves out the whole submenu instead of showing an empty one.
    EXPECT_FALSE(item(AppMenu::items(header), QStringLiteral("Keyboard Shortcuts")));

    header.handlers.shortcutsMenu = [] {
        AppMenuItem toggle;
        toggle.kind = AppMenuItem::Kind::Toggle;
        toggle.title = QStringLiteral("Clip  Super+Alt+C");
        // The submenu takes the handler's entries as they come, including a divider at the end.
        return std::vector<AppMenuItem>{toggle, AppMenuItem::divider()};
    };
    const std::vector<AppMenuItem> menu = AppMenu::items(header);
    const AppMenuItem* shortcuts = item(menu, QStringLiteral("Keyboard Shortcuts"));
    ASSERT_TRUE(shortcuts);
    EXPECT_EQ(shortcuts->symbol, QStringLiteral("keyboard"));
    EXPECT_EQ(titles(shortcuts->items), QStringList({"Clip  Super+Alt+C", "—"}));
}

TEST(AppMenuTest, ItemsFollowTheAppsState)
{
    AppHeader header;
    header.app = face();
    header.app.runsCommands = true;
    header.app.offersSync = true;
    header.app.isScratch = true;
    header.handlers = allHandlers(std::make_shared<QStringList>());
    header.library = AppLibraryFace{};
    header.library->relayConnected = true;
    header.onPopOut = [] {};

    // Not approved yet: sync and trust dimmed. A throwaway app isn't submitted.
    std::vector<AppMenuItem> menu = AppMenu::items(header);
    // No grants are set yet, which is what dims both entries; they remain visible.
    EXPECT_TRUE(item(menu, QStringLiteral("Sync to My Devices"))->disabled);
    EXPECT_TRUE(item(menu, QStringLiteral("Trusted (Full Access)"))->disabled);
    EXPECT_FALSE(item(menu, QStringLiteral("Submit to the Directory…")));
    EXPECT_TRUE(item(menu, QStringLiteral("Keep")));

    // Trusted, its pop-out open, kept, and with a source while it can't run.
    header.app.grants = GrantRecord({QStringLiteral("cli:git")}, 0);
    header.app.isTrusted = true;
    header.app.poppedOut = true;
    header.app.isScratch = false;
    header.app.hasDesktopSources = true;
    header.app.canRun = false;
    menu = AppMenu::items(header);
    // onPopOut is still set, but an open pop-out removes the entry.
    EXPECT_FALSE(item(menu, QStringLiteral("Pop Out")));
    // Once trusted, the entry has a different title, so a search for "Trusted (Full Access)" would
    // no longer find it.
    ASSERT_TRUE(item(menu, QStringLiteral("Trusted: Full Access to Your Computer")));
    EXPECT_TRUE(item(menu, QStringLiteral("Trusted: Full Access to Your Computer"))->on);
    EXPECT_TRUE(item(menu, QStringLiteral("Submit to the Directory…")));
    EXPECT_FALSE(item(menu, QStringLiteral("Keep")));
    // The app has a source to refresh but can't run, so the entry is dimmed and not removed.
    EXPECT_TRUE(item(menu, QStringLiteral("Refresh"))->disabled);

    // No command or script: no trust item.
    header.app.runsCommands = false;
    // The app is still marked as trusted here; without commands to run the entry goes all the
    // same.
    EXPECT_FALSE(item(AppMenu::items(header), QStringLiteral("Trusted: Full Access to Your Computer")));
}

TEST(AppHeaderTest, ShowsNameBadgesAndStatusWhereItsInputsSay)
{
    AppHeader header;
    header.app = face(R"({"name": "Tea", "views": {"menubar": {"label": "3 min"}}, "cards": []})");
    header.app.isScratch = true;
    header.isNew = true;
    // The status is drawn even with showsStatus unset. The texts give the order only, so the
    // change to a pill below doesn't show in them, just the added "Full access".
    EXPECT_EQ(view::Inspector(header.body()).texts(), QStringList({"Tea", "New", "Scratch", "3 min"}));

    // As a pill on the trailing side.
    header.showsStatus = true;
    header.app.isTrusted = true;
    EXPECT_EQ(view::Inspector(header.body()).texts(), QStringList({"Tea", "New", "Scratch", "Full access", "3 min"}));

    // An example preview never shows "Scratch"; an invalid one needs an update and shows no status.
    header.app.hasStore = false;
    header.app.valid = false;
    header.isNew = false;
    header.app.isTrusted = false;
    EXPECT_EQ(view::Inspector(header.body()).texts(), QStringList({"Tea", "Needs update"}));
}

TEST(AppHeaderTest, CloseButtonAndPinMark)
{
    AppHeader header;
    header.app = face();
    auto closed = std::make_shared<int>(0);
    header.onClose = [closed] { ++*closed; };
    view::Inspector hidden(header.body());
    // Having a close handler is not enough: until showsClose is set, there is no button to press.
    EXPECT_FALSE(hidden.press(QStringLiteral("Close Window")));

    header.showsClose = true;
    header.pinned = true;
    view::Inspector shown(header.body());
    EXPECT_TRUE(shown.press(QStringLiteral("Close Window")));
    EXPECT_EQ(*closed, 1);
    EXPECT_TRUE(view::symbols(shown.root()).contains(QStringLiteral("pin.fill")));

    // A screen reader finds the close button even when it is not shown.
    header.showsClose = false;
    view::Environment env;
    // The flag is passed as a custom value of the environment, which the body reads when the
    // Inspector draws it, so the header itself needs no change.
    env.custom.insert(QStringLiteral("screenReader"), true);
    view::Inspector reader(header.body(), env);
    EXPECT_TRUE(reader.press(QStringLiteral("Close Window")));
}

TEST(AppHeaderTest, ScreenAndMicrophoneRecordingsShowTwoPillsScreenFirst)
{
    AppHeader header;
    header.app = face();
    // One moment serves both the start times and the Inspector's clock, so the elapsed times are
    // exact however slowly the test runs: 65 seconds reads 1:05 and 5 seconds 0:05.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The microphone is set first and began later, yet its pill is expected second, so neither of
    // these decides the order.
    header.app.micRecordingSince = now.addSecs(-5);
    header.app.screenRecordingSince = now.addSecs(-65);
    view::Inspector drawn(header.body(), {}, now);
    QStringList helps;
    // Keeps the elements that are Help modifiers, in tree order. The filter has already ruled out
    // a null modifier, so the loop can read the text directly.
    for (const view::Element* e : view::findAll(drawn.root(), [](const view::Element& e) {
             const view::Modifier* m = e.modifier();
             return m && std::holds_alternative<view::mod::Help>(*m);
         }))
        helps.append(std::get<view::mod::Help>(*e->modifier()).text);
    // Just the first two help texts are compared, because other parts of the header may have help
    // of their own after the pills.
    EXPECT_EQ(helps.mid(0, 2), QStringList({"Recording the screen", "Recording from the microphone"}));
    // Text 0 is the app's name; the four after it are a word and a time for each pill.
    EXPECT_EQ(drawn.texts().mid(1, 4), QStringList({"Recording", "1:05", "Recording", "0:05"}));
}

} // namespace
} // namespace merrowby
