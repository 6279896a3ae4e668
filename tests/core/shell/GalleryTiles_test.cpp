/*
 * Checks the status texts, dots, presses, accessibility values and menus of gallery tiles without
 * a renderer. readyApp builds an app that nothing holds back, and a test then changes the few
 * fields its case is about. The status rules are functions called on the app directly; a tile is
 * filled in field by field, turned into elements by body() and read through view::Inspector.
 * Presses run callbacks that write to locals, so the calls and their order can be compared. Menu
 * entries are converted by AppMenu::menuItems and checked by index.
 */
#include "core/shell/AppHeader.h"
#include "core/shell/GalleryTiles.h"
#include "core/shell/StatusColours.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// A valid, ready app; `label` gives it a live menu-bar status of the tone "good".
AppFace readyApp(const QString& id, const std::optional<QString>& label = std::nullopt)
{
    AppFace app;
    app.id = id;
    JSONObject document{{QStringLiteral("name"), JSONValue(QStringLiteral("Ready ") + id)}};
    // Without a label the whole views branch is left out, so the app has no live status at all,
    // which differs from an empty one.
    if (label)
        document.insert(QStringLiteral("views"),
                        JSONValue(JSONObject{{QStringLiteral("menubar"),
                                              JSONValue(JSONObject{{QStringLiteral("label"), JSONValue(*label)},
                                                                   {QStringLiteral("label_tone"),
                                                                    JSONValue(QStringLiteral("good"))}})}}));
    app.document = JSONValue(document);
    app.valid = true;
    app.canRun = true;
    return app;
}

// Sets only what the entries here have in common; a test sets on, destructive or items on the
// returned copy where it needs them.
AppMenuItem menuItem(AppMenuItem::Kind kind, const QString& title, const QString& symbol = {})
{
    AppMenuItem item;
    item.kind = kind;
    item.title = title;
    item.symbol = symbol;
    return item;
}

// Collects the modifiers of one type in the order findAll meets their elements. The pointers lead
// into the element tree, so the Inspector that root comes from has to stay alive while they are
// read.
template <class T>
std::vector<const T*> modifiersUnder(const view::Element& root)
{
    std::vector<const T*> found;
    for (const view::Element* element : view::findAll(
             root, [](const view::Element& e) { return e.modifier() && std::holds_alternative<T>(*e.modifier()); }))
        found.push_back(&std::get<T>(*element->modifier()));
    return found;
}

// Some rows set two flags to pin down which rule wins: an invalid app that also needs setup says
// Needs update, one with changed files that also needs sign-in says Review, and a scratch app that
// needs setup says Set up. The "off" row is invalid as well, yet says Turned off.
TEST(GalleryTiles, StatusTextTakesTheFirstRuleThatHolds)
{
    struct Case {
        const char* name;
        std::function<void(AppFace&)> change;
        bool on;
        // The flag beside the text is true for Needs update, Review and Set up, where the user has
        // something to do first, and false for the other texts.
        GalleryStatus status;
    };
    const std::vector<Case> cases = {
        {"off beats everything", [](AppFace& a) { a.valid = false; }, false, {"Turned off", false}},
        {"invalid", [](AppFace& a) { a.valid = false, a.needsSetup = true; }, true, {"Needs update", true}},
        {"changed files", [](AppFace& a) { a.changedFiles = true, a.needsSignIn = true; }, true, {"Review", true}},
        {"changed outside", [](AppFace& a) { a.changedOutside = true; }, true, {"Review", true}},
        {"needs setup", [](AppFace& a) { a.needsSetup = true, a.isScratch = true; }, true, {"Set up", true}},
        {"needs sign-in", [](AppFace& a) { a.needsSignIn = true; }, true, {"Set up", true}},
        {"scratch", [](AppFace& a) { a.isScratch = true; }, true, {"Scratch", false}},
        // Scratch without a store is an example preview: its status shows instead.
        {"scratch preview", [](AppFace& a) { a.isScratch = true, a.hasStore = false; }, true, {"3 new", false}},
        {"live status", [](AppFace&) {}, true, {"3 new", false}},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh app with the live label "3 new", so the rows that end at
        // that text show that no earlier rule held.
        AppFace app = readyApp(QStringLiteral("a"), QStringLiteral("3 new"));
        c.change(app);
        EXPECT_EQ(iconStatusText(app, c.on), c.status) << c.name;
    }
    // With no label the text is a single space, so testing for an empty text would not find a
    // missing status.
    EXPECT_EQ(iconStatusText(readyApp(QStringLiteral("a")), true), (GalleryStatus{" ", false}));
    // A status label can't reorder the line it sits on.
    EXPECT_EQ(iconStatusText(readyApp(QStringLiteral("a"), QStringLiteral("ab\u202Ecd")), true).text,
              QStringLiteral("ab\uFFFDcd"));
}

TEST(GalleryTiles, TheStatusDotIsOrangeUnlessTheAppIsReady)
{
    const view::Color orange = view::Color::hue(view::Hue::Orange);
    AppFace app = readyApp(QStringLiteral("a"), QStringLiteral("3 new"));
    // A ready app's dot takes the colour of its label's tone. With no label the result is nullopt,
    // so a caller has to handle having no colour.
    EXPECT_EQ(statusDotColour(app), toneColour(QStringLiteral("good")));
    EXPECT_EQ(statusDotColour(readyApp(QStringLiteral("a"))), std::nullopt);
    // One flag at a time, each on its own copy of the ready app, so that flag alone accounts for
    // the orange. The copy still has its label with the tone "good", which the flag overrides.
    for (const auto& change : std::vector<std::function<void(AppFace&)>>{
             [](AppFace& a) { a.valid = false; }, [](AppFace& a) { a.needsSetup = true; },
             [](AppFace& a) { a.needsSignIn = true; }, [](AppFace& a) { a.changedFiles = true; },
             [](AppFace& a) { a.changedOutside = true; }}) {
        AppFace changed = app;
        change(changed);
        EXPECT_EQ(statusDotColour(changed), orange);
    }
    // The three results agree with 22% of the icon's size and a floor of 8: 52 gives 11.44 and so
    // 11, 20 would give only 4.4 and gets 8, and 100 gives 22.
    EXPECT_EQ(BadgedIcon::dotDiameter(52), 11);
    EXPECT_EQ(BadgedIcon::dotDiameter(20), 8);
    EXPECT_EQ(BadgedIcon::dotDiameter(100), 22);
}

// Select is called first in each row, before pick or open, and comparing whole lists checks that
// order as well as the calls.
TEST(GalleryTiles, APressChoosesThenPicksOrOpens)
{
    struct Case {
        const char* name;
        bool selecting, hasStore;
        QStringList calls;
    };
    const std::vector<Case> cases = {
        {"opens", false, true, {"select", "open"}},
        {"picks", true, true, {"select", "pick"}},
        // An example preview can only be chosen while selecting.
        {"preview while selecting", true, false, {"select"}},
        {"preview opens", false, false, {"select", "open"}},
    };
    for (const Case& c : cases) {
        QStringList calls;
        GalleryIcon tile;
        tile.app = readyApp(QStringLiteral("a"));
        tile.app.hasStore = c.hasStore;
        tile.selecting = c.selecting;
        // The callbacks go in by position: select, pick, open, peek. Peek is recorded too although
        // no row expects it, so a press that reached it would break the comparison.
        tile.actions = {[&calls] { calls << "select"; }, [&calls] { calls << "pick"; }, [&calls] { calls << "open"; },
                        [&calls] { calls << "peek"; }};
        view::Inspector inspector(tile.body());
        // The tile has exactly one button, so the test can take its label from the tree and
        // needn't know how it is worded.
        ASSERT_EQ(inspector.buttons().size(), 1u);
        ASSERT_TRUE(inspector.press(inspector.buttons()[0].label)) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

TEST(GalleryTiles, AScreenReaderHearsTheNameStateAndWhatAPressDoes)
{
    struct Case {
        const char* name;
        bool on, selecting, picked;
        QString value, hint;
    };
    // While selecting, value and hint tell of the selection and not of the app: the last row is
    // turned off, yet it reads "Not selected" and doesn't offer to turn the app on.
    const std::vector<Case> cases = {
        {"on", true, false, false, "3 new", "Opens it in its own window"},
        {"off", false, false, false, "Turned off", "Turns it on and opens it"},
        {"picked", true, true, true, "Selected", "Selects it for removal"},
        {"not picked", false, true, false, "Not selected", "Selects it for removal"},
    };
    for (const Case& c : cases) {
        GalleryIcon tile;
        tile.app = readyApp(QStringLiteral("a"), QStringLiteral("3 new"));
        tile.on = c.on;
        tile.selecting = c.selecting;
        tile.picked = c.picked;
        // The menu is filled in for each row, so when it is missing while selecting, the tile left
        // it out; the list wasn't empty.
        tile.menu = {menuItem(AppMenuItem::Kind::Button, QStringLiteral("Peek"), QStringLiteral("eye"))};
        const view::Inspector inspector(tile.body());
        const auto values = modifiersUnder<view::mod::AccessibilityValue>(inspector.root());
        const auto hints = modifiersUnder<view::mod::AccessibilityHint>(inspector.root());
        // Exactly one value, so a reader doesn't hear the app's status and the selection state one
        // after the other.
        ASSERT_EQ(values.size(), 1u) << c.name;
        EXPECT_EQ(values[0]->value, c.value) << c.name;
        EXPECT_EQ(hints[0]->hint, c.hint) << c.name;
        // The selection mark shows only while selecting; the menu only when not.
        EXPECT_EQ(inspector.symbols().contains(c.picked ? "checkmark.circle.fill" : "circle"), c.selecting) << c.name;
        EXPECT_EQ(modifiersUnder<view::mod::ContextMenu>(inspector.root()).size(), c.selecting ? 0u : 1u) << c.name;
    }
}

TEST(GalleryTiles, NamesAreDrawnAsOneSafeLine)
{
    GalleryIcon tile;
    // U+202E would reverse the text drawn after it, making the name look like another one, and the
    // newline would split the line. The first becomes U+FFFD and the second a space.
    tile.app = readyApp(QStringLiteral("evil"));
    tile.app.document =
        JSONValue(JSONObject{{QStringLiteral("name"), JSONValue(QStringLiteral("Bank\u202Egnp\n.exe"))}});
    const view::Inspector inspector(tile.body());
    EXPECT_TRUE(inspector.texts().contains(QStringLiteral("Bank\uFFFDgnp .exe")))
        << inspector.texts().join('|').toStdString();
    // The accessibility label gets the same replaced text as the screen, so what is heard and what
    // is seen agree.
    EXPECT_EQ(modifiersUnder<view::mod::AccessibilityLabel>(inspector.root())[0]->label,
              QStringLiteral("Bank\uFFFDgnp .exe"));

    bool opened = false;
    // A desktop entry's name gets the same treatment: the control character U+0007 and the
    // direction isolate U+2067 become one U+FFFD each, and the letters around them stay.
    DesktopAppIcon desktop{{"/usr/share/applications/x.desktop", QStringLiteral("Te\u0007rm\u2067"), {}},
                           true,
                           true,
                           nullptr,
                           [&opened] { opened = true; },
                           {}};
    view::Inspector desktopInspector(desktop.body());
    EXPECT_TRUE(desktopInspector.texts().contains(QStringLiteral("Te\uFFFDrm\uFFFD")));
    // Without a readable icon, a generic application symbol.
    EXPECT_TRUE(desktopInspector.symbols().contains("app.dashed"));
    EXPECT_EQ(modifiersUnder<view::mod::AccessibilityHint>(desktopInspector.root())[0]->hint,
              QStringLiteral("Opens it"));
    // The button has the replaced name as its label, so that is the text to press it by.
    ASSERT_TRUE(desktopInspector.press(QStringLiteral("Te\uFFFDrm\uFFFD")));
    EXPECT_TRUE(opened);
}

// A menu's entries as the renderer takes them: a toggle's tick, a submenu's entries (the chosen
// one of a picker ticked), a destructive entry's role, dividers where they stand.
TEST(GalleryTiles, MenusCarryTicksSubmenusAndRoles)
{
    AppMenuItem remove = menuItem(AppMenuItem::Kind::Button, QStringLiteral("Remove…"), QStringLiteral("trash"));
    remove.destructive = true;
    AppMenuItem toggle = menuItem(AppMenuItem::Kind::Toggle, QStringLiteral("Show in Tray"));
    toggle.on = true;
    // A toggle that is left off has to come out unticked, which shows that the tick follows on and
    // not the kind of entry.
    AppMenuItem off = menuItem(AppMenuItem::Kind::Toggle, QStringLiteral("Keep on Top"));
    AppMenuItem size = menuItem(AppMenuItem::Kind::Submenu, QStringLiteral("Size"));
    size.items = {menuItem(AppMenuItem::Kind::Button, QStringLiteral("Small")),
                  menuItem(AppMenuItem::Kind::Button, QStringLiteral("Large"))};
    // The submenu acts as a picker: on marks Large as the chosen entry even though its kind is
    // Button.
    size.items[1].on = true;
    // The divider is an entry of its own, so five go in and five come out, with Size at index 3
    // and Remove… at index 4.
    const std::vector<view::MenuItem> menu = AppMenu::menuItems({toggle, off, AppMenuItem::divider(), size, remove});
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].label, QStringLiteral("Show in Tray"));
    EXPECT_TRUE(menu[0].checked);
    EXPECT_FALSE(menu[1].checked);
    EXPECT_TRUE(menu[2].divider);
    // A choice inside a submenu doesn't tick the submenu itself.
    EXPECT_FALSE(menu[3].checked);
    ASSERT_EQ(menu[3].items.size(), 2u);
    EXPECT_FALSE(menu[3].items[0].checked);
    EXPECT_TRUE(menu[3].items[1].checked);
    EXPECT_EQ(menu[4].role, view::ButtonRole::Destructive);
    EXPECT_EQ(menu[4].symbol, QStringLiteral("trash"));
}

} // namespace
} // namespace merrowby
