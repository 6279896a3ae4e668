// A new tree updates the view host's items in place: they keep their state, focus and scroll,
// go with their views, and a redraw in place draws what a first draw of the same tree draws.

#include "tests/ui/view/TestHost.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

using namespace view;
using TestHost::click;

namespace {

// Redraws `v` with `tree` in place: whether the frame is what a first draw of the tree draws.
// The frame, as ARGB32, goes to `frame` when one is given.
bool redrawsAsAFirstDraw(ui::OffscreenView& v, const View& tree, const ui::RenderOptions& options,
                         QImage* frame = nullptr)
{
    // `v` has drawn earlier trees, so this call updates what they left behind, while renderImage
    // below gets just the tree and the options. Comparing the two finds anything stale that an
    // update failed to replace.
    v.setView(tree);
    // QImage's == is false for images of different formats, so both sides are brought to ARGB32
    // first; otherwise equal pixels could still compare unequal.
    const QImage inPlace = v.grab().convertToFormat(QImage::Format_ARGB32);
    if (frame)
        *frame = inPlace;
    // The comparison covers the size as well as the pixels, so a redraw that leaves the wrong
    // height fails too. `options` must be those `v` was made with, or the two frames differ for
    // reasons that have nothing to do with the update.
    return inPlace == ui::renderImage(tree, options).convertToFormat(QImage::Format_ARGB32);
}

// One change of a tree's inputs, and whether it shows.
template <class Inputs>
struct Change {
    // Goes to SCOPED_TRACE, so a failure names the change that caused it.
    const char* what;
    // Edits the inputs in place. The edits add up: the third change is drawn with the first two
    // still in force.
    std::function<void(Inputs&)> change;
    // False skips the comparison with the frame before; it does not demand that the two frames are
    // equal.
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
    // One view lives through all the changes. A new one for each change would make every frame a
    // first draw and leave nothing to compare.
    ui::OffscreenView v(options);
    v.setView(tree(in));
    // Kept in the same format as the frames redrawsAsAFirstDraw hands back, so that the != below
    // compares pixels and not formats.
    QImage last = v.grab().convertToFormat(QImage::Format_ARGB32);
    if (check)
        check(v);
    for (const Change<Inputs>& c : changes) {
        SCOPED_TRACE(c.what);
        // `in` is this function's own copy, so the caller's inputs stay as they were while the
        // changes pile up here.
        c.change(in);
        QImage inPlace;
        EXPECT_TRUE(redrawsAsAFirstDraw(v, tree(in), options, &inPlace));
        if (c.shows) {
            EXPECT_TRUE(inPlace != last) << "the change shows";
        }
        if (check)
            check(v);
        // Moves on even after a change that does not show, so each change is measured against the
        // frame directly before it and not against the first one.
        last = inPlace;
    }
}

// A counter held as view-owned state, its value shown in a text and raised by a button.
View counter(const QString& title)
{
    // The title is captured by copy, so the builder does not depend on the caller's string staying
    // alive. The count is looked up by its name "count" and starts at 0; the button's closure
    // holds the same handle, so a press raises the value the text is built from.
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

// Item pointers are taken once, before any press, and compared after a new tree. Equal pointers
// together with an unchanged count of created items show that the tree was matched against the old
// items and not rebuilt.
TEST(ViewHostUpdate, NewTreeKeepsItemsAndState)
{
    ui::OffscreenView v({.width = 300});
    v.setView(counter("First"));
    QQuickItem* title = v.host().itemFor("title");
    QQuickItem* count = v.host().itemFor("count");
    // Taken after the first draw, so it covers the items the first tree needed; two presses and a
    // second tree must add none.
    const int made = v.host().itemsCreated();

    click(v.window(), v.host().itemFor("add"));
    click(v.window(), v.host().itemFor("add"));
    // The presses change state; flush brings the pending redraw about before the text is read. Two
    // presses take the count from 0 to 2.
    v.host().flush();
    EXPECT_EQ(count->property("text").toString(), "2");

    v.setView(counter("Second"));
    EXPECT_EQ(v.host().itemFor("title"), title);
    EXPECT_EQ(v.host().itemFor("count"), count);
    EXPECT_EQ(title->property("text").toString(), "Second");
    EXPECT_EQ(count->property("text").toString(), "2") << "view-owned state survives a new tree";
    EXPECT_EQ(v.host().itemsCreated(), made) << "an update in place makes no items";

    // A different view at the same place starts afresh.
    v.setView(vstack({text("other")}));
    // The tree in between has no builder, so the count it held is dropped: the same counter now
    // starts at 0 again and not at 2.
    v.setView(counter("Third"));
    EXPECT_EQ(v.host().itemFor("count")->property("text").toString(), "0");
}

TEST(ViewHostUpdate, FocusSelectionAndScrollSurvive)
{
    // Only the note differs between two trees, so whatever happens to the selectable text or the
    // scroll area comes from the update itself. Thirty lines have 29 gaps of 4, which is 116
    // before any text height and so already more than the frame of 100.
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
    edit->forceActiveFocus();
    // Called by name, since the item is known here as a plain QQuickItem. Positions 0 to 6 cover
    // "Select" in "Select me".
    QMetaObject::invokeMethod(edit, "select", Q_ARG(int, 0), Q_ARG(int, 6));
    QQuickItem* flick = v.host().itemFor("scroll");
    ASSERT_TRUE(flick);
    // Without content taller than the frame there would be nothing to scroll, and the offset set
    // below would prove nothing.
    ASSERT_GT(flick->property("contentHeight").toDouble(), 100);
    flick->setProperty("contentY", 50.0);

    v.setView(tree("two"));
    // The pointer is compared first: focus and selection below are read through `edit`, so they
    // count only if it is still the item shown.
    EXPECT_EQ(v.host().itemFor("selectable"), edit);
    EXPECT_TRUE(edit->hasActiveFocus());
    EXPECT_EQ(edit->property("selectedText").toString(), "Select");
    EXPECT_EQ(flick->property("contentY").toDouble(), 50.0);
    EXPECT_EQ(v.host().itemFor("note")->property("text").toString(), "two");
}

TEST(ViewHostUpdate, ASidewaysAreaAnchoredAtItsEndShowsItsTrailingEnd)
{
    // Every cell is 20 wide with 2 between cells, so n columns are n * 22 - 2 wide: the last cell
    // has no gap after it.
    auto tree = [](int columns) {
        std::vector<View> cells;
        for (int i = 0; i < columns; ++i)
            cells.push_back(rectangle().fill(Color::primary()).frame(Frame{.width = 20, .height = 20}));
        // The scroll node is filled in field by field and wrapped in a Node by hand, which sets
        // the direction, the indicators and the anchor directly.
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
    v.grab();
    QQuickItem* flick = v.host().itemFor("area");
    ASSERT_TRUE(flick);
    // Read from the item and not taken to be 200, so the expected offsets hold for whatever width
    // the area was given.
    const double shown = flick->width();
    ASSERT_GT(shown, 0);
    // Thirty cells are 30 * 22 - 2 = 658 wide. The offset that shows the trailing end is that
    // width less the visible part: with 200 visible it is 458.
    EXPECT_DOUBLE_EQ(flick->property("contentX").toDouble(), 30 * 22 - 2 - shown);
    EXPECT_DOUBLE_EQ(flick->property("contentY").toDouble(), 0);
    // Grown by ten columns, it goes back to its end.
    v.setView(tree(40));
    v.grab();
    // Forty cells are 878 wide, so with 200 visible the offset goes from 458 to 678. An offset
    // merely kept from the last tree would leave the new cells out of sight.
    EXPECT_DOUBLE_EQ(flick->property("contentX").toDouble(), 40 * 22 - 2 - shown);
}

TEST(ViewHostUpdate, AppearAndDisappearRunOnceEach)
{
    // Declared before the view, so it outlives it: the handlers in the tree hold a reference to
    // this list and may still run while the view is torn down.
    QStringList events;
    auto tree = [&](bool withB, const QString& label) {
        std::vector<View> items{text(label).onAppear([&] { events << "a+"; }).onDisappear([&] { events << "a-"; })};
        if (withB)
            items.push_back(text("b").onAppear([&] { events << "b+"; }).onDisappear([&] { events << "b-"; }).id("b"));
        return vstack(std::move(items));
    };
    ui::OffscreenView v({.width = 200});
    v.setView(tree(true, "one"));
    // The label and the closures are new but the views are the same ones, so neither handler runs
    // again and the list still holds one "a+" and one "b+".
    v.setView(tree(true, "two"));
    EXPECT_EQ(events, QStringList({"a+", "b+"}));
    v.setView(tree(false, "three"));
    // The view that left reports it once; the one that stayed adds nothing, although its text
    // changed again.
    EXPECT_EQ(events, QStringList({"a+", "b+", "b-"}));
}

// The host hangs on a bare window here and not in an OffscreenView, so the items under the window
// can be counted before, during and after the host's life.
TEST(ViewHostUpdate, ItemsGoWithTheirViewsAndWithTheHost)
{
    QQuickWindow window;
    QQuickItem* root = window.contentItem();
    auto items = [root] { return root->findChildren<QQuickItem*>().size(); };
    // The starting count is measured, not assumed to be zero, and the end is compared with it.
    const auto before = items();
    {
        ui::ViewHost host(root);
        host.setWidth(200);
        host.setView(vstack({text("a"), text("b").padding(4), button("c", [] {}).help("tip")}));
        const auto full = items();
        host.setView(vstack({text("a")}));
        // Objects given to deleteLater stay until their DeferredDelete event is delivered. No
        // event loop runs here, so the events are sent by hand before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_LT(items(), full) << "the items of removed views are deleted";
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(items(), before) << "a host leaves no items behind";
    // findChildren follows QObject ownership and childItems the visual tree. An item can be in one
    // and not in the other, so both are checked.
    EXPECT_EQ(root->childItems().size(), 0);
}

TEST(ViewHostUpdate, AStrokeChangeRedrawsTheShapesEdge)
{
    // Zero leaves the stroke modifier out altogether, so the steps 0, 4, 0 add a stroke to a shape
    // already drawn and take it away again.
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
    // A stroke of 4 centred on the edge reaches 2 past it on each side: 40 + 4 by 20 + 4. The
    // frame in the tree stays 40 by 20, so the item has to grow beyond it.
    EXPECT_EQ(box->size(), QSizeF(44, 24)) << "a centred stroke reaches half its width past the edge";
    v.setView(tree(0));
    EXPECT_EQ(box->size(), QSizeF(40, 20));
}

// Whatever a redraw in place keeps from the last draw (laid-out text, a shape's colours), it
// draws what a first draw of the same tree draws, pixel for pixel.
TEST(ViewHostUpdate, ARedrawInPlaceDrawsWhatAFirstDrawDraws)
{
    const QString longText = "A line long enough to wrap when its frame gets narrow";
    struct Step {
        const char* what;
        QString text;
        double width;
        // No value means no line limit, which lets the long text wrap; 1 forces it to be cut.
        std::optional<int> lines;
        TextAlignment alignment;
        Color fill;
        double stroke;
    };
    // The order matters. Each step starts from what the one before left, so widening after a cut
    // and removing a stroke are tried as well as their opposites. Steps 3 and 4 are used again by
    // index below, so new steps belong after them.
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
    // The widest frame is 400 and the padding 10 on each side, which makes 420: the view itself
    // never squeezes the text.
    const ui::RenderOptions options{.width = 420, .background = QColor(Qt::white)};
    ui::OffscreenView v(options);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        v.setView(tree(s));
        const QImage inPlace = v.grab().convertToFormat(QImage::Format_ARGB32);
        const QImage fresh = ui::renderImage(tree(s), options).convertToFormat(QImage::Format_ARGB32);
        // Checked apart from the pixels, so that a wrong layout height can be told from wrong
        // drawing.
        EXPECT_EQ(inPlace.size(), fresh.size());
        EXPECT_TRUE(inPlace == fresh);
    }
    // The loop ended on the short text at a width of 300, so the item holds one line before the
    // wrapping and cutting steps are repeated on it.
    QQuickItem* item = v.host().itemFor("text");
    EXPECT_EQ(item->property("lineCount").toInt(), 1);
    v.setView(tree(steps[3]));
    EXPECT_GT(item->property("lineCount").toInt(), 1) << "the text wraps at its new width";
    EXPECT_FALSE(item->property("truncated").toBool());
    v.setView(tree(steps[4]));
    EXPECT_TRUE(item->property("truncated").toBool());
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
    // A deep copy with pixels of its own. Comparing `held` with a plain QImage copy would compare
    // shared data with itself.
    const QImage heldPixels = held.copy();
    v.setView(tree(10));
    // The upper half of the key numbers the image data and the lower half changes with painting,
    // so the shift leaves what identifies the buffer. The grabbed image is a temporary that is
    // gone after this line, which lets the next redraw use the buffer again.
    const qint64 buffer = v.grab().cacheKey() >> 32; // the image data, whatever was painted on it
    EXPECT_TRUE(held == heldPixels) << "the next redraw left the held frame alone";
    v.setView(tree(11));
    const QImage next = v.grab();
    EXPECT_EQ(next.cacheKey() >> 32, buffer) << "the frame let go was drawn into again";
    EXPECT_TRUE(next == ui::renderImage(tree(11), options));
}

// A redraw that moves items all over the card is painted whole, one that changes a text or two
// only where they are: either way the frame is what a first draw of the tree draws.
TEST(ViewHostUpdate, ARedrawOfManyOrFewItemsDrawsWhatAFirstDrawDraws)
{
    // `count` feeds two texts in each of the eight rows, while `note` feeds one text at the
    // bottom, so a step can touch many items or a single one.
    struct Step {
        const char* what;
        int count;
        QString note;
        ColorScheme scheme;
        bool whole; // painted whole
    };
    // From 1 to 14 the numbers gain digits (11 becomes 154), so the items after them move in all
    // rows. From 1 to 7 the digit counts stay (11 becomes 77), and that redraw is expected to be
    // partial.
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
        // The host's count runs on from step to step, so the step's share is the difference: 1 for
        // a frame painted whole, 0 for a partial one or none.
        const int whole = v.host().wholeFrames();
        EXPECT_TRUE(redrawsAsAFirstDraw(v, tree(s), options));
        EXPECT_EQ(v.host().wholeFrames() - whole, s.whole ? 1 : 0);
    }
}

// A button redrawn in place keeps its drawn label only while everything the label is drawn from
// is as it was: a text deep in the label, its role, the environment, a custom style and what the
// style draws from.
TEST(ViewHostUpdate, AButtonsLabelIsDrawnAnewWhenAnythingItIsDrawnFromChanges)
{
    struct Look {
        QString count = "3";
        ButtonRole role = ButtonRole::None;
        ColorScheme scheme = ColorScheme::Light;
        Color tint = Color::hue(Hue::Blue);
        bool disabled = false;
        int style = 0; // 0: automatic; 1, 2: custom
        QString note = "note";
    };
    // The changes add up, so their order matters: `note` is drawn by a custom style alone and
    // therefore changes last, when style 2 is in force.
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
            // Styles 1 and 2 pick entries 0 and 1, orange and purple; style 0 never gets here.
            const Color fill = std::array{Color::hue(Hue::Orange), Color::hue(Hue::Purple)}[std::size_t(l.style - 1)];
            const QString note = l.note;
            // A fresh closure is made for each tree, and fill and note live inside it. A label
            // kept because the style is still a custom one would go on showing the old note.
            style = ButtonStyle::custom([fill, note](const ButtonConfiguration& c, const Environment&) {
                return hstack({c.label, text(note)}).padding(4).background(rectangle().fill(fill));
            });
        }
        // The count sits two stacks down, so comparing the top of the label alone would miss its
        // change. The symbol takes the tint, which makes a change of tint visible.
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
    // Counts the runs of the builder below, since made++ is evaluated each time it runs. A label
    // that lost its state would therefore show a later number than 0.
    int made = 0;
    const ButtonStyle timed = ButtonStyle::custom([clock](const ButtonConfiguration& c, const Environment&) {
        return hstack({c.label, clock("style's clock")});
    });
    const ButtonStyle stateful = ButtonStyle::custom([&made](const ButtonConfiguration& c, const Environment&) {
        // The label is copied into the builder, so the builder does not rely on the configuration
        // `c` outliving the style's call.
        return build([&made, label = c.label](BuildScope& s) {
            const auto first = s.state<int>("first", made++);
            return hstack({label, text(QString::number(first.get())).id("first")});
        });
    });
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
        const int drawn = v.host().labelsDrawn();
        // The clock is moved by hand, from 10:20:30 to 10:21:30 and then 10:22:30, so each redraw
        // has a new minute to show without any waiting.
        now = now.addSecs(60);
        v.setView(tree());
        // The three are the label that is a timeline, the one whose style adds a timeline and the
        // one whose style holds a builder.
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
    // The defaults are the first frame; each change below moves one field away from them and
    // leaves the earlier changes in force.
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
    auto tree = [](const Inputs& in) {
        TextRun strong = run("items ");
        if (in.bold)
            strong.weight = Weight::bold;
        // A link run without a colour of its own, there so that a change of the tint has something
        // to show on.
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
    // The environment's weight turns heavy while one run is already bold, and the scale drops to
    // 0.4 while the limit of one line holds.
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
    // Filled by the first call of the check, which comes after the first draw; each later call
    // compares with that item.
    QQuickItem* item = nullptr;
    eachChangeRedrawsAsAFirstDraw(Inputs{}, changes, tree, {.width = 200, .background = QColor(Qt::white)},
                                  [&item](ui::OffscreenView& v) {
                                      QQuickItem* now = v.host().itemFor("text");
                                      if (!item)
                                          item = now;
                                      EXPECT_EQ(now, item) << "redrawn in place";
                                  });
}

} // namespace merrowby
