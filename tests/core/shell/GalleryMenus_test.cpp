/*
 * Checks the menus of gallery apps and desktop applications by turning their rows into short
 * strings and by running the rows' actions. fullMenu gives an app for which everything is
 * possible, and each test changes a few facts or actions and builds the items again. The actions
 * write a word into a caller's list, so the order and direction of calls can be compared as text.
 * That list has to outlive the menu, since the actions keep a pointer to it.
 */
#include "core/shell/GalleryMenus.h"
#include "core/view/Symbols.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The menu as "title" rows, "-" for a divider, " (off)" after a disabled row and " ✓" after
// a ticked toggle.
QStringList rows(const std::vector<AppMenuItem>& items)
{
    QStringList out;
    for (const AppMenuItem& item : items) {
        // A divider is written as a dash whatever else it holds, so it is dealt with before the
        // title is read.
        if (item.kind == AppMenuItem::Kind::Divider) {
            out << "-";
            continue;
        }
        // The disabled mark comes before the tick. A tick needs both the toggle kind and the on
        // state, so an ordinary row never gets one.
        out << item.title + (item.disabled ? " (off)" : "")
                   + (item.kind == AppMenuItem::Kind::Toggle && item.on ? " ✓" : "");
    }
    return out;
}

// An installed, valid app with a menu-bar label, sources on this desktop and settings, whose
// every row can act.
GalleryMenu fullMenu(QStringList* calls)
{
    GalleryMenu menu;
    menu.app.id = QStringLiteral("notes");
    // The label sits under views and menubar in the document, and it is what gives this app its
    // tray row.
    menu.app.document = JSONValue(JSONObject{
        {QStringLiteral("name"), JSONValue(QStringLiteral("Notes"))},
        {QStringLiteral("views"),
         JSONValue(JSONObject{{QStringLiteral("menubar"),
                               JSONValue(JSONObject{{QStringLiteral("label"), JSONValue(QStringLiteral("3"))}})}})}});
    menu.app.valid = true;
    menu.app.canRun = true;
    menu.app.hasSetup = true;
    menu.app.hasDesktopSources = true;
    // Makes a callback that appends one fixed word. The pointer and the word are copied into it,
    // so it stays usable after this function returns.
    const auto note = [calls](const char* what) { return [calls, what] { *calls << what; }; };
    GalleryMenu::Actions& a = menu.actions;
    a.open = note("open");
    a.peek = note("peek");
    a.showWidget = note("widget");
    a.toggleMenuBar = note("menubar");
    a.toggleDock = note("dock");
    // This action and the other two that take a bool record which way they were called, so a test
    // can tell a swapped argument from a right one.
    a.setDockStatus = [calls](bool show) { *calls << (show ? "status" : "icon"); };
    a.setOnDashboard = [calls](bool add) { *calls << (add ? "add tile" : "remove tile"); };
    a.refresh = note("refresh");
    a.showSource = note("source");
    a.showInFolder = note("folder");
    a.revealDesktopApp = note("reveal");
    a.removeDesktopApp = note("trash");
    a.addDesktopApp = note("make");
    a.showSetup = note("setup");
    a.turn = [calls](bool on) { *calls << (on ? "on" : "off"); };
    a.remove = note("remove");
    return menu;
}

TEST(GalleryMenus, RowsFollowWhatTheAppIs)
{
    struct Case {
        const char* name;
        // Applied to a fresh full menu, so a case states only how it differs from an app that can
        // do everything.
        std::function<void(GalleryMenu&)> change;
        QStringList rows;
    };
    // Rows that make no sense for an app are left out, while others stay but are disabled. An app
    // that is off loses its widget, dashboard and refresh rows; a preview without a store loses
    // the Dock, file and removal rows but keeps Settings as disabled. A scratch app only loses Add
    // as Desktop App.
    const std::vector<Case> cases = {
        {"on and installed",
         [](GalleryMenu&) {},
         {"Open", "Peek", "Show Widget in Menu", "Show in Tray", "Keep in Dock", "Show Status in Dock",
          "Add Widget to Dashboard", "-", "Refresh", "Show Source", "Show in File Manager", "Add as Desktop App",
          "Settings…", "-", "Turn Off", "Remove…"}},
        {"off",
         [](GalleryMenu& m) { m.facts.off = true; },
         {"Open", "Peek", "Show in Tray", "Keep in Dock", "Show Status in Dock", "-", "Show Source",
          "Show in File Manager", "Add as Desktop App", "Settings…", "-", "Turn On", "Remove…"}},
        {"an example preview",
         [](GalleryMenu& m) { m.app.hasStore = false; },
         {"Open", "Peek", "Show Widget in Menu", "Show in Tray", "-", "Refresh", "Show Source", "Settings… (off)", "-",
          "Turn Off"}},
        {"states shown",
         [](GalleryMenu& m) {
             // The values go by member order, so a new member in the middle would shift them. The
             // first one keeps the app on, and those set to true switch rows to their other
             // wording, such as Bring Forward for Open.
             m.facts = {false, true, true, true, true, true, false, {true, true}};
         },
         {"Bring Forward", "Peek", "Show Widget in Menu", "Show in Tray ✓", "Remove from Dock", "Show as Icon in Dock",
          "Remove Widget from Dashboard", "-", "Refresh", "Show Source", "Show in File Manager",
          "Show Desktop App in File Manager", "Remove Desktop App", "Settings…", "-", "Turn Off", "Remove…"}},
        {"invalid with a label, can't run, full menu bar",
         [](GalleryMenu& m) {
             // The document still has its label, but an invalid app gets neither the tray row nor
             // the Dock status row. Being unable to run disables Refresh without removing it.
             m.app.valid = false;
             m.app.canRun = false;
             m.facts.menuBar.allowed = false;
         },
         {"Open", "Peek", "Show Widget in Menu", "Keep in Dock", "Add Widget to Dashboard", "-", "Refresh (off)",
          "Show Source", "Show in File Manager", "Add as Desktop App", "Settings…", "-", "Turn Off", "Remove…"}},
        {"scratch",
         [](GalleryMenu& m) { m.app.isScratch = true; },
         {"Open", "Peek", "Show Widget in Menu", "Show in Tray", "Keep in Dock", "Show Status in Dock",
          "Add Widget to Dashboard", "-", "Refresh", "Show Source", "Show in File Manager", "Settings…", "-",
          "Turn Off", "Remove…"}},
        {"sandboxed, no settings, nothing to refresh",
         [](GalleryMenu& m) {
             // The desktop app exists here, yet none of the rows to add, show or remove it appear,
             // because the sandboxed fact overrides it.
             m.facts.sandboxed = true;
             m.facts.desktopApp = true;
             m.app.hasSetup = false;
             m.app.hasDesktopSources = false;
         },
         {"Open", "Peek", "Show Widget in Menu", "Show in Tray", "Keep in Dock", "Show Status in Dock",
          "Add Widget to Dashboard", "-", "Show Source", "Show in File Manager", "Settings… (off)", "-", "Turn Off",
          "Remove…"}},
    };
    for (const Case& c : cases) {
        QStringList calls;
        GalleryMenu menu = fullMenu(&calls);
        c.change(menu);
        EXPECT_EQ(rows(menu.items()), c.rows) << c.name;
        // Every row's symbol is one the symbol font draws.
        for (const AppMenuItem& item : menu.items()) {
            // Rows may come without a symbol; only those that name one are looked up.
            if (!item.symbol.isEmpty()) {
                EXPECT_TRUE(view::Symbols::exists(item.symbol)) << c.name << ": " << item.symbol.toStdString();
            }
        }
    }

    // A full menu bar: the toggle names the limit and can't be flipped.
    QStringList calls;
    GalleryMenu full = fullMenu(&calls);
    full.facts.menuBar.allowed = false;
    // Index 3 is the tray row, after Open, Peek and Show Widget in Menu.
    EXPECT_EQ(rows(full.items()).at(3), QStringLiteral("Show in Tray (5 max) (off)"));
    // Without a way to show a widget in the menu, or to keep apps in the Dock, those rows go.
    full.actions.showWidget = {};
    full.actions.toggleDock = {};
    full.actions.setDockStatus = {};
    EXPECT_FALSE(rows(full.items()).contains("Show Widget in Menu"));
    EXPECT_FALSE(rows(full.items()).contains("Keep in Dock"));
}

TEST(GalleryMenus, EachRowRunsItsOwnAction)
{
    QStringList calls;
    GalleryMenu menu = fullMenu(&calls);
    // With both states already on, these rows offer the way back, so their actions are called with
    // false and record "icon" and "remove tile".
    menu.facts.statusShown = true;
    menu.facts.onDashboard = true;
    // Running the rows in menu order makes the recorded list show both that each action is wired
    // to its own row and where that row stands. Dividers have nothing to run, hence the check.
    for (const AppMenuItem& item : menu.items())
        if (item.action)
            item.action();
    EXPECT_EQ(calls, (QStringList{"open", "peek", "widget", "menubar", "dock", "icon", "remove tile", "refresh",
                                  "source", "folder", "make", "setup", "off", "remove"}));
    const std::vector<AppMenuItem> items = menu.items();
    EXPECT_TRUE(items.back().destructive);

    calls.clear();
    // Only the first fact is set, which turns the app off. The two rows picked below now pass
    // true, the opposite of the run above.
    menu.facts = {true, false, false, false, false, false, false, {}};
    for (const AppMenuItem& item : menu.items())
        if (item.title == "Turn On" || item.title == "Show Status in Dock")
            item.action();
    EXPECT_EQ(calls, (QStringList{"status", "on"}));
}

TEST(GalleryMenus, ADesktopApplicationOpensKeepsInTheDockOrShowsItsFile)
{
    QStringList calls;
    // The three callbacks are open, the Dock toggle and show in folder. An empty Dock toggle
    // leaves its row in place but disabled, whereas the gallery app's menu drops the row.
    DesktopAppMenu menu{"/usr/share/applications/x.desktop", false, false,
                        [&calls] { calls << "open"; },       {},    [&calls] { calls << "folder"; }};
    EXPECT_EQ(rows(menu.items()), (QStringList{"Open", "Keep in Dock (off)", "Show in File Manager"}));
    menu.running = true;
    menu.pinned = true;
    menu.toggleDock = [&calls] { calls << "dock"; };
    EXPECT_EQ(rows(menu.items()), (QStringList{"Bring Forward", "Remove from Dock", "Show in File Manager"}));
    // The actions are called without a check, which works because the Dock toggle was set just
    // above and no row is left without one.
    for (const AppMenuItem& item : menu.items()) {
        EXPECT_TRUE(view::Symbols::exists(item.symbol)) << item.symbol.toStdString();
        item.action();
    }
    EXPECT_EQ(calls, (QStringList{"open", "dock", "folder"}));
}

} // namespace
} // namespace merrowby
