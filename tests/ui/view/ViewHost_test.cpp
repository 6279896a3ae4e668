// The renderer draws what the tree says, and a new tree updates the same items in place.

#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/TextItem_p.h"
#include "ui/view/ViewHost.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <array>

namespace merrowby {

using namespace view;

namespace {

// The middle in scene coordinates, which are the window's own, so the point can go straight into
// an event sent to the window.
QPointF centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Delivers the event synchronously: when this returns, the window has handled it. What a handler
// only queues still needs the host's flush or a turn of the event loop.
void send(QQuickWindow* w, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    // Qt's `buttons` is the state after the event, so a press includes its button and a release no
    // longer does. Moves report none held, so moveTo makes a hover and not a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The point is worked out once, before the press. A press may redraw or resize the item, and the
// release must still land where the press did.
void click(QQuickWindow* w, QQuickItem* item)
{
    const QPointF at = centre(item);
    send(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// Moves the pointer with no button down, which is what hover handlers and tips react to. The mouse
// of the machine is not involved.
void moveTo(QQuickWindow* w, QPointF at)
{
    send(w, QEvent::MouseMove, at, Qt::NoButton);
}

// The part of `image` under an item, in the image's pixels.
QImage under(const QImage& image, QQuickItem* item)
{
    // Scene units are used as image pixels one to one. The rectangle is widened to whole pixels
    // and clipped to the image, because QImage::copy fills whatever lies outside with blank pixels
    // that a count would take for drawing.
    const QRectF r(item->mapToScene(QPointF()), item->size());
    return image.copy(r.toAlignedRect().intersected(image.rect()));
}

// Counts pixels whose red, green and blue differ from the background. The mask drops the alpha, so
// opaque white and transparent white count as the same colour.
int pixelsNot(const QImage& image, QRgb background)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                ++n;
    return n;
}

// Redraws `v` with `tree` in place: whether the frame is what a first draw of the tree draws.
// The frame, as ARGB32, goes to `frame` when one is given.
bool redrawsAsAFirstDraw(ui::OffscreenView& v, const View& tree, const ui::RenderOptions& options,
                         QImage* frame = nullptr)
{
    // Whatever the view kept from its last tree is in play here. The caller decides by the trees
    // drawn before which leftovers are put to the test.
    v.setView(tree);
    // The conversion is needed on both sides, since images of unlike formats never compare equal.
    const QImage inPlace = v.grab().convertToFormat(QImage::Format_ARGB32);
    if (frame)
        *frame = inPlace;
    // An independent first draw of the same tree is the yardstick, so no expected pictures have to
    // be stored and a change of fonts affects both sides alike.
    return inPlace == ui::renderImage(tree, options).convertToFormat(QImage::Format_ARGB32);
}

// One change of a tree's inputs, and whether it shows.
template <class Inputs>
struct Change {
    const char* what;
    std::function<void(Inputs&)> change;
    // Set to false for a change that should leave the picture alone. Such a step still has to
    // match a first draw.
    bool shows = true;
};

// Draws tree(in), then makes each change in turn and redraws in place: every frame is what a
// first draw of the tree draws, and differs from the one before where the change shows. `check`
// runs after the first draw and after each redraw.
template <class Inputs, class Tree>
void eachChangeRedrawsAsAFirstDraw(Inputs in, const std::vector<Change<Inputs>>& changes, Tree tree,
                                   const ui::RenderOptions& options,
                                   const std::function<void(ui::OffscreenView&)>& check = {})
{
    // The view is made once and kept, as the point is the passage from one tree to the next.
    ui::OffscreenView v(options);
    v.setView(tree(in));
    QImage last = v.grab().convertToFormat(QImage::Format_ARGB32);
    if (check)
        check(v);
    for (const Change<Inputs>& c : changes) {
        SCOPED_TRACE(c.what);
        // The change is made before tree(in) is called again, so the new tree is built from all
        // the changes so far.
        c.change(in);
        QImage inPlace;
        EXPECT_TRUE(redrawsAsAFirstDraw(v, tree(in), options, &inPlace));
        if (c.shows) {
            // Guards against a change that has no effect: matching a first draw would prove
            // nothing if the input never reached the picture.
            EXPECT_TRUE(inPlace != last) << "the change shows";
        }
        if (check)
            check(v);
        last = inPlace;
    }
}

// A counter held as view-owned state, its value shown in a text and raised by a button.
View counter(const QString& title)
{
    // The state belongs to the place in the tree where the builder stands, under the name "count".
    // A new tree with a builder at the same place finds the old value, and the 0 given here counts
    // just for the first build.
    return build([title](BuildScope& s) {
        auto count = s.state<int>("count", 0);
        return vstack(HAlign::Leading, 8,
                      {
                          text(title).id("title"),
                          text(QString::number(count.get())).id("count"),
                          button("Add", [count] { count.set(count.get() + 1); }).id("add"),
                      });
    });
}

} // namespace

// Draws on white and looks at the pixels inside each item's rectangle, so both the layout, which
// says where, and the painting, which says what, have to be right.
TEST(ViewHostDraw, PixelsWhereTextAndShapesAre)
{
    ui::OffscreenView v({.width = 200, .background = QColor(Qt::white)});
    v.setView(vstack(HAlign::Leading, 10,
                     {
                         text("Hello").font(Font::system(20, Weight::bold)).id("text"),
                         rectangle().fill(Color::rgba(1, 0, 0)).frame(Frame{.width = 40, .height = 20}).id("box"),
                         circle().fill(Color::rgba(0, 0, 1)).frame(Frame{.width = 20, .height = 20}).id("dot"),
                         symbol("star.fill").id("star"),
                         symbol("no.such.symbol").id("missing"),
                     })
                  .padding(10));
    const QImage image = v.grab();
    ASSERT_FALSE(image.isNull());

    QQuickItem* text = v.host().itemFor("text");
    ASSERT_TRUE(text);
    // Text is judged by how many pixels it colours and not by which, since glyph shapes depend on
    // the fonts at hand.
    EXPECT_GT(pixelsNot(under(image, text), qRgb(255, 255, 255)), 20);

    const QImage box = under(image, v.host().itemFor("box"));
    // The item's rectangle lies on whole pixels, so widening it to whole pixels adds nothing and
    // the cut-out is exactly 40 by 20.
    EXPECT_EQ(box.size(), QSize(40, 20));
    EXPECT_EQ(box.pixel(20, 10) & 0xFFFFFF, 0xFF0000u);

    const QImage dot = under(image, v.host().itemFor("dot"));
    // The centre of the 20 by 20 circle is blue, while its corner at (0, 0) lies outside the curve
    // and keeps the background.
    EXPECT_EQ(dot.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(dot.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "a circle leaves its corners empty";

    EXPECT_GT(pixelsNot(under(image, v.host().itemFor("star")), qRgb(255, 255, 255)), 10);
    // The symbol's name is unknown, and the outcome is an item with no width rather than no item:
    // itemFor still finds it.
    EXPECT_EQ(v.host().itemFor("missing")->width(), 0) << "an unknown symbol takes no room";

    // Nothing is drawn right of the content.
    EXPECT_EQ(pixelsNot(image.copy(150, 0, 50, image.height()), qRgb(255, 255, 255)), 0);
}

// Strings that look like markup go in as a plain text and as a run, and each must come out
// character for character. Text that was parsed would lose its tags from the property and be much
// narrower.
TEST(ViewHostDraw, AppTextIsNeverMarkup)
{
    ui::OffscreenView v({.width = 300});
    const QString markup = QStringLiteral("<img src=x> <b>bold</b>");
    v.setView(vstack({
        text(markup).id("plain"),
        richText({run(markup), symbolRun("star"), run(QStringLiteral("&amp;"))}).id("rich"),
    }));
    QQuickItem* plain = v.host().itemFor("plain");
    EXPECT_EQ(plain->property("text").toString(), markup);
    // The whole string is laid out as characters: wider than the word "bold" alone would be.
    EXPECT_GT(plain->width(), 120);

    // Attributed runs are laid out from the runs themselves: no markup is read at all.
    QQuickItem* rich = v.host().itemFor("rich");
    // The symbol run adds no characters to the property, and "&amp;" stays five characters instead
    // of turning into an ampersand.
    EXPECT_EQ(rich->property("text").toString(), markup + QStringLiteral("&amp;"));
    // The rich text has the same markup plus a symbol and another run, so it must be the wider
    // one; dropping either string's tags would upset the order.
    EXPECT_GT(rich->width(), plain->width());
}

// Follows a counter through presses, a second tree of the same shape, a tree without it and its
// return. The state has to survive the second and be gone after the third.
TEST(ViewHostUpdate, NewTreeKeepsItemsAndState)
{
    ui::OffscreenView v({.width = 300});
    v.setView(counter("First"));
    QQuickItem* title = v.host().itemFor("title");
    QQuickItem* count = v.host().itemFor("count");
    const int made = v.host().itemsCreated();

    click(v.window(), v.host().itemFor("add"));
    click(v.window(), v.host().itemFor("add"));
    // Reading the text needs the redraw that the presses asked for, and flush carries it out
    // without waiting for the event loop.
    v.host().flush();
    EXPECT_EQ(count->property("text").toString(), "2");

    v.setView(counter("Second"));
    EXPECT_EQ(v.host().itemFor("title"), title);
    // The count's item went through two redraws from state and one new tree, and is still the one
    // found first.
    EXPECT_EQ(v.host().itemFor("count"), count);
    EXPECT_EQ(title->property("text").toString(), "Second");
    EXPECT_EQ(count->property("text").toString(), "2") << "view-owned state survives a new tree";
    EXPECT_EQ(v.host().itemsCreated(), made) << "an update in place makes no items";

    // A different view at the same place starts afresh.
    v.setView(vstack({text("other")}));
    // Back at the same place, but the plain tree in between ended the old counter's life, so the
    // initial value is used again.
    v.setView(counter("Third"));
    EXPECT_EQ(v.host().itemFor("count")->property("text").toString(), "0");
}

// Sets three things the tree knows nothing about (focus, a selection, a scroll offset) directly on
// the items. They can survive a new tree only if the items do and if the update does not write
// over them.
TEST(ViewHostUpdate, FocusSelectionAndScrollSurvive)
{
    auto tree = [](const QString& note) {
        std::vector<View> lines;
        for (int i = 0; i < 30; ++i)
            lines.push_back(text(QStringLiteral("Line %1").arg(i)));
        return vstack({
            text("Select me").textSelection(true).id("selectable"),
            text(note).id("note"),
            scroll(vstack(HAlign::Leading, 4, std::move(lines))).frame(Frame{.height = 100}).id("scroll"),
        });
    };
    ui::OffscreenView v({.width = 300});
    v.setView(tree("one"));
    QQuickItem* edit = v.host().itemFor("selectable");
    // Focus comes before the selection, and both before the second tree, so the update meets an
    // item that is in use.
    edit->forceActiveFocus();
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, 0), Q_ARG(int, 6));
    QQuickItem* flick = v.host().itemFor("scroll");
    ASSERT_TRUE(flick);
    ASSERT_GT(flick->property("contentHeight").toDouble(), 100);
    flick->setProperty("contentY", 50.0);

    v.setView(tree("two"));
    EXPECT_EQ(v.host().itemFor("selectable"), edit);
    EXPECT_TRUE(edit->hasActiveFocus());
    EXPECT_EQ(edit->property("selectedText").toString(), "Select");
    // The scroll area's views are rebuilt as thirty new objects with the same texts, and that must
    // not send the offset back to 0.
    EXPECT_EQ(flick->property("contentY").toDouble(), 50.0);
    EXPECT_EQ(v.host().itemFor("note")->property("text").toString(), "two");
}

// Unlike the area in the test above, an area anchored at its end does not keep its offset when it
// grows: it moves on so that the end stays in view.
TEST(ViewHostUpdate, ASidewaysAreaAnchoredAtItsEndShowsItsTrailingEnd)
{
    auto tree = [](int columns) {
        std::vector<View> cells;
        for (int i = 0; i < columns; ++i)
            cells.push_back(rectangle().fill(Color::primary()).frame(Frame{.width = 20, .height = 20}));
        Scroll area;
        area.content = hstack(VAlign::Top, 2, std::move(cells));
        area.vertical = false;
        area.horizontal = true;
        area.showsIndicators = false;
        area.anchorsAtEnd = true;
        return View(std::make_shared<const Node>(Node{std::move(area)})).frame(Frame{.height = 20}).id("area");
    };
    ui::OffscreenView v({.width = 200});
    v.setView(tree(30));
    // A frame is drawn before the offset is read, both here and after the area has grown.
    v.grab();
    QQuickItem* flick = v.host().itemFor("area");
    ASSERT_TRUE(flick);
    const double shown = flick->width();
    ASSERT_GT(shown, 0);
    // The content is 30 * 20 plus 29 gaps of 2, which is 658; what is left after the visible width
    // is the largest offset.
    EXPECT_DOUBLE_EQ(flick->property("contentX").toDouble(), 30 * 22 - 2 - shown);
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), 0);
    // Grown by ten columns, it goes back to its end.
    v.setView(tree(40));
    v.grab();
    // Ten more columns add 220, so the offset has to grow by 220 as well while the visible width
    // stays the same.
    EXPECT_DOUBLE_EQ(flick->property("contentX").toDouble(), 40 * 22 - 2 - shown);
}

// Presses the same button before and after a tree that disables it. The closure must run for the
// first press and not for the second, although the item has been handling presses all along.
TEST(ViewHostInput, ButtonPressRunsItsClosureUnlessDisabled)
{
    int pressed = 0;
    ui::OffscreenView v({.width = 300});
    auto tree = [&](bool disabled) {
        return vstack({button("Go", [&pressed] { ++pressed; }).disabled(disabled).id("go")});
    };
    v.setView(tree(false));
    click(v.window(), v.host().itemFor("go"));
    EXPECT_EQ(pressed, 1);
    v.setView(tree(true));
    click(v.window(), v.host().itemFor("go"));
    EXPECT_EQ(pressed, 1);
}

// A redraw in place hands a button nothing of its action: a press runs the action of the tree
// drawn last, through that tree, so a card's closures are never copied on a redraw.
TEST(ViewHostInput, APressRunsTheLatestTreesActionWithoutARedrawCopyingIt)
{
    // An action that counts. Declaring the copy constructor removes the implicit move, so a
    // closure that is moved counts as a copy too and no hand-over goes unnoticed. Both counters
    // are pointers, so all copies of one action add to the same numbers.
    struct Counted {
        int* copies;
        int* runs;
        Counted(int* c, int* r) : copies(c), runs(r) {}
        Counted(const Counted& o) : copies(o.copies), runs(o.runs) { ++*copies; }
        void operator()() const { ++*runs; }
    };
    // `copies` is shared by both trees' actions, while each has its own run counter, so a press
    // shows which tree's action ran.
    int copies = 0, first = 0, latest = 0;
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({button("Go", Counted(&copies, &first)).id("go")}));
    // Built ahead of the snapshot below, because making a tree copies the action into it and those
    // copies must not be counted against the redraw.
    const View redrawn = vstack({button("Go", Counted(&copies, &latest)).id("go")});
    // From here to the check after the grab, just the update and the drawing happen, so any rise
    // comes from them.
    const int before = copies;
    v.setView(redrawn);
    v.grab();
    EXPECT_EQ(copies, before);
    click(v.window(), v.host().itemFor("go"));
    // The item was made for the first tree and kept, yet its press must no longer reach the first
    // tree's action.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(latest, 1);
}

// Takes the pointer over a button, presses, releases and moves away, reading the label its style
// draws at each stage. The pointer's state has to reach the style, and each change has to redraw
// the label.
TEST(ViewHostInput, StylesSeePressAndHoverAndHoverHandlersRun)
{
    QStringList hovers;
    // Pressed is asked before hovered, because while the button is pressed the pointer is over it
    // too and both would be true.
    const ButtonStyle style = ButtonStyle::custom([](const ButtonConfiguration& c, const Environment&) {
        return hstack({c.label, text(c.pressed ? "pressed" : c.hovered ? "hovered" : "idle").id("state")});
    });
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({
        button("Go", [] {}).buttonStyle(style).id("go").onHover([&](bool in) { hovers << (in ? "in" : "out"); }),
        text("elsewhere").id("elsewhere"),
    }));
    QQuickItem* go = v.host().itemFor("go");
    moveTo(v.window(), centre(go));
    // itemFor is asked again at each stage, as the style builds the label anew and the item behind
    // "state" is not promised to stay.
    EXPECT_EQ(v.host().itemFor("state")->property("text").toString(), "hovered");
    send(v.window(), QEvent::MouseButtonPress, centre(go), Qt::LeftButton);
    EXPECT_EQ(v.host().itemFor("state")->property("text").toString(), "pressed");
    // The button is let go before the pointer leaves, so the move away is a plain hover move and
    // the label goes back to "idle".
    send(v.window(), QEvent::MouseButtonRelease, centre(go), Qt::LeftButton);
    moveTo(v.window(), centre(v.host().itemFor("elsewhere")));
    EXPECT_EQ(v.host().itemFor("state")->property("text").toString(), "idle");
    // Press and release happen inside the button and add no entries: one "in" and one "out" for
    // the whole visit.
    EXPECT_EQ(hovers, QStringList({"in", "out"}));
}

// The dialog's fate hangs on a state held by the builder: the press sets it, the redraw shows the
// dialog in the overlays, and choosing an entry runs that entry's action.
TEST(ViewHostOverlay, ConfirmationDialogShowsAndRunsItsChoice)
{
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
    // The press only changed the state; the dialog exists once the redraw it asked for has run.
    v.host().flush();
    // Looked up among the overlays alone, so the button in the tree, which also reads "Delete", is
    // not mistaken for the dialog's entry.
    const QList<QQuickItem*> all = v.host().overlayItem()->findChildren<QQuickItem*>();
    QQuickItem* title = nullptr;
    QQuickItem* choice = nullptr;
    for (QQuickItem* item : all) {
        const QString t = item->property("text").toString();
        if (t == "Delete everything?")
            title = item;
        // Items can exist without being shown, and a click needs a visible one. The last match
        // wins.
        if (t == "Delete" && item->isVisible())
            choice = item;
    }
    ASSERT_TRUE(title);
    ASSERT_TRUE(choice);
    // Being in the item tree is not the same as being painted: the title must colour pixels
    // against the window's background.
    EXPECT_GT(pixelsNot(under(v.grab(), title), v.window()->color().rgb()), 10);
    click(v.window(), choice);
    v.host().flush();
    EXPECT_EQ(deleted, 1);
}

// The view reads the time from `now`, while ticks come from real timers. The two can therefore be
// set apart, which shows that a tick draws its due time and not the time at which it is handled.
TEST(ViewHostClock, TimelinesTickOnTheirCadence)
{
    // Seconds are counted from when the tree is drawn, not from whole clock seconds.
    QDateTime now = QDateTime::fromString("2026-01-02T10:20:30.400", Qt::ISODateWithMs);
    ui::OffscreenView v({.width = 300, .clock = [&now] { return now; }});
    const View tree =
        timeline(Cadence::Second, [](const QDateTime& t) { return text(t.toString("HH:mm:ss.zzz")).id("clock"); });
    v.setView(tree);
    // The host reports the cadence the drawn tree needs; here it comes from the one timeline in
    // it.
    EXPECT_EQ(v.host().cadence(), Cadence::Second);
    QQuickItem* clock = v.host().itemFor("clock");
    EXPECT_EQ(clock->property("text").toString(), "10:20:30.400");
    // The tick comes late by the clock: it still draws the time of the tick.
    now = now.addMSecs(1250);
    // Real time is measured apart from `now`, which stands still while the loop waits for the
    // tick. The limit of 3 seconds ends the wait if none comes.
    QElapsedTimer waited;
    waited.start();
    while (clock->property("text").toString() == "10:20:30.400" && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Counted from the draw, the tick is due after 1000 ms; 900 leaves room for timer slack and
    // still rules out a tick after 600 ms, when the clock would have reached 10:20:31.000.
    EXPECT_GE(waited.elapsed(), 900) << "a tick on the next whole clock second would come after 600 ms";
    EXPECT_EQ(v.host().itemFor("clock"), clock);
    // The tick's time is the start plus one second, 30.400 + 1 = 31.400, although the clock
    // already reads 31.650.
    EXPECT_EQ(clock->property("text").toString(), "10:20:31.400");
    // A redraw between ticks draws the same tick; a new tree starts counting again.
    v.host().setEnvironment({});
    // Setting an environment redraws the tree but is no tick, so the time drawn must not jump to
    // the clock's.
    EXPECT_EQ(clock->property("text").toString(), "10:20:31.400");
    v.setView(tree);
    // A new tree takes its start from the clock: 30.400 plus the 1.250 added above.
    EXPECT_EQ(clock->property("text").toString(), "10:20:31.650");
    // A timeline in a button's label keeps the clock going too.
    v.setView(vstack({button(tree, [] {}), text("still")}));
    // The timeline sits inside the label and the text beside it needs no clock, so the cadence has
    // to be collected from within labels too.
    EXPECT_EQ(v.host().cadence(), Cadence::Second);
}

namespace {

// The visible item of the open menu's window showing `text`.
QQuickItem* menuText(const QString& text)
{
    // The menu lives in a window of its own, so its entries are not found among the view's items.
    // With no menu open there is no current one and the result is null, which the tests use to see
    // that it has closed.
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
    // Goes on after a match and keeps the last one. With a dialog over a popover, both can show
    // the same word, and a click has to go to the upper one. Null when nothing visible shows the
    // text.
    QQuickItem* found = nullptr;
    for (QQuickItem* item : host.overlayItem()->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("text").toString() == text)
            found = item;
    return found;
}

} // namespace

// A button's tip goes when the popover it opens appears and stays away while that is open: the
// tip would lie over the popover's first entries.
TEST(ViewHostOverlay, ATipNeverCoversTheMenuItsButtonOpened)
{
    // One button carries both a tip and a popover, and its press toggles the popover's state, so
    // both compete for the room beside the same view.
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
    // Runs the event loop until the tip shows or `ms` have passed, then looks once more. It serves
    // both ways: a long wait for a tip that must come, and a full wait for one that must not.
    const auto waitForTip = [&v](int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!overlayText(v.host(), "More") && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return overlayText(v.host(), "More") != nullptr;
    };
    moveTo(v.window(), centre(more));
    // The tip has to be up before the click, or its absence afterwards would say nothing about the
    // popover closing it.
    ASSERT_TRUE(waitForTip(3000));
    click(v.window(), more);
    v.host().flush();
    ASSERT_TRUE(overlayText(v.host(), "Settings…"));
    // Checked right after the flush, with no waiting: the tip goes together with the popover's
    // appearance.
    EXPECT_FALSE(overlayText(v.host(), "More"));
    // The pointer rests on the button while the popover is open: no tip comes back.
    moveTo(v.window(), centre(more) + QPointF(1, 0));
    // The button is still under the pointer and was moved over again, which would normally bring
    // the tip; the wait runs its full 900 ms before it counts as absent.
    EXPECT_FALSE(waitForTip(900));
}

// Opens a popover by a press, checks that it lies below its button, and closes it by a click on
// empty ground. The popover's state is held by the builder, so both the press and the outside
// click have to end in a redraw.
TEST(ViewHostOverlay, PopoverOpensUnderItsViewAndClosesFromOutside)
{
    View tree = build([](BuildScope& s) {
        auto open = s.state<bool>("open", false);
        // The spacer takes the height left over and keeps the button at the top, which leaves room
        // below it for the popover.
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
    // The popover's content is part of the tree from the start, but nothing of it may show before
    // the state is true.
    EXPECT_FALSE(overlayText(v.host(), "Inside the popover"));
    QQuickItem* more = v.host().itemFor("more");
    click(v.window(), more);
    v.host().flush();
    QQuickItem* inside = overlayText(v.host(), "Inside the popover");
    ASSERT_TRUE(inside);
    // The top of the text lies below the lower edge of the button, both in scene coordinates,
    // since the two items have different parents.
    EXPECT_GT(inside->mapToScene(QPointF()).y(), more->mapToScene(QPointF(0, more->height())).y());
    // A click outside the popover closes it.
    send(v.window(), QEvent::MouseButtonPress, QPointF(390, 290), Qt::LeftButton);
    send(v.window(), QEvent::MouseButtonRelease, QPointF(390, 290), Qt::LeftButton);
    v.host().flush();
    // The point (390, 290) is close to the lower right corner of the 400 by 300 window, away from
    // both the button and its popover.
    EXPECT_FALSE(overlayText(v.host(), "Inside the popover"));
}

// The label is far wider than the window of 200, so the popover cannot take the width its content
// asks for and has to be held between the window's edges.
TEST(ViewHostOverlay, APopoverWiderThanItsWindowStaysInside)
{
    const QString label = QStringLiteral("A label far longer than the narrow window that shows it, cut to fit");
    // The binding is constantly true, so the popover is open from the first draw and needs no
    // press.
    View tree = button("More", [] {})
                    .popover(Binding<bool>::constant(true),
                             vstack(HAlign::Leading, 0, {text(label).lineLimit(1), text("Quit").id("quit")}).padding(8))
                    .id("more");
    ui::OffscreenView v({.width = 200, .height = 200});
    v.setView(tree);
    v.host().flush();
    QQuickItem* quit = overlayText(v.host(), "Quit");
    ASSERT_TRUE(quit);
    // Climbs from the known text to the item directly under the overlay item. That one is the
    // popover's outermost box with its padding, which is what must fit and not just the text.
    QQuickItem* box = quit;
    while (box->parentItem() && box->parentItem() != v.host().overlayItem())
        box = box->parentItem();
    const QRectF frame = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    EXPECT_GE(frame.left(), 0);
    // Half a unit of slack for rounding in the layout; the left edge is held to 0 exactly.
    EXPECT_LE(frame.right(), 200.5) << "the popover runs past the window: " << frame.right();
}

// Goes through two things the pointer can bring up on a view: a menu by the right button, which
// opens in its own window, and a tip by resting, which appears in the view's overlays.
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
    // The entry belongs to the menu's window, so the click is sent there. Its centre is in that
    // window's coordinates and would hit something else in the view's.
    click(del->window(), del);
    // The choice is carried out over several turns of the event loop, so a few are run before
    // looking at the outcome.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Two entries, one press: the list shows that the chosen handler ran once and the other did
    // not.
    EXPECT_EQ(ran, QStringList({"delete"}));
    EXPECT_FALSE(menuText("Rename")) << "choosing an entry closes the menu";

    moveTo(v.window(), centre(v.host().itemFor("tipped")));
    QElapsedTimer waited;
    waited.start();
    while (!overlayText(v.host(), "A helpful tip") && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(overlayText(v.host(), "A helpful tip"));
    moveTo(v.window(), centre(v.host().itemFor("row")));
    // Leaving the view takes the tip away at once, with no wait in between.
    EXPECT_FALSE(overlayText(v.host(), "A helpful tip"));
}

// A tip that shows follows its view's help when a new tree changes it.
TEST(ViewHostOverlay, AShownTipTakesItsViewsNewHelp)
{
    ui::OffscreenView v({.width = 400, .height = 300});
    // Just the help differs between two trees, and the button keeps its id and label, so the
    // second tree updates the button whose tip is showing.
    auto tree = [](const char* help) { return vstack({button("Count", [] {}).help(help).id("count")}); };
    v.setView(tree("Count 0"));
    moveTo(v.window(), centre(v.host().itemFor("count")));
    QElapsedTimer waited;
    waited.start();
    while (!overlayText(v.host(), "Count 0") && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The tip must be showing before the tree changes; otherwise the next tip would simply be made
    // with the new text.
    ASSERT_TRUE(overlayText(v.host(), "Count 0"));
    // The pointer stays where it is, so no hover event can refresh the tip: the update alone has
    // to carry the new help to it.
    v.setView(tree("Count 1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlayText(v.host(), "Count 1"));
    EXPECT_FALSE(overlayText(v.host(), "Count 0")) << "the old tip stays under the new label";
}

// A right-click reaches the menu of a view whatever takes the left button inside it: a text the
// user may select, a button, all inside a scroll view.
TEST(ViewHostOverlay, ARightClickOpensTheMenuOverWhatTakesTheLeftButton)
{
    // A spacer of 600 under the part makes the content taller than the window of 200, so the area
    // really scrolls and handles the pointer itself.
    const auto inScroll = [](View part) { return scroll(vstack({part, spacer().frame(Frame{.height = 600})})); };
    // `part` is what takes the left button and `around` what it is wrapped in; the identity
    // function stands for no wrapping.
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
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Made anew for each case and before the view, so the menu's closure always refers to a
        // living list and no case sees the entries of another.
        QStringList ran;
        ui::OffscreenView v({.width = 300, .height = 200});
        v.setView(
            vstack({each.around(each.part.contextMenu({MenuItem{"Note", "", [&] { ran << "note"; }}}).id("part"))})
                .textSelection(true));
        // Press and release are both sent to the middle of the part, right on the text or button
        // that would take the left button.
        send(v.window(), QEvent::MouseButtonPress, centre(v.host().itemFor("part")), Qt::RightButton);
        send(v.window(), QEvent::MouseButtonRelease, centre(v.host().itemFor("part")), Qt::RightButton);
        QQuickItem* note = menuText("Note");
        // Ends this test at the first case without a menu, since the click below needs the entry.
        ASSERT_TRUE(note) << "no menu";
        click(note->window(), note);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(ran, QStringList({"note"}));
    }
}

// The shortcut is an object in the window, made for the button and removed with it. The test finds
// it, checks its keys, sets it off and sees it go.
TEST(ViewHostInput, KeyboardShortcutPressesItsButton)
{
    int pressed = 0;
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({button("Go", [&] { ++pressed; }).keyboardShortcut("K", KeyCtrl | KeyShift)}));
    // Qt Quick's shortcut in the window (see KeyShortcut_p.h for why not QShortcut).
    const auto shortcuts = [&v] {
        // Recognised by what it offers, a `sequence` property and an `activated()` signal, so no
        // type of the renderer has to be named here.
        QList<QObject*> found;
        for (QObject* child : v.window()->contentItem()->findChildren<QObject*>())
            if (child->property("sequence").isValid() && child->metaObject()->indexOfSignal("activated()") >= 0)
                found.append(child);
        return found;
    };
    ASSERT_EQ(shortcuts().size(), 1);
    QObject* shortcut = shortcuts().front();
    // Compared as key sequences and not as strings, so the way the keys are spelled or ordered in
    // the property does not matter.
    EXPECT_EQ(QKeySequence(shortcut->property("sequence").toString()), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    EXPECT_EQ(shortcut->property("context").toInt(), int(Qt::WindowShortcut));
    // The signal is raised directly. Sending keys would also depend on the window being active,
    // which is not what is tested here.
    QMetaObject::invokeMethod(shortcut, "activated");
    EXPECT_EQ(pressed, 1);
    // Gone with its view.
    v.setView(vstack({text("nothing")}));
    QCoreApplication::processEvents();
    // Processing events may leave deferred deletions waiting, so they are delivered explicitly
    // before the shortcut is looked for again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shortcuts().isEmpty());
}

// One frame serves three checks: that encoded images are decoded and sized, that a link reaches
// its handler, and that content taller than its area brings up an indicator.
TEST(ViewHostDraw, ImagesScrollIndicatorsAndLinks)
{
    // A picture twice as wide as high, in a single colour, so that its proportions can be checked
    // and any pixel inside it can stand for the whole.
    QImage source(8, 4, QImage::Format_RGB32);
    source.fill(QColor(0, 200, 0));
    QByteArray png;
    // The image is encoded to PNG in memory, as the tree takes the encoded bytes and not a QImage.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");

    QStringList links;
    Text linked;
    linked.runs = {run("see "), TextRun{.text = "this", .link = "https://example.org/"}};
    linked.onLink = [&](const QString& l) { links << l; };
    std::vector<View> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back(text("line"));

    ui::OffscreenView v({.width = 200, .background = QColor(Qt::white)});
    v.setView(
        vstack(HAlign::Leading, 4,
               {
                   image(Image{.data = png}).id("natural"),
                   image(Image{.data = png, .resizable = true}).frame(Frame{.width = 40, .height = 40}).id("fitted"),
                   text(linked).id("link"),
                   scroll(vstack(std::move(lines))).frame(Frame{.height = 60}),
               }));
    const QImage frame = v.grab();
    QQuickItem* natural = v.host().itemFor("natural");
    EXPECT_EQ(natural->size(), QSizeF(8, 4));
    // The fill was (0, 200, 0), and 200 is C8 in hexadecimal.
    EXPECT_EQ(under(frame, natural).pixel(4, 2) & 0xFFFFFF, 0x00C800u);
    QQuickItem* fitted = v.host().itemFor("fitted");
    // The picture is 2 to 1, so in a frame of 40 by 40 the width fills up first and the height
    // follows at 20. The item takes that size and not the frame's.
    EXPECT_EQ(fitted->size(), QSizeF(40, 20)) << "a resizable image fits its frame keeping its shape";
    EXPECT_EQ(under(frame, fitted).pixel(20, 10) & 0xFFFFFF, 0x00C800u);

    // Raised by name on the item, so the path from the signal to the tree's handler is tested
    // without having to find where the word was laid out.
    QMetaObject::invokeMethod(v.host().itemFor("link"), "linkActivated", Q_ARG(QString, "https://example.org/"));
    EXPECT_EQ(links, QStringList({"https://example.org/"}));

    // The scrolled content is taller than its frame: an indicator shows at the trailing edge.
    int grey = 0;
    // Walks down one column, 4 pixels in from the right edge, and counts pixels clearly darker
    // than white.
    for (int y = 0; y < frame.height(); ++y)
        if (QColor(frame.pixel(frame.width() - 4, y)).red() < 240)
            ++grey;
    EXPECT_GT(grey, 5);
}

// The same two views pass through three trees. Coming and going are events of a view's life and
// not of a redraw, so the middle tree must add nothing.
TEST(ViewHostUpdate, AppearAndDisappearRunOnceEach)
{
    QStringList events;
    auto tree = [&](bool withB, const QString& label) {
        std::vector<View> items{text(label).onAppear([&] { events << "a+"; }).onDisappear([&] { events << "a-"; })};
        if (withB)
            items.push_back(text("b").onAppear([&] { events << "b+"; }).onDisappear([&] { events << "b-"; }).id("b"));
        // The second view is the one with an id, and it is last, so its leaving does not shift the
        // place of the first.
        return vstack(std::move(items));
    };
    ui::OffscreenView v({.width = 200});
    v.setView(tree(true, "one"));
    v.setView(tree(true, "two"));
    EXPECT_EQ(events, QStringList({"a+", "b+"}));
    v.setView(tree(false, "three"));
    // The whole list is compared, so the order counts too: the first view appears before the
    // second, as they stand in the stack.
    EXPECT_EQ(events, QStringList({"a+", "b+", "b-"}));
}

// Builders are nested here: the outer one holds whether the popover is open, the inner one, inside
// the popover, a count and whether its dialog asks. A new tree has to find both sets of state
// again, and a dialog has to open on top of the popover.
TEST(ViewHostOverlay, PopoverContentKeepsStateAndOpensItsOwnDialog)
{
    int confirmed = 0;
    auto tree = [&confirmed] {
        return build([&confirmed](BuildScope& s) {
            auto open = s.state<bool>("open", false);
            // This builder has a scope of its own, so its names are apart from those of the outer
            // one.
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
    // Views inside an open popover are found by id like any others, and take clicks through the
    // same window.
    click(v.window(), v.host().itemFor("count"));
    v.host().flush();
    ASSERT_TRUE(overlayText(v.host(), "Count 1"));
    v.setView(tree());
    // Two things have to last here: the popover's open state and the count inside it. Losing
    // either would make the text vanish, since a fresh count shows "Count 0".
    EXPECT_TRUE(overlayText(v.host(), "Count 1")) << "state inside a popover survives a new tree";

    click(v.window(), v.host().itemFor("reset"));
    v.host().flush();
    ASSERT_TRUE(overlayText(v.host(), "Reset the count?"));
    // Two visible items can read "Reset" by now, the popover's button and the dialog's entry.
    // overlayText gives the last, which is the dialog's; pressing the other would confirm nothing.
    click(v.window(), overlayText(v.host(), "Reset"));
    v.host().flush();
    EXPECT_EQ(confirmed, 1);
    // Choosing an entry also closes the dialog, with no code in the entry's action to do so.
    EXPECT_FALSE(overlayText(v.host(), "Reset the count?"));
}

// Rows with too much room and with too little are laid out in one view of 300, and positions are
// compared with sums that hold for whatever width the fonts give the texts.
TEST(ViewHostLayout, StacksShareRoomLikeTheirChildrenAsk)
{
    ui::OffscreenView v({.width = 300});
    v.setView(
        vstack(HAlign::Leading, 0,
               {
                   // Room to spare: texts keep their size, the spacer (even wrapped) takes the rest.
                   hstack(VAlign::Center, 0, {text("left").id("left"), spacer().id("gap"), text("right").id("right")})
                       .id("row"),
                   // A vertical divider in a row, wrapped in a modifier, stands upright.
                   hstack({text("a"), divider().opacity(0.5).id("rule"), text("b")}),
                   // Too little room: the lower layout priority gives way.
                   hstack(VAlign::Center, 0,
                          {
                              text("a long text that can not fit").lineLimit(1).id("yields"),
                              text("keeps its whole width").lineLimit(1).layoutPriority(1).id("keeps"),
                          }),
                   text("centred").frame(Frame{.maxWidth = infinity}).id("centred"),
               }));
    // Positions are taken relative to the host's root item, so the stacks an item is nested in do
    // not matter.
    auto x = [&](const char* id) { return v.host().itemFor(id)->mapToItem(v.host().rootItem(), QPointF()).x(); };
    QQuickItem* right = v.host().itemFor("right");
    // With no spacing, the two texts and the gap have to fill the row exactly: the right text ends
    // at 300 while the left one starts at 0.
    EXPECT_DOUBLE_EQ(x("right") + right->width(), 300);
    EXPECT_DOUBLE_EQ(x("left"), 0);
    EXPECT_GT(v.host().itemFor("gap")->width(), 200);
    QQuickItem* rule = v.host().itemFor("rule");
    // In a row the divider is 1 wide and as tall as its neighbours. The opacity modifier lies
    // between the row and the divider, so the row's direction has to get through it.
    EXPECT_EQ(rule->width(), 1);
    EXPECT_GT(rule->height(), 10);
    QQuickItem* keeps = v.host().itemFor("keeps");
    // The text with priority has its natural width, rounded up to a whole unit. Rounding down
    // could cut its last glyph.
    EXPECT_DOUBLE_EQ(keeps->width(), std::ceil(keeps->implicitWidth()));
    // The other text gets at most what is left of the 300; the half unit allows for that rounding.
    EXPECT_LT(v.host().itemFor("yields")->width(), 300 - keeps->width() + 0.5);
    QQuickItem* centred = v.host().itemFor("centred");
    // A frame with an unlimited maximum width takes the full 300 and centres its content, so the
    // middle is at 150, within one unit for rounding.
    EXPECT_NEAR(x("centred") + centred->width() / 2, 150, 1);
}

// Puts a view that draws nothing into a column, a row, a grid row and a grid row of its own, with
// bars of known size around it. Any room or spacing it took would push the bars after it off the
// expected numbers.
TEST(ViewHostLayout, ChildrenThatDrawNothingTakeNoRoomAndNoSpacing)
{
    auto bar = [](const char* id) {
        return rectangle().fill(Color::black()).frame(Frame{.width = 40, .height = 10}).id(id);
    };
    // Frame, padding and background are all on an empty view. With 30 plus 6 on each side it could
    // claim 42 by 42 and a black box, yet it must count as nothing.
    const View hidden = empty().frame(Frame{.width = 30, .height = 30}).padding(6).background(Color::black());
    // The middle child is either a text or the hidden view, so the number of children is the same
    // in both trees and just what is drawn changes.
    auto tree = [&](bool show) {
        return vstack(HAlign::Leading, 10,
                      {
                          bar("a"),
                          show ? text("middle").id("middle") : hidden,
                          empty(),
                          bar("b"),
                          hstack(VAlign::Top, 10, {bar("c"), hidden, bar("d")}),
                          grid({GridRow{{bar("e"), hidden, bar("f")}}, GridRow{{hidden}}, GridRow{{bar("g")}}},
                               Alignment::topLeading, 5, 5),
                      });
    };
    ui::OffscreenView v({.width = 300});
    v.setView(tree(false));
    auto rect = [&](const char* id) {
        QQuickItem* i = v.host().itemFor(id);
        return QRectF(i->mapToItem(v.host().rootItem(), QPointF()), i->size());
    };
    // The first bar is 10 high and one spacing of 10 follows, so the next is at 20. The hidden
    // view and the empty one between them add no height and no second or third spacing.
    EXPECT_DOUBLE_EQ(rect("b").top(), 20);
    // One bar of 40 and one spacing of 10, with the hidden view between the two left out.
    EXPECT_DOUBLE_EQ(rect("d").left(), 50);
    // A column of 40 and one grid spacing of 5 put the next cell at 45.
    EXPECT_DOUBLE_EQ(rect("f").left(), 45) << "a cell that draws nothing takes no column";
    // A row of 10 and one spacing of 5 make 15; a row kept for the hidden cell would add at least
    // another spacing.
    EXPECT_DOUBLE_EQ(rect("g").top() - rect("e").top(), 15) << "nor does a row of such cells take a row";
    // The content ends with the last bar, so no spacing is left hanging below it.
    EXPECT_DOUBLE_EQ(v.host().contentSize().height(), rect("g").bottom());

    // Showing the middle part moves what follows; the items of the others stay.
    QQuickItem* b = v.host().itemFor("b");
    v.setView(tree(true));
    EXPECT_EQ(v.host().itemFor("b"), b);
    // The first bar and two spacings are 30, and the text's own height comes on top. The bar after
    // it moves down from 20, yet remains the same item.
    EXPECT_DOUBLE_EQ(rect("b").top(), 30 + v.host().itemFor("middle")->height());
}

// The width of 310 is chosen so that the sums come out whole: less two gaps of 5 it leaves 300,
// which three equal columns share at 100 each.
TEST(ViewHostLayout, GridColumnsSpansAndBaselines)
{
    // The cells have a fixed height but no fixed width, so they fill their columns and the width
    // of a cell is the width of its column.
    auto cell = [](const char* id) {
        return rectangle().fill(Color::black()).frame(Frame{.height = 10, .maxWidth = infinity}).id(id);
    };
    ui::OffscreenView v({.width = 310});
    v.setView(vstack(
        HAlign::Leading, 8,
        {
            grid({GridRow{{cell("a"), cell("b"), cell("c")}}, GridRow{{cell("wide").gridCellColumns(2), cell("d")}}},
                 Alignment::topLeading, 5, 5),
            hstack(VAlign::FirstTextBaseline, 4,
                   {
                       text("Big").font(Font::system(30)).id("big"),
                       text("small").font(Font::system(10)).id("small"),
                   }),
        }));
    auto rect = [&](const char* id) {
        QQuickItem* i = v.host().itemFor(id);
        return QRectF(i->mapToItem(v.host().rootItem(), QPointF()), i->size());
    };
    EXPECT_DOUBLE_EQ(rect("a").width(), 100);
    // Each column starts after the ones before and their gaps: 100 + 5 = 105, and twice that is
    // 210.
    EXPECT_DOUBLE_EQ(rect("b").left(), 105);
    EXPECT_DOUBLE_EQ(rect("c").left(), 210);
    // 100 + 5 + 100: a cell across two columns covers the gap between them as well.
    EXPECT_DOUBLE_EQ(rect("wide").width(), 205) << "two columns and the space between them";
    // After a cell that spans two columns, the next one goes to the third column, right under the
    // cell above it.
    EXPECT_DOUBLE_EQ(rect("d").left(), 210);
    // One row of 10 and one gap of 5.
    EXPECT_DOUBLE_EQ(rect("d").top(), 15);
    // First baselines line up: the small text sits lower than the big one's top.
    const double bigBaseline =
        rect("big").top() + QFontMetricsF(v.host().itemFor("big")->property("font").value<QFont>()).ascent();
    // A first baseline is the item's top plus the ascent of its font. The font is read back from
    // the item, so the sum uses the one really in effect.
    const double smallBaseline =
        rect("small").top() + QFontMetricsF(v.host().itemFor("small")->property("font").value<QFont>()).ascent();
    EXPECT_NEAR(bigBaseline, smallBaseline, 0.5);
}

// A tip that is due and a menu that is open both outlast the event that started them, so they can
// outlive their view. Each is caught in that state by a tree without the view.
TEST(ViewHostOverlay, MenusAndTipsCloseWithTheirView)
{
    QStringList ran;
    // The view "Other" is in both trees, so the second is an update that removes two rows and not
    // an empty view.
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
    // Follows the move at once, while the tip is still waiting for its time; the pointer does not
    // move again.
    v.setView(tree(false));
    QElapsedTimer waited;
    waited.start();
    // Waits the full 900 ms, as there is no event to wait for when nothing is supposed to happen.
    while (waited.elapsed() < 900)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(overlayText(v.host(), "A helpful tip"));

    // An open menu closes with its view: its entries can't run a handler of a view that is gone.
    v.setView(tree(true));
    send(v.window(), QEvent::MouseButtonPress, centre(v.host().itemFor("row")), Qt::RightButton);
    send(v.window(), QEvent::MouseButtonRelease, centre(v.host().itemFor("row")), Qt::RightButton);
    // The menu has to be open before the view is removed, or the check after it would pass without
    // a menu ever having been there.
    ASSERT_TRUE(menuText("Rename"));
    v.setView(tree(false));
    v.host().flush();
    EXPECT_FALSE(menuText("Rename"));
    // The menu closes without choosing anything: the entry's handler, which belongs to the view
    // that is gone, has not run.
    EXPECT_TRUE(ran.isEmpty());
}

// Counts the items under a window the test owns, through a smaller tree and then the end of the
// host. The host does not own the root it is given and must leave it as it found it.
TEST(ViewHostUpdate, ItemsGoWithTheirViewsAndWithTheHost)
{
    QQuickWindow window;
    QQuickItem* root = window.contentItem();
    auto items = [root] { return root->findChildren<QQuickItem*>().size(); };
    const auto before = items();
    {
        ui::ViewHost host(root);
        host.setWidth(200);
        host.setView(vstack({text("a"), text("b").padding(4), button("c", [] {}).help("tip")}));
        // Counted with three views drawn, one of them with padding and one with a tip, so the
        // items of modifiers are part of the number.
        const auto full = items();
        host.setView(vstack({text("a")}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_LT(items(), full) << "the items of removed views are deleted";
    }
    // The host is gone, but items it passed to deleteLater are still waiting, so the events are
    // delivered a second time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(items(), before) << "a host leaves no items behind";
    EXPECT_EQ(root->childItems().size(), 0);
}

// Taking the focus changes how a button looks and so draws its label again. That must go through
// the same update in place as a new tree, with no item replaced or added.
TEST(ViewHostInput, FocusRingKeepsTheLabelsItems)
{
    ui::OffscreenView v({.width = 300});
    v.setView(vstack({button(text("Go").id("label"), [] {}).id("go")}));
    QQuickItem* label = v.host().itemFor("label");
    const int made = v.host().itemsCreated();
    v.host().itemFor("go")->forceActiveFocus();
    // Makes sure that the focus really changed, since otherwise the unchanged items below would
    // prove nothing.
    ASSERT_TRUE(v.host().itemFor("go")->hasActiveFocus());
    EXPECT_EQ(v.host().itemFor("label"), label) << "focus redraws the label in place";
    EXPECT_EQ(v.host().itemsCreated(), made);
}

// Every control that takes the keyboard shows it: a button of each style the renderer draws (the
// automatic one, a plain one such as a check box, a link) rings itself in the tint, and a slider
// rings its knob. A custom style draws its own.
TEST(ViewHostInput, EveryControlThatTakesTheKeyboardShowsIt)
{
    // The slider has a value in the middle and a handler that does nothing; its state is not the
    // subject here, only its look.
    Slider level;
    level.value = 0.5;
    level.onChange = [](double) {};
    ui::OffscreenView v({.width = 300});
    v.setView(vstack(HAlign::Leading, 16,
                     {button("Automatic", [] {}).id("automatic"),
                      button(hstack(VAlign::Center, 6, {symbol("square"), text("I understand")}), [] {})
                          .buttonStyle(ButtonStyle::plain())
                          .id("plain"),
                      button("Link", [] {}).buttonStyle(ButtonStyle::link()).id("link"),
                      slider(level).frame(Frame{.width = 120}).id("slider")})
                  .padding(20));
    // The frame with no control focused. It is what every ring is measured against and what the
    // view has to come back to in the end.
    const QImage unfocused = v.grab().convertToFormat(QImage::Format_ARGB32);
    // The pixels on and just around the control that the keyboard coloured.
    const auto ringed = [&](QQuickItem* control) {
        const QImage focused = v.grab().convertToFormat(QImage::Format_ARGB32);
        // A ring may lie just outside its control, so the rectangle is widened by 4 on each side,
        // then clipped so that no pixel outside the image is read.
        const QRect around = QRectF(control->mapToScene(QPointF()), control->size())
                                 .toAlignedRect()
                                 .adjusted(-4, -4, 4, 4)
                                 .intersected(focused.rect());
        int n = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                const QColor now = focused.pixelColor(x, y);
                // Two conditions: the pixel changed, and it is now strongly coloured. A ring in
                // the tint passes, while a change of grey does not count.
                if (now != unfocused.pixelColor(x, y) && now.hsvSaturation() > 80)
                    ++n;
            }
        return n;
    };
    for (const char* id : {"automatic", "plain", "link", "slider"}) {
        SCOPED_TRACE(id);
        QQuickItem* control = v.host().itemFor(id);
        ASSERT_NE(control, nullptr);
        // Given as focus by the Tab key, because this is about what the keyboard shows. The
        // control focused before loses it here, so each is looked at alone.
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
        EXPECT_GT(ringed(control), 30);
    }
    // The focus gone, so is every ring.
    v.host().itemFor("slider")->setFocus(false);
    v.window()->contentItem()->forceActiveFocus();
    // The whole frame has to equal the first one, so a remnant of any of the four rings, anywhere,
    // would be found.
    EXPECT_EQ(v.grab().convertToFormat(QImage::Format_ARGB32), unfocused);
}

// The edge of a stroked shape lies outside the frame it was given, so the item's size depends on
// the stroke. The same item has to grow for a stroke and shrink back without it.
TEST(ViewHostUpdate, AStrokeChangeRedrawsTheShapesEdge)
{
    auto tree = [](double outside) {
        View box = rectangle().fill(Color::black());
        if (outside > 0)
            box = box.stroke(Color::black(), outside);
        return vstack({box.frame(Frame{.width = 40, .height = 20}).id("box")}).padding(10);
    };
    ui::OffscreenView v({.width = 100});
    v.setView(tree(0));
    QQuickItem* box = v.host().itemFor("box");
    EXPECT_EQ(box->size(), QSizeF(40, 20));
    v.setView(tree(4));
    EXPECT_EQ(v.host().itemFor("box"), box);
    // Half of the 4 lies inside the edge and adds nothing; the other half adds 2 on each of the
    // four sides.
    EXPECT_EQ(box->size(), QSizeF(44, 24)) << "a centred stroke reaches half its width past the edge";
    v.setView(tree(0));
    EXPECT_EQ(box->size(), QSizeF(40, 20));
}

// Whatever a redraw in place keeps from the last draw (laid-out text, a shape's colours), it
// draws what a first draw of the same tree draws, pixel for pixel.
TEST(ViewHostUpdate, ARedrawInPlaceDrawsWhatAFirstDrawDraws)
{
    const QString longText = "A line long enough to wrap when its frame gets narrow";
    // One state of the tree. All steps share one shape, a text over a rectangle, so each is an
    // update of the same two items.
    struct Step {
        const char* what;
        QString text;
        double width;
        std::optional<int> lines;
        TextAlignment alignment;
        Color fill;
        double stroke;
    };
    // Some steps change one input and some change several. The cut and widened steps stand next to
    // each other so that a layout kept from the narrow width would show at the wide one.
    const Step steps[] = {
        {"first", "Total 9 items", 400, std::nullopt, TextAlignment::Leading, Color::black(), 2},
        {"text changed", "Total 10 items", 400, std::nullopt, TextAlignment::Leading, Color::black(), 2},
        {"long text at full width", longText, 400, std::nullopt, TextAlignment::Leading, Color::black(), 2},
        {"narrowed: wraps", longText, 90, std::nullopt, TextAlignment::Leading, Color::black(), 2},
        {"narrowed to one line: cut", longText, 90, 1, TextAlignment::Leading, Color::black(), 2},
        {"widened again", longText, 400, 1, TextAlignment::Leading, Color::black(), 2},
        {"centred", "Total 10 items", 300, std::nullopt, TextAlignment::Center, Color::black(), 2},
        {"fill and stroke changed", "Total 10 items", 300, std::nullopt, TextAlignment::Center, Color::hue(Hue::Red),
         0},
        {"fill and stroke back", "Total 10 items", 300, std::nullopt, TextAlignment::Center, Color::black(), 2},
    };
    auto tree = [](const Step& s) {
        return vstack(HAlign::Leading, 8,
                      {
                          text(s.text)
                              .lineLimit(s.lines)
                              .multilineTextAlignment(s.alignment)
                              .frame(Frame{.width = s.width})
                              .id("text"),
                          rectangle()
                              .fill(s.fill)
                              .stroke(Color::black(), s.stroke)
                              .frame(Frame{.width = 40, .height = 20}),
                      })
            .padding(10);
    };
    // Padding of 10 on both sides of the widest frame, 400, gives 420. The text's own frame
    // decides where it wraps.
    const ui::RenderOptions options{.width = 420, .background = QColor(Qt::white)};
    ui::OffscreenView v(options);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        v.setView(tree(s));
        const QImage inPlace = v.grab().convertToFormat(QImage::Format_ARGB32);
        const QImage fresh = ui::renderImage(tree(s), options).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(inPlace.size(), fresh.size());
        EXPECT_TRUE(inPlace == fresh);
    }
    QQuickItem* item = v.host().itemFor("text");
    EXPECT_EQ(item->property("lineCount").toInt(), 1);
    // Steps 3 and 4 are drawn once more to read the text's properties, which the pixel comparison
    // does not name: first wrapped and whole, then limited to one line and cut.
    v.setView(tree(steps[3]));
    EXPECT_GT(item->property("lineCount").toInt(), 1) << "the text wraps at its new width";
    EXPECT_FALSE(item->property("truncated").toBool());
    v.setView(tree(steps[4]));
    EXPECT_TRUE(item->property("truncated").toBool());
}

// A one-line text too long for its frame is cut at its end, or, in the middle mode, keeps its
// start and its end around the ellipsis (a path its last folder), with no space beside it.
TEST(ViewHostDraw, ATextCutInTheMiddleKeepsItsStartAndItsEnd)
{
    const QString path = "~/Pictures/Screenshots/A trip in June/Camera roll/Holidays in the hills";
    ui::OffscreenView v({.width = 240});
    // Draws in the one view each time, so changing the mode is also an update in place, and
    // returns the string as it was laid out, with its ellipsis.
    const auto shown = [&](const QString& words, TruncationMode mode) {
        v.setView(text(words).lineLimit(1).truncationMode(mode).frame(Frame{.width = 200}).id("text"));
        return v.host().itemFor("text")->property("shownText").toString();
    };
    const QString tail = shown(path, TruncationMode::Tail);
    EXPECT_TRUE(tail.startsWith("~/Pictures/")) << tail.toStdString();
    // In the tail mode the ellipsis is the last character, so everything cut away was at the end.
    EXPECT_TRUE(tail.endsWith(u'…')) << tail.toStdString();
    const QString middle = shown(path, TruncationMode::Middle);
    EXPECT_TRUE(v.host().itemFor("text")->property("truncated").toBool());
    // A shorter start is asked for than in the tail mode, because the same 200 now has to hold the
    // end of the path as well.
    EXPECT_TRUE(middle.startsWith("~/Pic")) << middle.toStdString();
    EXPECT_TRUE(middle.endsWith("hills")) << middle.toStdString();
    ASSERT_EQ(middle.count(u'…'), 1) << middle.toStdString();
    // A cut next to a space would leave a gap beside the ellipsis; the path has spaces in several
    // of its names, so this can really come up.
    EXPECT_FALSE(middle.contains(QStringLiteral(" …")) || middle.contains(QStringLiteral("… ")));
    EXPECT_LT(middle.size(), path.size());
    // What fits is drawn whole.
    EXPECT_EQ(shown("~/Pictures", TruncationMode::Middle), "~/Pictures");
}

// A redraw paints over the frame drawn last instead of copying the window out again, and a
// frame still held keeps its pixels.
TEST(ViewHostUpdate, ARedrawPaintsOverTheLastFrameAndLeavesAHeldOneAsItWas)
{
    const ui::RenderOptions options{.width = 200, .background = QColor(Qt::white)};
    auto tree = [](int n) { return text(QStringLiteral("Total %1 items").arg(n)).padding(10); };
    ui::OffscreenView v(options);
    v.setView(tree(9));
    const QImage held = v.grab();
    // copy() duplicates the pixels. An ordinary assignment would share them with `held`, and both
    // would then change together if the frame were painted over.
    const QImage heldPixels = held.copy();
    v.setView(tree(10));
    // Two frames are in play: `held` keeps the first, so this redraw needs other image data. That
    // data is released at the end of the statement and is what the next grab is expected to use.
    const qint64 buffer = v.grab().cacheKey() >> 32; // the image data, whatever was painted on it
    EXPECT_TRUE(held == heldPixels) << "the next redraw left the held frame alone";
    v.setView(tree(11));
    const QImage next = v.grab();
    // Equal upper halves mean the same image data. Painting may change the lower half, which is
    // why the full keys are not compared.
    EXPECT_EQ(next.cacheKey() >> 32, buffer) << "the frame let go was drawn into again";
    // Reusing a buffer must not leave traces of "Total 10 items" under the new text, so the frame
    // is compared with a first draw.
    EXPECT_TRUE(next == ui::renderImage(tree(11), options));
}

// A redraw that moves items all over the card is painted whole, one that changes a text or two
// only where they are: either way the frame is what a first draw of the tree draws.
TEST(ViewHostUpdate, ARedrawOfManyOrFewItemsDrawsWhatAFirstDrawDraws)
{
    struct Step {
        const char* what;
        int count;
        QString note;
        ColorScheme scheme;
        bool whole; // painted whole
    };
    // The "whole" column tells the expected way of painting. A changed colour scheme touches
    // everything, while one text or digits of unchanged number touch just their own places.
    const Step steps[] = {
        {"first", 1, "Note", ColorScheme::Light, true},
        {"every row's items move", 14, "Note", ColorScheme::Light, true},
        {"one text changes", 14, "A longer note", ColorScheme::Light, false},
        {"nothing changes", 14, "A longer note", ColorScheme::Light, false},
        {"every row moves back", 1, "A longer note", ColorScheme::Light, true},
        {"dark", 1, "A longer note", ColorScheme::Dark, true},
        {"a few digits in the dark", 7, "A longer note", ColorScheme::Dark, false},
    };
    auto tree = [](const Step& s) {
        std::vector<View> rows;
        for (int r = 0; r < 8; ++r)
            rows.push_back(hstack({
                text(QStringLiteral("Row %1: %2 done").arg(r).arg(s.count)),
                text(QString::number(s.count * 11)).font(Font::system(22)),
                text("live").padding(EdgeInsets{2, 6, 2, 6}).background(capsule().fill(Color::hue(Hue::Green))),
                button("Add", [] {}),
            }));
        rows.push_back(text(s.note));
        return vstack(HAlign::Leading, 6, rows).padding(10).colorScheme(s.scheme);
    };
    const ui::RenderOptions options{.width = 360, .background = QColor(Qt::white)};
    ui::OffscreenView v(options);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int whole = v.host().wholeFrames();
        // Both ways of painting are held to the same picture, so a partial frame that missed a
        // changed spot fails here even when its count is right.
        EXPECT_TRUE(redrawsAsAFirstDraw(v, tree(s), options));
        // Each step draws one frame of this view, so the difference is 1 or 0; the steps' "whole"
        // says which.
        EXPECT_EQ(v.host().wholeFrames() - whole, s.whole ? 1 : 0);
    }
}

// Texts of a card drawn alike share one layout; a text that differs in any one input (a run's
// look, the font, spacing, line limit, width, alignment, colour scheme) draws as it does on its
// own beside one it would otherwise match, and the shared layouts stay few however many texts are
// drawn.
TEST(ViewHostDraw, TextsShareALayoutOnlyWhenTheyDrawAlike)
{
    struct Look {
        const char* what = "base";
        bool bold = false;
        std::optional<Color> runColor;
        double size = 13;
        double tracking = 0;
        std::optional<int> lines;
        double width = 70;
        TextAlignment alignment = TextAlignment::Leading;
        ColorScheme scheme = ColorScheme::Light;
    };
    // Starts from the base and applies one change, so a variant differs from it in a single input
    // apart from its name.
    auto look = [](auto change) {
        Look l;
        change(l);
        return l;
    };
    const Look base;
    const Look variants[] = {
        look([](Look& l) { l.what = "a run's weight", l.bold = true; }),
        look([](Look& l) { l.what = "a run's colour", l.runColor = Color::hue(Hue::Red); }),
        look([](Look& l) { l.what = "font size", l.size = 15; }),
        look([](Look& l) { l.what = "tracking", l.tracking = 1.5; }),
        look([](Look& l) { l.what = "line limit", l.lines = 1; }),
        look([](Look& l) { l.what = "width", l.width = 64; }),
        look([](Look& l) { l.what = "alignment", l.alignment = TextAlignment::Trailing; }),
        look([](Look& l) { l.what = "colour scheme", l.scheme = ColorScheme::Dark; }),
    };
    // The three runs carry one style between them: weight and colour are set on the middle run
    // alone, and the rest comes from modifiers around the text.
    auto textOf = [](const Look& l) {
        TextRun strong = run("items ");
        if (l.bold)
            strong.weight = Weight::bold;
        // No value leaves the run without a colour of its own.
        strong.color = l.runColor;
        return richText({run("Seven "), strong, run("in all")})
            .font(Font::system(l.size))
            .tracking(l.tracking)
            .lineLimit(l.lines)
            .multilineTextAlignment(l.alignment)
            .frame(Frame{.width = l.width})
            .colorScheme(l.scheme);
    };
    const ui::RenderOptions options{.width = 120, .background = QColor(Qt::white)};
    // Each drawn on its own, before any text it nearly matches is.
    auto alone = [&](const Look& l) {
        // A view of its own for each look, so there is no second text to share a layout with. What
        // comes out is the look undisturbed.
        ui::OffscreenView v(options);
        v.setView(vstack({textOf(l).id("text")}).padding(10));
        return under(v.grab(), v.host().itemFor("text"));
    };
    // Worked out before any view holds two texts, so a layout wrongly shared later cannot have
    // found its way into the expected pictures.
    std::vector<QImage> expected;
    for (const Look& l : variants)
        expected.push_back(alone(l));
    const QImage expectedBase = alone(base);
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        SCOPED_TRACE(variants[i].what);
        ui::OffscreenView v(options);
        // The base comes first, so its layout is already there when the variant is laid out, and a
        // lookup that ignored the changed input would hand the variant the base's.
        v.setView(vstack(HAlign::Leading, 8, {textOf(base).id("base"), textOf(variants[i]).id("variant")}).padding(10));
        const QImage image = v.grab();
        EXPECT_TRUE(under(image, v.host().itemFor("variant")) == expected[i]);
        // Checked as well, since sharing could go wrong the other way and draw the base with the
        // variant's look.
        EXPECT_TRUE(under(image, v.host().itemFor("base")) == expectedBase);
        // Without a visible difference, a wrongly shared layout would pass the two checks above.
        EXPECT_TRUE(expected[i] != expectedBase) << "the input shows";
    }

    ui::OffscreenView v(options);
    // Draws a hundred different texts one after another and returns how many layouts are kept
    // after the last. The cast relies on a text's item being a TextItem.
    auto many = [&](int from) {
        for (int n = from; n < from + 100; ++n) {
            v.setView(text(QStringLiteral("Total %1").arg(n)).id("total"));
            v.grab();
        }
        return static_cast<ui::TextItem*>(v.host().itemFor("total"))->layouts().size();
    };
    // The first hundred may fill the store; the second hundred, from 100 to 199, are all new texts
    // and must leave its size where it was.
    const std::size_t kept = many(0);
    EXPECT_EQ(many(100), kept) << "nothing grows with redraws";
}

// A button redrawn in place keeps its drawn label only while everything the label is drawn from
// is as it was: a text deep in the label, its role, the environment, a custom style and what the
// style draws from.
TEST(ViewHostUpdate, AButtonsLabelIsDrawnAnewWhenAnythingItIsDrawnFromChanges)
{
    // Everything the picture of the button depends on. The first change leaves it alone and each
    // of the others moves one field.
    struct Look {
        QString count = "3";
        ButtonRole role = ButtonRole::None;
        ColorScheme scheme = ColorScheme::Light;
        Color tint = Color::hue(Hue::Blue);
        bool disabled = false;
        int style = 0; // 0: automatic; 1, 2: custom
        QString note = "note";
    };
    // A custom style comes late, since it replaces the automatic look; the changes of role, tint
    // and disabled state are seen with the automatic style.
    const std::vector<Change<Look>> changes = {
        {"nothing", [](Look&) {}, false},
        {"a text deep in the label", [](Look& l) { l.count = "4"; }},
        {"role", [](Look& l) { l.role = ButtonRole::Destructive; }},
        {"colour scheme", [](Look& l) { l.scheme = ColorScheme::Dark; }},
        {"tint", [](Look& l) { l.tint = Color::hue(Hue::Green); }},
        {"disabled", [](Look& l) { l.disabled = true; }},
        {"a custom style", [](Look& l) { l.style = 1; }},
        {"another custom style", [](Look& l) { l.style = 2; }},
        {"what the style draws from", [](Look& l) { l.note = "other"; }},
    };
    auto tree = [](const Look& l) {
        ButtonStyle style;
        if (l.style > 0) {
            const Color fill = std::array{Color::hue(Hue::Orange), Color::hue(Hue::Purple)}[std::size_t(l.style - 1)];
            const QString note = l.note;
            // The two custom styles run the same code and differ just in what the closure
            // captured, so they can be told apart by their captured values alone.
            style = ButtonStyle::custom([fill, note](const ButtonConfiguration& c, const Environment&) {
                return hstack({c.label, text(note)}).padding(4).background(rectangle().fill(fill));
            });
        }
        const View label = hstack(
            {symbol("star.fill").foreground(Color::tint()), vstack({text("Items"), text(l.count).lineLimit(1)})});
        return vstack({button(
                           label, [] {}, l.role)
                           .buttonStyle(style)
                           .tint(l.tint)
                           .disabled(l.disabled)})
            .padding(10)
            .colorScheme(l.scheme);
    };
    eachChangeRedrawsAsAFirstDraw(Look{}, changes, tree, {.width = 200, .background = QColor(Qt::white)});
}

// A redraw keeps the labels of buttons whose look is as it was, and draws anew every label that
// holds a timeline or a builder, its own or its style's: their time moves on and their state
// stays.
TEST(ViewHostUpdate, ARedrawKeepsAButtonsLabelUnlessItHoldsATimelineOrABuilder)
{
    QDateTime now = QDateTime::fromString("2026-01-02T10:20:30", Qt::ISODate);
    auto clock = [](const QString& id) {
        return timeline(Cadence::Minute, [id](const QDateTime& t) { return text(t.toString("HH:mm")).id(id); });
    };
    // Handed to the state as its initial value and raised on each build. State that was kept
    // ignores the new initial value and goes on showing 0.
    int made = 0;
    const ButtonStyle timed = ButtonStyle::custom([clock](const ButtonConfiguration& c, const Environment&) {
        return hstack({c.label, clock("style's clock")});
    });
    // The style's closure refers to `made`, which is declared before the view and so outlives it.
    const ButtonStyle stateful = ButtonStyle::custom([&made](const ButtonConfiguration& c, const Environment&) {
        return build([&made, label = c.label](BuildScope& s) {
            const auto first = s.state<int>("first", made++);
            return hstack({label, text(QString::number(first.get())).id("first")});
        });
    });
    // Builds all four buttons afresh each time but with the same styles, so nothing the plain
    // button draws from changes between trees.
    auto tree = [&] {
        return vstack({
            button(text("Go").id("plain"), [] {}),
            button(clock("clock"), [] {}),
            button("Timed", [] {}).buttonStyle(timed),
            button("Kept", [] {}).buttonStyle(stateful),
        });
    };
    ui::OffscreenView v({.width = 300, .clock = [&now] { return now; }});
    v.setView(tree());
    QQuickItem* plain = v.host().itemFor("plain");
    for (int minutes = 1; minutes <= 2; ++minutes) {
        SCOPED_TRACE(minutes);
        // The host counts labels over its whole life, so the number before the redraw is taken off
        // afterwards.
        const int drawn = v.host().labelsDrawn();
        now = now.addSecs(60);
        v.setView(tree());
        // Three of the four labels hold a timeline or a builder, directly or through the style.
        // Four would mean that the plain one was redrawn for nothing, and two that one was left
        // standing still.
        EXPECT_EQ(v.host().labelsDrawn() - drawn, 3) << "all but the plain label are drawn anew";
        EXPECT_EQ(v.host().itemFor("plain"), plain);
        const QString time = now.toString("HH:mm");
        EXPECT_EQ(v.host().itemFor("clock")->property("text").toString(), time);
        EXPECT_EQ(v.host().itemFor("style's clock")->property("text").toString(), time);
        EXPECT_EQ(v.host().itemFor("first")->property("text").toString(), "0");
    }
}

// A text redrawn in place takes every input it is drawn from: its runs and their look, and the
// environment's font, weight, colours, tint, spacing, line limit, alignment and scale.
TEST(ViewHostUpdate, ATextRedrawnInPlaceTakesEachOfItsInputs)
{
    struct Inputs {
        bool bold = false;
        Color foreground = Color::black();
        double size = 13;
        int weight = Weight::regular;
        Color tint = Color::hue(Hue::Blue);
        double tracking = 0;
        std::optional<int> lines;
        TextAlignment alignment = TextAlignment::Leading;
        double scale = 1;
        ColorScheme scheme = ColorScheme::Light;
    };
    // One of the three runs can turn bold by itself and one is a link, so there are looks set on a
    // run beside those that come from the modifiers.
    auto tree = [](const Inputs& in) {
        TextRun strong = run("items ");
        if (in.bold)
            strong.weight = Weight::bold;
        TextRun link = run("open");
        link.link = "https://example.org";
        return vstack({richText({run("Seven "), strong, link})
                           .id("text")
                           .foreground(in.foreground)
                           .fontWeight(in.weight)
                           .font(Font::system(in.size))
                           .tint(in.tint)
                           .tracking(in.tracking)
                           .lineLimit(in.lines)
                           .multilineTextAlignment(in.alignment)
                           .minimumScaleFactor(in.scale)
                           .frame(Frame{.width = 70})
                           .colorScheme(in.scheme)})
            .padding(10);
    };
    // Each entry changes one input and expects the picture to change, so an input left out when
    // deciding whether to draw again is named by its trace.
    const std::vector<Change<Inputs>> changes = {
        {"a run's weight", [](Inputs& in) { in.bold = true; }},
        {"foreground", [](Inputs& in) { in.foreground = Color::hue(Hue::Red); }},
        {"font", [](Inputs& in) { in.size = 17; }},
        {"weight", [](Inputs& in) { in.weight = Weight::heavy; }},
        {"tint of the link", [](Inputs& in) { in.tint = Color::hue(Hue::Green); }},
        {"tracking", [](Inputs& in) { in.tracking = 2; }},
        {"alignment", [](Inputs& in) { in.alignment = TextAlignment::Trailing; }},
        {"line limit", [](Inputs& in) { in.lines = 1; }},
        {"scale", [](Inputs& in) { in.scale = 0.4; }},
        {"colour scheme", [](Inputs& in) { in.scheme = ColorScheme::Dark; }},
    };
    // Set at the first check and compared at the ten that follow, one for each change.
    QQuickItem* item = nullptr;
    eachChangeRedrawsAsAFirstDraw(Inputs{}, changes, tree, {.width = 200, .background = QColor(Qt::white)},
                                  [&item](ui::OffscreenView& v) {
                                      QQuickItem* now = v.host().itemFor("text");
                                      if (!item)
                                          item = now;
                                      EXPECT_EQ(now, item) << "redrawn in place";
                                  });
}

// The binding is told of focus later, from the event loop. A view can go in the meantime, and its
// binding must then be left alone.
TEST(ViewHostInput, FocusBindingIsNotSetOnceItsViewIsGone)
{
    QStringList sets;
    // A binding made by hand: the getter constantly says false and the setter notes each call, so
    // the list shows exactly what the host wrote.
    const Binding<bool> focus{[] { return false; }, [&](bool on) { sets << (on ? "on" : "off"); }};
    ui::OffscreenView v({.width = 300});
    const View other = text("other").textSelection(true).id("other");
    v.setView(vstack({button("Go", [] {}).focused(focus).id("go"), other}));
    v.host().itemFor("go")->forceActiveFocus();
    // Lets the report of the first focus arrive, so the list starts from a known state before the
    // view goes.
    QCoreApplication::processEvents();
    EXPECT_EQ(sets, QStringList({"on"}));
    // Focus moves and the view goes before the binding hears of it.
    v.host().itemFor("other")->forceActiveFocus();
    // No events are processed between the move of the focus and this tree, so the "off" is still
    // on its way when the button is removed.
    v.setView(vstack({other}));
    QCoreApplication::processEvents();
    // Still the one entry: the pending "off" was dropped with its view.
    EXPECT_EQ(sets, QStringList({"on"}));
}

// The style's text grows from "idle" to "hovered now" under the pointer. Inside a popover too, the
// redrawn label needs a new layout and not just a new text.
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
    // Makes sure that the longer text is in place before its width is judged.
    ASSERT_EQ(state->property("text").toString(), "hovered now");
    // The width is that of the new text, rounded up to a whole unit. An item still as wide as
    // "idle" would cut it.
    EXPECT_DOUBLE_EQ(state->width(), std::ceil(state->implicitWidth()));
}
} // namespace merrowby
