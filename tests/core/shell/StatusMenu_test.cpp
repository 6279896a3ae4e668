/*
 * Checks the parts of the status menu one by one: the height of its list, scroll requests, the
 * empty list, the "more" menu, the relay line and where the popover lands. The models and the
 * placement are plain calculations compared with tables of numbers. The views get callbacks that
 * write to a shared log, and the tests press buttons or run menu items and then compare the log,
 * so both the choice of commands and their order are checked.
 */
#include "core/shell/StatusMenu.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(AppsMenuModelTest, ListHeightFollowsContentWithinTheScreenAndNeverBelowTheMinimum)
{
    struct Case {
        double maxHeight, content, expected;
    };
    // The rows follow max(0, min(content, max(120, maxHeight - 72))). For 840 and 2000 that is 840
    // - 72 = 768. For 100 and 500 the room left is 28, so the 120 steps in, but it only limits
    // long content: 50 stays 50.
    const Case cases[] = {
        {840, 300, 300},  // a short list makes a short menu
        {840, 2000, 768}, // a long one scrolls inside what the screen leaves
        {700, 200, 200},  // before the first measurement
        {100, 500, 120},  // a tiny screen still leaves a usable list
        {100, 50, 50},    // ...but a short content stays short
        {-300, 400, 120}, // a screen smaller than the margin
        {840, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxHeight << " / " << c.content);
        EXPECT_EQ(AppsMenuModel::listHeight(c.maxHeight, c.content), c.expected);
    }
    // A known height gives up 60, so 900 becomes 840. With none known yet, a fixed 700 stands in.
    EXPECT_EQ(AppsMenuModel::maxHeightFor(900), 840);
    EXPECT_EQ(AppsMenuModel::maxHeightFor(std::nullopt), 700);
}

TEST(AppsMenuModelTest, AScrollRequestExpandsTheAppOnceAndClears)
{
    AppsMenuModel model;
    EXPECT_EQ(model.takeScrollTarget(), std::nullopt);
    model.scrollTarget = QStringLiteral("tea");
    EXPECT_EQ(model.takeScrollTarget(), QStringLiteral("tea"));
    EXPECT_TRUE(model.expanded.contains(QStringLiteral("tea")));
    // Taking the target also clears it, so one request can't scroll the list twice.
    EXPECT_EQ(model.scrollTarget, std::nullopt);
    // Asking again for the same app is served again.
    model.scrollTarget = QStringLiteral("tea");
    // "tea" is still in the expanded set here, and that must not swallow the new request.
    EXPECT_EQ(model.takeScrollTarget(), QStringLiteral("tea"));
}

struct Calls {
    QStringList log;
    std::function<void()> note(const QString& what)
    {
        // The callback keeps a pointer to this Calls and its own copy of the word. The Calls must
        // therefore outlive the views that hold its callbacks and stay where it is.
        return [this, what] { log << what; };
    }
};

// Only these four commands are filled in. A test that needs more sets them on the view it gets
// back.
AppsMenuView menu(Calls& calls)
{
    AppsMenuView v;
    v.commands.close = calls.note("close");
    v.commands.showApps = calls.note("apps");
    v.commands.showWelcome = calls.note("welcome");
    v.commands.quit = calls.note("quit");
    return v;
}

TEST(AppsMenuViewTest, TheEmptyListSaysWhyAndOffersTheWayOn)
{
    Calls calls;
    AppsMenuView none = menu(calls);
    view::Inspector empty(none.body());
    EXPECT_TRUE(empty.texts().contains("No cards yet"));
    EXPECT_TRUE(empty.press("Get Started"));
    // The menu closes before the command runs, and the log would show it if the two were swapped.
    EXPECT_EQ(calls.log, QStringList({"close", "welcome"}));

    calls.log.clear();
    AppsMenuView off = menu(calls);
    off.anyInstalled = true;
    view::Inspector allOff(off.body());
    EXPECT_TRUE(allOff.texts().contains("All cards are turned off"));
    EXPECT_TRUE(allOff.press("Open Apps"));
    EXPECT_EQ(calls.log, QStringList({"close", "apps"}));

    // A preview without the program's delegate offers no buttons.
    AppsMenuView preview = menu(calls);
    preview.hasDelegate = false;
    view::Inspector bare(preview.body());
    EXPECT_FALSE(bare.button("Get Started"));
    EXPECT_FALSE(bare.button("Apps"));
}

TEST(AppsMenuViewTest, TheMoreMenuListsWhatTheProgramOffersAndAltShowsTheAlternatives)
{
    Calls calls;
    AppsMenuView v = menu(calls);
    v.commands.reloadApps = calls.note("reload");
    v.commands.openDashboard = calls.note("dashboard");
    v.commands.openPreview = calls.note("preview");
    v.buildLabel = QStringLiteral("Build 42 (abc123)");
    // Dividers become "-", so that their place in the order is compared too.
    const auto titles = [](const std::vector<AppMenuItem>& items) {
        QStringList list;
        for (const AppMenuItem& item : items)
            list << (item.kind == AppMenuItem::Kind::Divider ? QStringLiteral("-") : item.title);
        return list;
    };
    EXPECT_EQ(titles(v.moreMenu()),
              QStringList({"Apps…", "Dashboard…", "Welcome…", "-", "Build 42 (abc123)", "Quit Merrowby"}));
    const std::vector<AppMenuItem> items = v.moreMenu();
    EXPECT_TRUE(items[4].disabled); // the build label is a line of text
    items[0].action();
    items[5].action(); // quitting doesn't close the menu first
    // Only "Apps…" logs a close first.
    EXPECT_EQ(calls.log, QStringList({"close", "apps", "quit"}));

    // The key is asked for while the menu is being built, so the list has to be made again; the
    // items taken above keep their titles and actions.
    v.alternatesHeld = [] { return true; };
    const std::vector<AppMenuItem> alternates = v.moreMenu();
    EXPECT_EQ(alternates[0].title, QStringLiteral("Reload Apps"));
    EXPECT_EQ(alternates[1].title, QStringLiteral("Preview Harness…"));
    calls.log.clear();
    alternates[0].action(); // the menu stays open while the apps reload
    EXPECT_EQ(calls.log, QStringList({"reload"}));
}

TEST(RelayStatusTest, EachStateHasItsDotTitleAndHelpAndTheClickDecidesAtTheMoment)
{
    struct Case {
        RelayFace relay;
        QString title, help;
    };
    const QString site = QStringLiteral("https://relay.example.org/app");
    // The first two rows both have true as their third value, yet the error text in the first
    // turns "Live" into "Reconnecting…". The help joins the site's host, " as " and the name if
    // there is one, and a detail. The last row shows none of its site text.
    const Case cases[] = {
        {{true, QStringLiteral("Socket closed"), true, std::nullopt, site},
         "Reconnecting…",
         "relay.example.org: Socket closed"},
        {{true, std::nullopt, true, QStringLiteral("desk"), site},
         "Live",
         "relay.example.org as desk: Pushes arrive instantly"},
        {{true, std::nullopt, false, std::nullopt, site},
         "Connected",
         "relay.example.org: Pushes arrive within a minute"},
        {{false, std::nullopt, false, std::nullopt, QStringLiteral("not a url")},
         "Not connected",
         "Connect this computer to the Merrowby site for public inbox URLs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        RelayStatus status{c.relay, {}, {}, {}};
        EXPECT_EQ(status.look().title, c.title);
        EXPECT_EQ(status.helpText(), c.help);
    }
    Calls calls;
    // The three callbacks are of one type and go by position: close, settings, connect. Swapping
    // two would still compile.
    RelayStatus off{cases[3].relay, calls.note("close"), calls.note("settings"), calls.note("connect")};
    view::Inspector(off.body()).press("Not connected");
    RelayStatus on{cases[1].relay, calls.note("close"), calls.note("settings"), calls.note("connect")};
    view::Inspector(on.body()).press("Live");
    // Both presses write to the same log, and it holds a single close for the two of them.
    EXPECT_EQ(calls.log, QStringList({"close", "connect", "settings"}));
}

TEST(TrayPopoverTest, HangsBelowTheClickOrStandsAboveItAndStaysOnTheScreen)
{
    const Rect screen{0, 0, 1024, 768};
    const Size size{340, 300};
    struct Case {
        Point clicked;
        Rect expected;
    };
    // The popover is centred on the click and kept between 0 and 1024 - 340 = 684: a click at 900
    // wants 730 and gets 684, one at 5 wants -165 and gets 0. It hangs 4 below the click if it
    // fits. At 760 it would end at 1064, past 768, so it stands 4 above: 760 - 4 - 300 = 456.
    const Case cases[] = {
        {{500, 10}, {330, 14, 340, 300}},   // a panel at the top
        {{900, 760}, {684, 456, 340, 300}}, // at the bottom: above, and in from the right edge
        {{5, 10}, {0, 14, 340, 300}},       // in from the left edge
        {{500, 400}, {330, 404, 340, 300}}, // room below in the middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clicked.x << "," << c.clicked.y);
        EXPECT_EQ(TrayPopover::frame(c.clicked, size, screen).x, c.expected.x);
        EXPECT_EQ(TrayPopover::frame(c.clicked, size, screen).y, c.expected.y);
    }
    // Taller than the screen: cut to it.
    EXPECT_EQ(TrayPopover::frame({500, 10}, {340, 900}, screen).height, 768);
}

} // namespace
} // namespace merrowby
