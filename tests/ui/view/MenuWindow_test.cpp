// The one menu window: where a menu opens on the screen, what closes it and what a choice runs,
// in windows of the offscreen platform; and the view trees' menus opening in it.

#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <gtest/gtest.h>

namespace merrowby {

using namespace view;
using ui::MenuPlacement;
using ui::MenuWindow;

namespace {

// Runs the event loop in slices of at most 20 ms until `done` holds or `ms` have passed. A timeout
// isn't reported, so the caller has to check the condition again afterwards. `done` is asked
// first, so a condition that already holds handles no events.
void spinUntil(const std::function<bool()>& done, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Several passes, because handling one event can post another. It doesn't wait for timers that
// aren't due yet; use `spinUntil` for those.
void spin()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// In scene coordinates, which are the coordinates of the item's window, as `click` and `send` take
// them.
QPointF centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void send(QWindow* w, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    // Qt's `buttons` is the state after the event: a press includes its own button, a release of
    // the only button leaves none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    // The global position is worked out from the window the event is sent to, so a point outside
    // that window still names the right place on the screen.
    QMouseEvent e(type, at, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Both events are delivered before this returns, with no turn of the event loop. Whatever a click
// posts for later needs a `spin` or `spinUntil` before it can be seen.
void click(QWindow* w, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    send(w, QEvent::MouseButtonPress, at, button);
    send(w, QEvent::MouseButtonRelease, at, button);
}

// A row of a menu, by its index in the menu's entries.
QQuickItem* row(MenuWindow* menu, int index)
{
    // Dividers count in the index: in Rename, divider, Delete the last is row 2. A null menu gives
    // a null row, so callers can assert on the row alone.
    return menu ? menu->host().itemFor(QStringLiteral("menu.") + QString::number(index)) : nullptr;
}

void clickRow(MenuWindow* menu, int index)
{
    QQuickItem* item = row(menu, index);
    // A failed ASSERT leaves only this helper; the calling test goes on, with its failure
    // recorded.
    ASSERT_TRUE(item);
    click(menu->window(), centre(item));
}

// The key goes straight to `w`, whichever window has the focus, so a test decides where the
// keyboard is.
void key(QWindow* w, int code)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// The label is copied into the action but `ran` is held by pointer, so the list has to outlive the
// menu and any action still waiting to run.
MenuItem entry(const QString& label, QStringList* ran)
{
    return MenuItem{label, {}, [ran, label] { *ran << label; }};
}

// A window of the test's own that the menus belong to.
struct Owner {
    Owner()
    {
        // The window covers 100 to 400 across and 100 to 300 down on the screen. Tests give menu
        // positions in screen coordinates, so (150, 150) is (50, 50) in here.
        window.resize(300, 200);
        window.setPosition(100, 100);
        window.show();
        // Shown isn't yet exposed: the platform reports that through events, so the loop has to
        // turn before the tests send input.
        spinUntil([this] { return window.isExposed(); });
    }
    // The body runs before the members are destroyed, so the menus close while the window they
    // belong to still exists.
    ~Owner() { MenuWindow::closeAll(); }
    QQuickWindow window;

    // The QPointer turns null when the menu is deleted, which is how tests see that it went. It is
    // null from the start if no menu opened.
    QPointer<MenuWindow> open(std::vector<MenuItem> items, QPoint at, std::function<void(bool)> closed = {})
    {
        MenuWindow::Request request;
        request.items = std::move(items);
        // An anchor without a size stands for the pointer: the menu's corner goes to the point
        // itself, with no button to sit under.
        request.placement.anchor = QRect(at, QSize(0, 0));
        request.owner = &window;
        request.closed = std::move(closed);
        QPointer<MenuWindow> menu = MenuWindow::open(std::move(request));
        spin();
        return menu;
    }
};

} // namespace

// Geometry alone, with no window. A menu that doesn't fit on its preferred side goes to the other
// side of its anchor; if it fits on neither it is shifted, and only one taller than the screen is
// cut. At the bottom, 700 + 300 passes 800, so the top becomes 700 - 300 = 400. The button ending
// at 990 gets a menu from 990 - 200 = 790. The submenu at 700 has no side above to take, so it
// moves up to 800 - 300 = 500.
TEST(MenuPlacement, KeepsTheMenuOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize menu(200, 300);
    const struct {
        const char* name;
        QRect anchor;
        Edge edge;
        QRect screen;
        QSize size;
        QRect frame;
    } cases[] = {
        {"at the pointer", QRect(100, 100, 0, 0), Edge::Bottom, screen, menu, QRect(100, 100, 200, 300)},
        {"at the right edge: to the pointer's left", QRect(900, 100, 0, 0), Edge::Bottom, screen, menu,
         QRect(700, 100, 200, 300)},
        {"at the bottom: above the pointer", QRect(100, 700, 0, 0), Edge::Bottom, screen, menu,
         QRect(100, 400, 200, 300)},
        {"no room above or below: shifted up to the bottom edge", QRect(100, 200, 0, 0), Edge::Bottom,
         QRect(0, 0, 1000, 400), menu, QRect(100, 100, 200, 300)},
        {"taller than the screen: as tall as it, from its top", QRect(100, 200, 0, 0), Edge::Bottom,
         QRect(0, 0, 1000, 250), menu, QRect(100, 0, 200, 250)},
        {"under its button", QRect(100, 100, 30, 20), Edge::Bottom, screen, menu, QRect(100, 120, 200, 300)},
        {"a button near the bottom: above it", QRect(100, 600, 30, 20), Edge::Bottom, screen, menu,
         QRect(100, 300, 200, 300)},
        {"a button at the right edge: ending where it ends", QRect(960, 100, 30, 20), Edge::Bottom, screen, menu,
         QRect(790, 120, 200, 300)},
        {"a submenu beside its entry", QRect(100, 100, 200, 24), Edge::Trailing, screen, menu,
         QRect(300, 100, 200, 300)},
        {"a submenu at the right edge: before its entry", QRect(700, 100, 200, 24), Edge::Trailing, screen, menu,
         QRect(500, 100, 200, 300)},
        {"a submenu near the bottom: shifted up", QRect(100, 700, 200, 24), Edge::Trailing, screen, menu,
         QRect(300, 500, 200, 300)},
        {"a second screen to the right", QRect(1990, 50, 0, 0), Edge::Bottom, QRect(1000, 0, 1000, 800), menu,
         QRect(1790, 50, 200, 300)},
        {"a free area below a panel", QRect(500, 10, 0, 0), Edge::Bottom, QRect(0, 28, 1000, 772), menu,
         QRect(500, 28, 200, 300)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((MenuPlacement{each.anchor, each.edge}.frame(each.size, each.screen)), each.frame);
    }
}

// Pins the order of a choice: the window hides, `closed` hears true and no menu is current, all
// during the click; the entry's action comes on a later turn, and the menu is deleted after the
// click too.
TEST(MenuWindow, OpensSizedToItsRowsAndAChoiceRunsOnceItClosed)
{
    Owner owner;
    QStringList ran;
    // Empty until `closed` is called, so a callback that never came differs from one that said
    // false.
    std::optional<bool> chosen;
    QPointer<MenuWindow> menu = owner.open({entry("Rename", &ran), MenuItem{.divider = true}, entry("Delete", &ran)},
                                           QPoint(150, 150), [&](bool picked) { chosen = picked; });
    ASSERT_TRUE(menu);
    EXPECT_EQ(MenuWindow::current(), menu.data());
    // Kept as a plain pointer and read again after the click. That works because closing only
    // hides the window at first; its deletion waits for the event loop.
    QQuickWindow* window = menu->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->flags().testFlag(Qt::Popup));
    EXPECT_EQ(window->title(), QStringLiteral("Merrowby Menu"));
    EXPECT_EQ(window->position(), QPoint(150, 150));
    // As tall as its rows: the last row ends inside it, near its bottom.
    QQuickItem* last = row(menu, 2);
    ASSERT_TRUE(last);
    // The bottom edge of the last row in window coordinates. The 8 points allowed below it leave
    // room for the menu's padding but not for another row.
    const double bottom = last->mapToScene(QPointF(0, last->height())).y();
    EXPECT_LE(bottom, window->height());
    EXPECT_GE(bottom, window->height() - 8);

    clickRow(menu, 2);
    // Nothing may turn the event loop between the click and the check that `ran` is empty, or the
    // action would already have run.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(chosen, std::optional<bool>(true));
    EXPECT_EQ(MenuWindow::current(), nullptr);
    EXPECT_TRUE(ran.isEmpty()) << "the entry runs on the next turn, once the menu has let go";
    // Waits for both the action and the deletion, as the checks below need the two and don't
    // depend on which comes first.
    spinUntil([&] { return !ran.isEmpty() && !menu; });
    EXPECT_EQ(ran, QStringList({"Delete"}));
    EXPECT_FALSE(menu) << "the window goes";
}

// However the menu is dismissed, `closed` hears false at once, the menu stops being current, it is
// deleted later and no entry runs.
TEST(MenuWindow, EscapeAPressElsewhereAndItsWindowHidingCloseIt)
{
    // The point (-40, -40) is in the menu's own coordinates. With the menu at (150, 150) it is
    // (110, 110) on the screen, outside the menu though over the owner.
    const struct {
        const char* name;
        std::function<void(Owner&, MenuWindow*)> close;
    } cases[] = {
        {"Escape", [](Owner&, MenuWindow* menu) { key(menu->window(), Qt::Key_Escape); }},
        {"Escape while the keyboard is with the owner",
         [](Owner& owner, MenuWindow*) { key(&owner.window, Qt::Key_Escape); }},
        {"a press outside it, in the owner", [](Owner& owner, MenuWindow*) { click(&owner.window, QPointF(5, 5)); }},
        {"a press outside it that came to it",
         [](Owner&, MenuWindow* menu) { click(menu->window(), QPointF(-40, -40)); }},
        {"the owner hiding", [](Owner& owner, MenuWindow*) { owner.window.hide(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh owner for each case, since one of them hides it and its destructor clears any
        // menu a failed case left open.
        Owner owner;
        QStringList ran;
        std::optional<bool> chosen;
        QPointer<MenuWindow> menu =
            owner.open({entry("Rename", &ran)}, QPoint(150, 150), [&](bool picked) { chosen = picked; });
        ASSERT_TRUE(menu);
        each.close(owner, menu);
        EXPECT_EQ(chosen, std::optional<bool>(false));
        EXPECT_EQ(MenuWindow::current(), nullptr);
        spinUntil([&] { return !menu; });
        // Checked again because `spinUntil` also returns when its time runs out.
        EXPECT_FALSE(menu);
        EXPECT_TRUE(ran.isEmpty());
    }
}

// The press that closes the menu goes no further: what lies under it in the owner stays unpressed.
TEST(MenuWindow, ThePressThatClosesItReachesNothingBeneath)
{
    // Declared before the host, so the host is destroyed first, while the window's content item
    // still exists.
    Owner owner;
    ui::ViewHost host(owner.window.contentItem());
    int pressed = 0;
    // The button fills the whole window, so a press that got through would be counted.
    host.setView(button("Beneath", [&] { ++pressed; }).frame(Frame{.width = 300, .height = 200}).id("beneath"));
    // At 350 down the menu starts below the owner's bottom edge at 300, so it covers no part of
    // the button and the press counts as outside the menu.
    QPointer<MenuWindow> menu = owner.open({MenuItem{"Rename"}}, QPoint(350, 350));
    ASSERT_TRUE(menu);
    click(&owner.window, centre(host.itemFor("beneath")));
    // Gives a press passed on late the chance to arrive before the count is read.
    spin();
    EXPECT_FALSE(MenuWindow::current());
    EXPECT_EQ(pressed, 0);
    click(&owner.window, centre(host.itemFor("beneath")));
    EXPECT_EQ(pressed, 1) << "with the menu gone, the next press is the window's again";
}

TEST(MenuWindow, ASubmenuOpensBesideItsEntryByPointerAndByKeys)
{
    QStringList ran;
    MenuItem position{.label = "Position"};
    position.items = {entry("Bottom", &ran), entry("Left", &ran), entry("Right", &ran)};
    // A checked entry stays an ordinary one: the keyboard part below still starts on it.
    position.items[0].checked = true;
    const std::vector<MenuItem> items{entry("Add…", &ran), position, entry("Hide", &ran)};

    {
        // The block ends the owner, and with it any open menu, before the keyboard part starts
        // with its own.
        Owner owner;
        QPointer<MenuWindow> menu = owner.open(items, QPoint(150, 150));
        ASSERT_TRUE(menu);
        clickRow(menu, 1);
        MenuWindow* sub = menu->submenu();
        ASSERT_TRUE(sub);
        EXPECT_TRUE(sub->window()->isVisible());
        // The submenu overlaps its parent by 4 points.
        EXPECT_EQ(sub->window()->x(), menu->window()->x() + menu->window()->width() - 4)
            << "beside the menu, its rows inside";
        // `current` stays the first menu while a submenu is open; the submenu is reached through
        // it.
        EXPECT_TRUE(MenuWindow::current() == menu.data());
        // The submenu's row, pressed where its window is: the press comes to the first window.
        QQuickItem* left = row(sub, 1);
        ASSERT_TRUE(left);
        // From the submenu's coordinates to the screen and back into the first menu's. The point
        // then lies beyond the first menu's right edge, and the menu has to hand it to the submenu
        // under it.
        const QPointF global = sub->window()->mapToGlobal(centre(left));
        click(menu->window(), menu->window()->mapFromGlobal(global));
        spinUntil([&] { return !ran.isEmpty(); });
        EXPECT_EQ(ran, QStringList({"Left"}));
        EXPECT_FALSE(MenuWindow::current());
    }
    // The wait below ends as soon as `ran` has something in it, so the earlier choice has to go.
    ran.clear();
    {
        Owner owner;
        QPointer<MenuWindow> menu = owner.open(items, QPoint(150, 150));
        ASSERT_TRUE(menu);
        // Nothing is selected at first: one Down picks entry 0, the second entry 1, which holds
        // the submenu.
        for (int code : {Qt::Key_Down, Qt::Key_Down})
            key(menu->window(), code);
        EXPECT_EQ(menu->selected(), 1);
        key(menu->window(), Qt::Key_Right);
        ASSERT_TRUE(menu->submenu());
        // Opened by key, the submenu starts with its first entry selected. The keys still go to
        // the first menu's window, which passes them on.
        EXPECT_EQ(menu->submenu()->selected(), 0);
        // Escape in a submenu closes only it.
        key(menu->window(), Qt::Key_Escape);
        EXPECT_FALSE(menu->submenu());
        EXPECT_TRUE(MenuWindow::current());
        key(menu->window(), Qt::Key_Right);
        // From entry 0 two Downs reach entry 2, the one labelled Right, and Return chooses it.
        for (int code : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
            key(menu->window(), code);
        spinUntil([&] { return !ran.isEmpty(); });
        EXPECT_EQ(ran, QStringList({"Right"}));
    }
}

// The keyboard passes over dividers and dimmed entries; dimmed entries can't be chosen.
TEST(MenuWindow, KeysSkipWhatCantBeChosen)
{
    Owner owner;
    QStringList ran;
    MenuItem dimmed = entry("Dimmed", &ran);
    dimmed.disabled = true;
    // The indices are 0 divider, 1 First, 2 Dimmed, 3 divider, 4 Last, 5 divider. Down goes to 1,
    // then over 2 and 3 to 4, then over 5 and 0 back to 1; Up goes the same way back to 4.
    QPointer<MenuWindow> menu = owner.open({MenuItem{.divider = true}, entry("First", &ran), dimmed,
                                            MenuItem{.divider = true}, entry("Last", &ran), MenuItem{.divider = true}},
                                           QPoint(150, 150));
    ASSERT_TRUE(menu);
    key(menu->window(), Qt::Key_Down);
    EXPECT_EQ(menu->selected(), 1);
    key(menu->window(), Qt::Key_Down);
    EXPECT_EQ(menu->selected(), 4);
    key(menu->window(), Qt::Key_Down);
    EXPECT_EQ(menu->selected(), 1) << "round to the top";
    key(menu->window(), Qt::Key_Up);
    EXPECT_EQ(menu->selected(), 4);
    // The dimmed row has an item of its own, so the click does land on it; the menu stays open.
    clickRow(menu, 2);
    spin();
    EXPECT_TRUE(MenuWindow::current()) << "a dimmed entry does nothing";
    // No divider above the first entry, nor below the last.
    EXPECT_LE(row(menu, 1)->mapToScene(QPointF()).y(), 5);
    // Still found as row 4: dividers left out at the ends keep their place in the numbering.
    QQuickItem* last = row(menu, 4);
    EXPECT_GE(last->mapToScene(QPointF(0, last->height())).y(), menu->window()->height() - 5);
}

TEST(MenuWindow, TallerThanTheScreenItScrolls)
{
    Owner owner;
    QStringList ran;
    std::vector<MenuItem> items;
    // Enough rows to need more height than the screen has, so the window takes the full available
    // height and the rest scrolls.
    for (int i = 0; i < 80; ++i)
        items.push_back(entry(QStringLiteral("Entry %1").arg(i), &ran));
    QPointer<MenuWindow> menu = owner.open(items, QPoint(150, 150));
    ASSERT_TRUE(menu);
    const QRect screen = menu->window()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(menu->window()->geometry())) << "off the screen";
    EXPECT_EQ(menu->window()->height(), screen.height());
    // The keyboard's choice is scrolled into view.
    key(menu->window(), Qt::Key_Up);
    // With nothing selected, Up starts from the end, so one key reaches the entry farthest out of
    // view.
    EXPECT_EQ(menu->selected(), 79);
    spin();
    QQuickItem* last = row(menu, 79);
    ASSERT_TRUE(last);
    // Scrolling moves the row in the scene, so its mapped rectangle tells whether it is visible.
    // The half point allows for rounding.
    const QRectF inWindow = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
    EXPECT_LE(inWindow.bottom(), menu->window()->height() + 0.5);
    EXPECT_GE(inWindow.top(), 0);
    key(menu->window(), Qt::Key_Return);
    spinUntil([&] { return !ran.isEmpty(); });
    EXPECT_EQ(ran, QStringList({"Entry 79"}));
}

// Opening a second menu closes the first, which hears false. A menu of dividers alone gives a null
// pointer, and its `closed` still hears false, so a caller that waits for it isn't left hanging.
TEST(MenuWindow, OneMenuAtATimeAndNothingToShowOpensNone)
{
    Owner owner;
    std::optional<bool> first;
    QPointer<MenuWindow> one = owner.open({MenuItem{"One"}}, QPoint(120, 120), [&](bool chosen) { first = chosen; });
    QPointer<MenuWindow> two = owner.open({MenuItem{"Two"}}, QPoint(160, 160));
    EXPECT_EQ(first, std::optional<bool>(false));
    EXPECT_EQ(MenuWindow::current(), two.data());
    std::optional<bool> none;
    EXPECT_FALSE(owner.open({MenuItem{.divider = true}}, QPoint(10, 10), [&](bool chosen) { none = chosen; }));
    EXPECT_EQ(none, std::optional<bool>(false));
}

// ---- the view trees' menus ----------------------------------------------------------------------

TEST(MenuWindow, AContextMenuOpensAtThePointerAndFollowsItsView)
{
    QStringList ran;
    ui::OffscreenView v({.width = 400, .height = 300});
    // Builds the same tree with another second label. The id stays the same, which lets the open
    // menu be matched to its redrawn view.
    const auto tree = [&](const QString& second) {
        return vstack({text("Row")
                           .contextMenu({MenuItem{"Rename", "pencil", [&] { ran << "rename"; }},
                                         MenuItem{second, "trash", [&] { ran << "delete"; }, ButtonRole::Destructive}})
                           .id("row")});
    };
    v.setView(tree("Delete"));
    const QPointF at = centre(v.host().itemFor("row"));
    send(v.window(), QEvent::MouseButtonPress, at, Qt::RightButton);
    send(v.window(), QEvent::MouseButtonRelease, at, Qt::RightButton);
    MenuWindow* menu = MenuWindow::current();
    ASSERT_TRUE(menu);
    // The pointer's place is a fraction of a point in the window; the menu's position is whole,
    // hence `toPoint`.
    EXPECT_EQ(menu->window()->position(), v.window()->mapToGlobal(at).toPoint());
    EXPECT_EQ(menu->window()->transientParent(), v.window());
    // A redraw of its view gives it the view's entries now.
    v.setView(tree("Delete Forever"));
    // Applies the new tree now, so the checks don't depend on when a redraw would come by itself.
    v.host().flush();
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_EQ(menu->items()[1].label, QStringLiteral("Delete Forever"));
    clickRow(menu, 1);
    spinUntil([&] { return !ran.isEmpty(); });
    EXPECT_EQ(ran, QStringList({"delete"}));
    // The view going takes its menu with it.
    send(v.window(), QEvent::MouseButtonPress, at, Qt::RightButton);
    send(v.window(), QEvent::MouseButtonRelease, at, Qt::RightButton);
    // Makes sure a menu is open again; otherwise the last check would pass without the view's
    // going having closed anything.
    ASSERT_TRUE(MenuWindow::current());
    v.setView(vstack({text("Another")}));
    v.host().flush();
    EXPECT_FALSE(MenuWindow::current());
}

TEST(MenuWindow, ADropDownOpensUnderItsViewAndItsClosingSetsItsBinding)
{
    QStringList ran;
    // The button flips `open`, the menu is shown while it is true, and closing the menu writes
    // false back through the binding. The text shows the state, so the test can read what the
    // binding holds.
    View tree = build([&](BuildScope& s) {
        auto open = s.state<bool>("open", false);
        return vstack(HAlign::Leading, 0,
                      {button("More", [open] { open.set(!open.get()); })
                           .menu(open.binding(), {MenuItem{"Settings…", "", [&] { ran << "settings"; }}})
                           .id("more"),
                       text(open.get() ? "open" : "shut").id("state"), spacer()});
    });
    ui::OffscreenView v({.width = 400, .height = 300});
    v.setView(tree);
    QQuickItem* more = v.host().itemFor("more");
    click(v.window(), centre(more));
    v.host().flush();
    MenuWindow* menu = MenuWindow::current();
    ASSERT_TRUE(menu);
    // The button's bottom left corner on the screen: the drop-down starts there, wherever on the
    // button the click was.
    const QPointF under = more->mapToGlobal(QPointF(0, more->height()));
    EXPECT_EQ(menu->window()->position(), under.toPoint());
    // Escape closes it, and the view hears so.
    key(menu->window(), Qt::Key_Escape);
    v.host().flush();
    EXPECT_FALSE(MenuWindow::current());
    // The menu being gone isn't enough: were `open` still true, the button's next press would set
    // it to false and open nothing.
    EXPECT_EQ(v.host().itemFor("state")->property("text").toString(), QStringLiteral("shut"));
    // A press on its button while it is open closes it and opens nothing again.
    click(v.window(), centre(more));
    v.host().flush();
    ASSERT_TRUE(MenuWindow::current());
    // Closing sets `open` to false. If the same press also reached the button, it would flip it to
    // true and the menu would come straight back.
    click(v.window(), centre(more));
    v.host().flush();
    // A reopening could come on a later turn, so the loop and the view both get another round
    // before the check.
    spin();
    v.host().flush();
    EXPECT_FALSE(MenuWindow::current());
    // A choice.
    click(v.window(), centre(more));
    v.host().flush();
    // If the click opened no menu, `clickRow` gets null and records a failure instead of crashing.
    clickRow(MenuWindow::current(), 0);
    spinUntil([&] { return !ran.isEmpty(); });
    v.host().flush();
    EXPECT_EQ(ran, QStringList({"settings"}));
    EXPECT_FALSE(MenuWindow::current());
}

} // namespace merrowby
