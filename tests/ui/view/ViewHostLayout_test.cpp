// The view host's layout: stacks share their room as their children ask, children that draw
// nothing take none, grids span columns and line up baselines.

#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

using namespace view;

// Four rows in a 300 wide window, each settling its widths by another rule: leftover room, a fixed
// thickness, priority, and a frame that stretches.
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
    // An item's own x counts from its parent, and these items sit at different depths, so
    // positions are mapped to the root item before they are compared with the window's 300.
    auto x = [&](const char* id) { return v.host().itemFor(id)->mapToItem(v.host().rootItem(), QPointF()).x(); };
    QQuickItem* right = v.host().itemFor("right");
    EXPECT_DOUBLE_EQ(x("right") + right->width(), 300);
    EXPECT_DOUBLE_EQ(x("left"), 0);
    EXPECT_GT(v.host().itemFor("gap")->width(), 200);
    QQuickItem* rule = v.host().itemFor("rule");
    // An upright divider is 1 wide and takes its height from the row. One that lay flat would be 1
    // high and fail the height check.
    EXPECT_EQ(rule->width(), 1);
    EXPECT_GT(rule->height(), 10);
    QQuickItem* keeps = v.host().itemFor("keeps");
    // The text of higher priority gets its natural width, rounded up to a whole pixel.
    EXPECT_DOUBLE_EQ(keeps->width(), std::ceil(keeps->implicitWidth()));
    // The other text gets at most what is left. If "keeps" were 120 wide, the bound would be 300 -
    // 120 + 0.5 = 180.5.
    EXPECT_LT(v.host().itemFor("yields")->width(), 300 - keeps->width() + 0.5);
    QQuickItem* centred = v.host().itemFor("centred");
    // The middle is compared, not the left edge, so this holds for an item as wide as the frame as
    // well as for one as wide as the text: both have their middle at 150.
    EXPECT_NEAR(x("centred") + centred->width() / 2, 150, 1);
}

TEST(ViewHostLayout, ChildrenThatDrawNothingTakeNoRoomAndNoSpacing)
{
    auto bar = [](const char* id) {
        return rectangle().fill(Color::black()).frame(Frame{.width = 40, .height = 10}).id(id);
    };
    // With its frame and padding this would measure 42 by 42 and has a background too, yet it must
    // count as drawing nothing, because what it wraps is empty.
    const View hidden = empty().frame(Frame{.width = 30, .height = 30}).padding(6).background(Color::black());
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
    // The 10 of "a" and one spacing of 10. The hidden view and the empty one between them must not
    // add a spacing of their own.
    EXPECT_DOUBLE_EQ(rect("b").top(), 20);
    // 40 for "c" and one spacing of 10. Had the hidden view counted, "d" would start at 40 + 10 +
    // 42 + 10 = 102.
    EXPECT_DOUBLE_EQ(rect("d").left(), 50);
    EXPECT_DOUBLE_EQ(rect("f").left(), 45) << "a cell that draws nothing takes no column";
    // The height of "e" and one row space, 10 + 5, although a hidden row stands between the two.
    EXPECT_DOUBLE_EQ(rect("g").top() - rect("e").top(), 15) << "nor does a row of such cells take a row";
    EXPECT_DOUBLE_EQ(v.host().contentSize().height(), rect("g").bottom());

    // Showing the middle part moves what follows; the items of the others stay.
    QQuickItem* b = v.host().itemFor("b");
    // Text and hidden view fill the same place in the list, so "b" keeps its position among the
    // children, and its item must be the same object as before.
    v.setView(tree(true));
    EXPECT_EQ(v.host().itemFor("b"), b);
    // "a" to 10, a spacing to 20, the text's height, then a second spacing of 10.
    EXPECT_DOUBLE_EQ(rect("b").top(), 30 + v.host().itemFor("middle")->height());
}

TEST(ViewHostLayout, GridColumnsSpansAndBaselines)
{
    // The endless maximum width lets a cell fill its column, so the width of a cell tells the
    // width of the column.
    auto cell = [](const char* id) {
        return rectangle().fill(Color::black()).frame(Frame{.height = 10, .maxWidth = infinity}).id(id);
    };
    // 310 less two spaces of 5 leaves 300, which is 100 for each of the three columns. They start
    // at 0, 105 and 210.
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
    EXPECT_DOUBLE_EQ(rect("b").left(), 105);
    EXPECT_DOUBLE_EQ(rect("c").left(), 210);
    EXPECT_DOUBLE_EQ(rect("wide").width(), 205) << "two columns and the space between them";
    EXPECT_DOUBLE_EQ(rect("d").left(), 210);
    // The second row starts below a 10 high row and a space of 5.
    EXPECT_DOUBLE_EQ(rect("d").top(), 15);
    // First baselines line up: the small text sits lower than the big one's top.
    const double bigBaseline =
        rect("big").top() + QFontMetricsF(v.host().itemFor("big")->property("font").value<QFont>()).ascent();
    // Each baseline is the item's top plus the ascent of the font the item really uses, read back
    // from its property.
    const double smallBaseline =
        rect("small").top() + QFontMetricsF(v.host().itemFor("small")->property("font").value<QFont>()).ascent();
    EXPECT_NEAR(bigBaseline, smallBaseline, 0.5);
}

} // namespace merrowby
