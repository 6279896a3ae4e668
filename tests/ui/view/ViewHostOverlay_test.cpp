// What the view host shows over its views: confirmation dialogs, popovers, context menus in
// windows of their own and tips, each opened, answered and closed with its view.

#include "tests/ui/view/TestHost.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

using namespace view;
using TestHost::centre;
using TestHost::click;
using TestHost::moveTo;
using TestHost::pixelsNot;
using TestHost::send;
using TestHost::under;

namespace {

// The visible item of the open menu's window showing `text`.
QQuickItem* menuText(const QString& text)
{
    // No open menu gives null just as a missing entry does, so the tests use this both to find an
    // entry and to check that a menu has closed. An item found here belongs to the menu's own
    // window, and clicks on it must go to that window.
    ui::MenuWindow* menu = ui::MenuWindow::current();
    if (!menu)
        return nullptr;
    for (QQuickItem* item : menu->window()->contentItem()->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

// The last drawn (topmost) visible item in the overlays showing `text`.
QQuickItem* overlayText(ui::ViewHost& host, const QString& text)
{
    // The loop runs on after a match, so a later item replaces an earlier one. This matters where
    // a dialog lies over a popover and both show the same word. The whole text must match: "Reset"
    // does not find "Reset the count?".
    QQuickItem* found = nullptr;
    for (QQuickItem* item : host.overlayItem()->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("text").toString() == text)
            found = item;
    return found;
}

} // namespace

// The click sets the state, the state opens the dialog through its binding, and a click on the
// choice runs the action.
TEST(ViewHostOverlay, ConfirmationDialogShowsAndRunsItsChoice)
{
    // Declared before the view, here and in the tests below, so that it outlives the closures that
    // refer to it.
    int deleted = 0;
    View tree = build([&deleted](BuildScope& s) {
        auto asking = s.state<bool>("asking", false);
        return button("Delete", [asking] { asking.set(true); })
            .confirmationDialog("Delete everything?", asking.binding(),
                                {DialogAction{"Delete", [&deleted] { ++deleted; }, ButtonRole::Destructive}})
            .id("delete");
    });
    ui::OffscreenView v({.width = 400, .height = 300});
    v.setView(tree);
    click(v.window(), v.host().itemFor("delete"));
    // The click only changes state. The flush brings the view up to date with it, so the overlay
    // can be searched right after.
    v.host().flush();
    // Only the overlay is searched, because the button in the view below also reads "Delete".
    const QList<QQuickItem*> all = v.host().overlayItem()->findChildren<QQuickItem*>();
    QQuickItem* title = nullptr;
    QQuickItem* choice = nullptr;
    for (QQuickItem* item : all) {
        const QString t = item->property("text").toString();
        if (t == "Delete everything?")
            title = item;
        if (t == "Delete" && item->isVisible())
            choice = item;
    }
    ASSERT_TRUE(title);
    ASSERT_TRUE(choice);
    // An item can exist and still paint nothing, so the grabbed picture must show more than 10
    // pixels under the title that differ from the window's colour.
    EXPECT_GT(pixelsNot(under(v.grab(), title), v.window()->color().rgb()), 10);
    click(v.window(), choice);
    v.host().flush();
    EXPECT_EQ(deleted, 1);
}

// A button's tip goes when the popover it opens appears and stays away while that is open: the
// tip would lie over the popover's first entries.
TEST(ViewHostOverlay, ATipNeverCoversTheMenuItsButtonOpened)
{
    // The button's label is "⋯", so the text "More" can only come from the tip.
    View tree = build([](BuildScope& s) {
        auto open = s.state<bool>("open", false);
        return vstack(HAlign::Leading, 0,
                      {
                          button("⋯", [open] { open.set(!open.get()); })
                              .help("More")
                              .popover(open.binding(), text("Settings…").padding(12))
                              .id("more"),
                          spacer(),
                      });
    });
    ui::OffscreenView v({.width = 400, .height = 300});
    v.setView(tree);
    QQuickItem* more = v.host().itemFor("more");
    // Returns as soon as the tip shows, and false once the time is up. Events have to be processed
    // while waiting, or the tip would never get its turn to appear.
    const auto waitForTip = [&v](int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!overlayText(v.host(), "More") && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return overlayText(v.host(), "More") != nullptr;
    };
    moveTo(v.window(), centre(more));
    // The tip must be there before the click, or its absence afterwards would prove nothing. 30000
    // ms is an upper limit, not a delay.
    ASSERT_TRUE(waitForTip(30000));
    click(v.window(), more);
    v.host().flush();
    ASSERT_TRUE(overlayText(v.host(), "Settings…"));
    EXPECT_FALSE(overlayText(v.host(), "More"));
    // The pointer rests on the button while the popover is open: no tip comes back.
    moveTo(v.window(), centre(more) + QPointF(1, 0));
    // Here success means the tip stays away, so the loop runs for its full 900 ms.
    EXPECT_FALSE(waitForTip(900));
}

// The button toggles the state that the popover is bound to, so the one binding both opens it and
// lets a click outside close it.
TEST(ViewHostOverlay, PopoverOpensUnderItsViewAndClosesFromOutside)
{
    View tree = build([](BuildScope& s) {
        auto open = s.state<bool>("open", false);
        // The spacer takes the height below the button, which leaves room for the popover under
        // it.
        return vstack(HAlign::Leading, 0,
                      {
                          button("More", [open] { open.set(!open.get()); })
                              .popover(open.binding(), text("Inside the popover").padding(12))
                              .id("more"),
                          spacer(),
                      });
    });
    ui::OffscreenView v({.width = 400, .height = 300});
    v.setView(tree);
    EXPECT_FALSE(overlayText(v.host(), "Inside the popover"));
    QQuickItem* more = v.host().itemFor("more");
    click(v.window(), more);
    v.host().flush();
    QQuickItem* inside = overlayText(v.host(), "Inside the popover");
    ASSERT_TRUE(inside);
    // Both points are mapped to the scene, since the popover's text lies in the overlay and the
    // button in the view tree. The top of the text must be lower than the button's bottom edge.
    EXPECT_GT(inside->mapToScene(QPointF()).y(), more->mapToScene(QPointF(0, more->height())).y());
    // A click outside the popover closes it.
    send(v.window(), QEvent::MouseButtonPress, QPointF(390, 290), Qt::LeftButton);
    // (390, 290) is 10 short of the right and bottom edges of the 400 by 300 window, away from the
    // popover near the button.
    send(v.window(), QEvent::MouseButtonRelease, QPointF(390, 290), Qt::LeftButton);
    v.host().flush();
    EXPECT_FALSE(overlayText(v.host(), "Inside the popover"));
}

// The constant binding keeps the popover open from the first tree on, so no click is needed.
TEST(ViewHostOverlay, APopoverWiderThanItsWindowStaysInside)
{
    // Cut to one line, the label still asks for more than the 200 the window has. The popover has
    // to limit its width, as moving it sideways would not be enough.
    const QString label = QStringLiteral("A label far longer than the narrow window that shows it, cut to fit");
    View tree = button("More", [] {})
                    .popover(Binding<bool>::constant(true),
                             vstack(HAlign::Leading, 0, {text(label).lineLimit(1), text("Quit").id("quit")}).padding(8))
                    .id("more");
    ui::OffscreenView v({.width = 200, .height = 200});
    v.setView(tree);
    v.host().flush();
    QQuickItem* quit = overlayText(v.host(), "Quit");
    ASSERT_TRUE(quit);
    QQuickItem* box = quit;
    // Climbs from the entry to the ancestor that lies directly in the overlay, which is the
    // outermost item of the popover. Measuring the entry alone would miss a box that runs past the
    // window.
    while (box->parentItem() && box->parentItem() != v.host().overlayItem())
        box = box->parentItem();
    const QRectF frame = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    EXPECT_GE(frame.left(), 0);
    // Half a pixel above the window's 200 is allowed for rounding.
    EXPECT_LE(frame.right(), 200.5) << "the popover runs past the window: " << frame.right();
}

// A right-click opens the menu, a left click on an entry in the menu's window runs it, and then
// the same view tree is used for a tip.
TEST(ViewHostOverlay, ContextMenuAndTooltip)
{
    QStringList ran;
    ui::OffscreenView v({.width = 400, .height = 300});
    v.setView(vstack({
        text("Row")
            .contextMenu({MenuItem{"Rename", "pencil", [&] { ran << "rename"; }},
                          MenuItem{"Delete", "trash", [&] { ran << "delete"; }, ButtonRole::Destructive}})
            .id("row"),
        text("Tipped").help("A helpful tip").id("tipped"),
    }));
    send(v.window(), QEvent::MouseButtonPress, centre(v.host().itemFor("row")), Qt::RightButton);
    send(v.window(), QEvent::MouseButtonRelease, centre(v.host().itemFor("row")), Qt::RightButton);
    QQuickItem* del = menuText("Delete");
    ASSERT_TRUE(del);
    // The menu has a window of its own, so the click is sent to the entry's window and not to the
    // view's.
    click(del->window(), del);
    // A few rounds of events let the choice run and the menu close before either is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Comparing the whole list also shows that "Rename" did not run and that "Delete" ran just
    // once.
    EXPECT_EQ(ran, QStringList({"delete"}));
    EXPECT_FALSE(menuText("Rename")) << "choosing an entry closes the menu";

    moveTo(v.window(), centre(v.host().itemFor("tipped")));
    QElapsedTimer waited;
    waited.start();
    while (!overlayText(v.host(), "A helpful tip") && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(overlayText(v.host(), "A helpful tip"));
    moveTo(v.window(), centre(v.host().itemFor("row")));
    // Checked straight after the pointer has left, without a waiting loop: the tip must not
    // linger.
    EXPECT_FALSE(overlayText(v.host(), "A helpful tip"));
}

// A tip that shows follows its view's help when a new tree changes it.
TEST(ViewHostOverlay, AShownTipTakesItsViewsNewHelp)
{
    ui::OffscreenView v({.width = 400, .height = 300});
    // Both trees have the same shape and id, and only the help differs, so the second updates the
    // button in place.
    auto tree = [](const char* help) { return vstack({button("Count", [] {}).help(help).id("count")}); };
    v.setView(tree("Count 0"));
    moveTo(v.window(), centre(v.host().itemFor("count")));
    QElapsedTimer waited;
    waited.start();
    while (!overlayText(v.host(), "Count 0") && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(overlayText(v.host(), "Count 0"));
    // The pointer does not move after this, so the new text can only come from the new tree.
    v.setView(tree("Count 1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlayText(v.host(), "Count 1"));
    EXPECT_FALSE(overlayText(v.host(), "Count 0")) << "the old tip stays under the new label";
}

// A right-click reaches the menu of a view whatever takes the left button inside it: a text the
// user may select, a button, all inside a scroll view.
TEST(ViewHostOverlay, ARightClickOpensTheMenuOverWhatTakesTheLeftButton)
{
    // The spacer of 600 makes the content taller than the 200 high window, so the view really has
    // something to scroll.
    const auto inScroll = [](View part) { return scroll(vstack({part, spacer().frame(Frame{.height = 600})})); };
    const struct {
        const char* name;
        View part;
        std::function<View(View)> around;
    } cases[] = {
        {"selectable text", text("Today").textSelection(true), [](View part) { return part; }},
        {"button", button("Today", [] {}), [](View part) { return part; }},
        {"selectable text in a scroll view taller than the window", text("Today").textSelection(true), inScroll},
        {"button in a scroll view taller than the window", button("Today", [] {}), inScroll},
    };
    // Each case gets a host and a list of its own, so a menu or a run from one case can't count
    // for the next.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        QStringList ran;
        ui::OffscreenView v({.width = 300, .height = 200});
        // The menu is attached to the part before the scroll view goes around it, so the
        // right-click has to get through the scroll view to the part. The outer stack makes text
        // selectable as well, which puts the button's label under the same setting.
        v.setView(
            vstack({each.around(each.part.contextMenu({MenuItem{"Note", "", [&] { ran << "note"; }}}).id("part"))})
                .textSelection(true));
        send(v.window(), QEvent::MouseButtonPress, centre(v.host().itemFor("part")), Qt::RightButton);
        send(v.window(), QEvent::MouseButtonRelease, centre(v.host().itemFor("part")), Qt::RightButton);
        QQuickItem* note = menuText("Note");
        // A failed ASSERT leaves the whole test, so the cases after it are not run. The trace
        // names the case that failed.
        ASSERT_TRUE(note) << "no menu";
        click(note->window(), note);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(ran, QStringList({"note"}));
    }
}

// Two scopes are nested: the outer one holds whether the popover is open, the inner one the count
// and whether the dialog is asking. Both must outlast a new tree.
TEST(ViewHostOverlay, PopoverContentKeepsStateAndOpensItsOwnDialog)
{
    int confirmed = 0;
    // Each call builds fresh views and closures. Only the state kept under the names "open", "n"
    // and "asking" can carry over from one tree to the next.
    auto tree = [&confirmed] {
        return build([&confirmed](BuildScope& s) {
            auto open = s.state<bool>("open", false);
            View inside = build([&confirmed](BuildScope& p) {
                auto n = p.state<int>("n", 0);
                auto asking = p.state<bool>("asking", false);
                return vstack({
                    button(QStringLiteral("Count %1").arg(n.get()), [n] { n.set(n.get() + 1); }).id("count"),
                    button("Reset", [asking] { asking.set(true); })
                        .confirmationDialog("Reset the count?", asking.binding(),
                                            {DialogAction{"Reset", [&confirmed] { ++confirmed; }}})
                        .id("reset"),
                });
            });
            return button("More", [open] { open.set(true); }).popover(open.binding(), inside).id("more");
        });
    };
    ui::OffscreenView v({.width = 400, .height = 300});
    v.setView(tree());
    click(v.window(), v.host().itemFor("more"));
    v.host().flush();
    // Views inside a popover are found by id through the same host as those in the main tree. This
    // click takes n from 0 to 1, so the label becomes "Count 1".
    click(v.window(), v.host().itemFor("count"));
    v.host().flush();
    ASSERT_TRUE(overlayText(v.host(), "Count 1"));
    // Were the state made anew, n would be back at 0 and the label would read "Count 0", or the
    // popover would be closed.
    v.setView(tree());
    EXPECT_TRUE(overlayText(v.host(), "Count 1")) << "state inside a popover survives a new tree";

    click(v.window(), v.host().itemFor("reset"));
    v.host().flush();
    ASSERT_TRUE(overlayText(v.host(), "Reset the count?"));
    // Both the popover's button and the dialog's choice read "Reset". The helper returns the last
    // one, the dialog's. A click on the button below would only ask again and leave the counter at
    // 0.
    click(v.window(), overlayText(v.host(), "Reset"));
    v.host().flush();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(overlayText(v.host(), "Reset the count?"));
}

TEST(ViewHostOverlay, MenusAndTipsCloseWithTheirView)
{
    QStringList ran;
    // With false, the row with the menu and the tipped text are both gone and only "Other"
    // remains.
    auto tree = [&](bool shown) {
        std::vector<View> rows;
        if (shown) {
            rows.push_back(text("Row").contextMenu({MenuItem{"Rename", "", [&] { ran << "rename"; }}}).id("row"));
            rows.push_back(text("Tipped").help("A helpful tip").id("tipped"));
        }
        rows.push_back(text("Other").id("other"));
        return vstack(std::move(rows));
    };
    ui::OffscreenView v({.width = 400, .height = 300});

    // The pointer rests on a tipped view that goes before its tip shows: no tip comes.
    v.setView(tree(true));
    moveTo(v.window(), centre(v.host().itemFor("tipped")));
    // The view goes right after the pointer reaches it, while its tip is still to come.
    v.setView(tree(false));
    QElapsedTimer waited;
    waited.start();
    // Nothing is expected to appear, so the loop runs for its whole 900 ms to give a late tip time
    // to show.
    while (waited.elapsed() < 900)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(overlayText(v.host(), "A helpful tip"));

    // An open menu closes with its view: its entries can't run a handler of a view that is gone.
    v.setView(tree(true));
    send(v.window(), QEvent::MouseButtonPress, centre(v.host().itemFor("row")), Qt::RightButton);
    send(v.window(), QEvent::MouseButtonRelease, centre(v.host().itemFor("row")), Qt::RightButton);
    // The menu must be open at this point, or the check after the next tree would pass without
    // testing anything.
    ASSERT_TRUE(menuText("Rename"));
    v.setView(tree(false));
    v.host().flush();
    EXPECT_FALSE(menuText("Rename"));
    // Closing the menu must not count as choosing an entry.
    EXPECT_TRUE(ran.isEmpty());
}

// Hovering changes the label from "idle" to the longer "hovered now" while the popover is open, so
// the popover's content has to be laid out again.
TEST(ViewHostOverlay, AButtonInAPopoverLaysOutItsRestyledLabel)
{
    const ButtonStyle style = ButtonStyle::custom([](const ButtonConfiguration& c, const Environment&) {
        return hstack({c.label, text(c.hovered ? "hovered now" : "idle").id("state")});
    });
    ui::OffscreenView v({.width = 400, .height = 300});
    v.setView(
        button("More", [] {}).popover(Binding<bool>::constant(true), button("Go", [] {}).buttonStyle(style).id("go")));
    moveTo(v.window(), centre(v.host().itemFor("go")));
    QQuickItem* state = v.host().itemFor("state");
    ASSERT_EQ(state->property("text").toString(), "hovered now");
    // The width must fit the new text, rounded up to a whole pixel. With a redraw but no new
    // layout, the item would keep the narrower width of "idle".
    EXPECT_DOUBLE_EQ(state->width(), std::ceil(state->implicitWidth()));
}

} // namespace merrowby
