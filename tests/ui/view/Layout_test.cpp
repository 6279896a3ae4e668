// Layout as pure geometry, with no items and no window: trees are resolved, laid out with texts
// of known metrics, and the frames of their views compared.

#include "core/view/Resolve.h"
#include "ui/view/Layout_p.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace merrowby {

using namespace view;
using ui::LayoutNode;
using ui::Proposal;

namespace {

// A view of a resolved tree, as the renderer's nodes are but without items.
struct Box final : LayoutNode {
    QString id;          // the id given with .id(...), on the modifier that holds it
    double fontSize = 0; // a text's
    int chars = 0;       // a text's length
    // Non-owning: a box belongs to its parent's kids or extras. The pointer stays valid because
    // boxes live on the heap and keep their address when a vector of unique_ptr grows.
    Box* up = nullptr;
    std::vector<std::unique_ptr<Box>> kids, extras;

    // These overrides are how the layout walks the tree. They hand out references into boxes that
    // stay owned here, and enclosing() is null at the root.
    std::size_t childCount() const override { return kids.size(); }
    LayoutNode& child(std::size_t i) const override { return *kids[i]; }
    std::size_t attachmentCount() const override { return extras.size(); }
    LayoutNode& attachment(std::size_t i) const override { return *extras[i]; }
    LayoutNode* enclosing() const override { return up; }
};

// Texts of known metrics: each character half the font size wide, lines 1.2 sizes tall, the
// baseline 0.8 sizes down; a text offered less than its width wraps onto more lines.
struct TextMetrics final : ui::LayoutItems {
    // Counts calls of placed() since the last reset, so that a test can tell a layout that set
    // frames from one that found nothing to do.
    int placements = 0;
    // The content size last reported for a scroll view; with several scroll views in a tree the
    // last report wins.
    QSizeF scrollContent;

    // The casts here and in textAscent hold because boxes() builds every node of the tree as a
    // Box.
    QSizeF measureText(LayoutNode& n, Proposal p) override
    {
        const Box& b = static_cast<Box&>(n);
        const double width = b.chars * b.fontSize / 2, line = b.fontSize * 1.2;
        // No width, an infinite one or one that is wide enough all give the ideal size on one
        // line. Testing for no width first keeps the later dereferences valid.
        if (!p.width || !std::isfinite(*p.width) || *p.width >= width)
            return {width, line};
        // Answered apart, because the division below needs a width above zero.
        if (*p.width <= 0)
            return {0, line};
        // A wrapped text takes the whole width it is offered, not that of its longest line. Twelve
        // characters at size 10 are 60 wide; offered 20 they need ceil(60 / 20) = 3 lines and come
        // out 20 x 36.
        return {*p.width, line * std::ceil(width / *p.width)};
    }
    double textAscent(LayoutNode& n) override { return static_cast<Box&>(n).fontSize * 0.8; }
    void placed(LayoutNode&, const QRectF&) override { ++placements; }
    void scrollContentSized(LayoutNode&, const QSizeF& size) override { scrollContent = size; }
};

// Copies a resolved tree, recursively, into boxes the layout can measure and place. `up` is the
// box that will own the result, or null for the root.
std::unique_ptr<Box> boxes(const Element& e, Box* up)
{
    auto b = std::make_unique<Box>();
    b->view = e.view;
    b->gridRowSizes = e.gridRowSizes;
    b->up = up;
    // An id is a modifier around a view, so it lands on the box of that modifier and not on the
    // box of the view it names; frameOf() steps down from there.
    if (const auto* i = e.modifier() ? std::get_if<mod::Identity>(e.modifier()) : nullptr)
        b->id = i->id;
    if (const Text* t = e.as<Text>()) {
        // A font set on the text itself wins over the one inherited from the environment. That is
        // how "Big" gets size 20 among texts of size 10.
        b->fontSize = t->font ? t->font->size : e.env->font.size;
        // Only the length matters to these metrics, so any two texts with the same number of
        // characters measure alike.
        b->chars = int(t->plain().size());
    }
    // The size in pixels comes from decoding the image data, so an image of png(8, 4) has an
    // intrinsic size of 8 x 4.
    if (const Image* img = e.as<Image>())
        b->intrinsic = QSizeF(QImage::fromData(img->data).size());
    // The child is given this box's address before the box is returned. Returning the unique_ptr
    // moves only the pointer, so the child's `up` still holds.
    for (const Element& c : e.children)
        b->kids.push_back(boxes(c, b.get()));
    // Attachments are kept apart from the children, as the layout asks for the two through
    // separate methods. find() has to search both.
    for (const Element& a : e.attachments)
        b->extras.push_back(boxes(a, b.get()));
    return b;
}

// A tree laid out at a width as the host lays out its content: as tall as it wants.
struct Laid {
    TextMetrics metrics;
    // Built from metrics, so it must be declared after it: members are initialised in the order of
    // their declaration.
    ui::Layout layout{metrics};
    std::unique_ptr<Box> root;

    // Resolves the view with a 10-point system font as the inherited one, which the expected
    // numbers below rest on, and lays it out once. A test that wants to see a later layout calls
    // run() again on the same boxes.
    Laid(const View& v, double width)
    {
        Environment env;
        env.font = Font::system(10);
        root = boxes(Resolver(nullptr, QDateTime()).resolve(v, env), nullptr);
        run(width);
    }
    void run(double width)
    {
        // The order counts: the tree is settled before it is measured, and the measured size is
        // the rectangle it is then placed in. Leaving the height open lets the content choose it,
        // while the width is only an offer that the result may fall short of.
        layout.settle(*root);
        const QSizeF s = layout.measure(*root, {width, std::nullopt});
        layout.place(*root, QRectF(QPointF(), s));
    }
    // Searches depth first, children before attachments, and returns the first match, so ids
    // should be unique within a tree. The result is the box of the id modifier, or null if there
    // is none.
    Box* find(Box& b, const QString& id)
    {
        if (b.id == id)
            return &b;
        for (auto& c : b.kids)
            if (Box* f = find(*c, id))
                return f;
        for (auto& c : b.extras)
            if (Box* f = find(*c, id))
                return f;
        return nullptr;
    }
    // The frame of the view given `id`, past its modifiers, from the top of the tree.
    QRectF frameOf(const QString& id)
    {
        // An unknown id gives an empty rectangle at the origin, so a misspelt id shows up as a
        // failed comparison and not as a crash.
        Box* b = find(*root, id);
        if (!b)
            return {};
        // For text("mid").id("mid").frame(...) this steps from the id to the text, so the frame is
        // the text's own and not that of the wider frame around it. Modifiers inside the id are
        // passed over as well.
        while (b->kind() == Kind::Modified && !b->kids.empty())
            b = b->kids.front().get();
        QRectF r = b->frame;
        // A frame is relative to the parent's, so the origins of all the boxes above are added.
        // The padded text below lies at (4, 2) in its padding, which starts 36 down its column,
        // and so is found at (4, 38).
        for (const Box* a = b->up; a; a = a->up)
            r.translate(a->frame.topLeft());
        return r;
    }
};

// Frames are compared as text, which makes failures readable and also forgiving: numbers are
// written with six significant digits, so tiny rounding errors from divisions do not fail a test.
std::string describe(const QRectF& r)
{
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Makes real encoded data because boxes() decodes it to learn the size. The colour has no effect
// on the layout.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Texts are 10 points here: 5 wide a character, 12 a line, the baseline 8 down.
TEST(Layout, PlacesViewsAsTheirContainersShareTheRoom)
{
    struct Case {
        const char* label;
        View view;
        double width;
        // Expected frames by id, measured from the top of the tree as frameOf() gives them. Views
        // that are not listed are not checked.
        std::vector<std::pair<QString, QRectF>> frames;
    };
    // Five lines stack to 60 points, twice the 30 of the scroll view that shows them. Five letters
    // are 25 wide, but overlapping them by 9.6 at four gaps takes away 38.4, which would leave a
    // row of -13.4; the row is expected to be 0 wide instead.
    std::vector<View> lines, letters;
    for (int i = 0; i < 5; ++i) {
        lines.push_back(text("line"));
        letters.push_back(text("a"));
    }
    // Worked numbers for some of these. Priority: "sixteen chars ok" takes its 80 of 100, so
    // "twelve chars", 60 wide, wraps into 20 on three lines. Flexible grid column: 200 less 20, 5
    // and two gaps of 5 leaves 165. Uncovered columns: (230 - 2 x 10) / 3 = 70 each, so a pair
    // spans 70 + 10 + 70 = 150. Widest first: 80 less two gaps of 10 and the short 10 and 5 leaves
    // 45 for the name. Flow: 120 + 8 + 70 = 198 fits in 200, another 8 + 50 does not.
    const std::vector<Case> cases{
        {"room to spare: texts keep their width and the spacer takes the rest",
         hstack(VAlign::Center, 0, {text("left").id("left"), spacer().id("gap"), text("right").id("right")}),
         200,
         {{"left", {0, 0, 20, 12}}, {"gap", {20, 6, 155, 0}}, {"right", {175, 0, 25, 12}}}},
        {"too little room: the higher layout priority is served first, though more flexible, and the "
         "rest wraps in what is left",
         hstack(VAlign::Center, 0,
                {text("twelve chars").id("yields"), text("sixteen chars ok").layoutPriority(1).id("keeps")}),
         100,
         {{"yields", {0, 0, 20, 36}}, {"keeps", {20, 12, 80, 12}}}},
        {"frames: a flexible width centres or aligns its content, bounds clamp it, padding insets it",
         vstack(HAlign::Leading, 0,
                {
                    text("mid").id("mid").frame(Frame{.maxWidth = infinity}),
                    text("end").id("end").frame(Frame{.maxWidth = infinity, .alignment = Alignment::trailing}),
                    text("box").id("box").frame(Frame{.minWidth = 50, .maxWidth = 80}),
                    text("pad").id("pad").padding(EdgeInsets{2, 4, 6, 8}),
                }),
         200,
         {{"mid", {92.5, 0, 15, 12}},
          {"end", {185, 12, 15, 12}},
          {"box", {32.5, 24, 15, 12}},
          {"pad", {4, 38, 15, 12}}}},
        {"grid: widest cells size columns, a span covers columns and spacing, a flexible column takes the "
         "rest, a row of cells that draw nothing takes no room",
         grid({GridRow{{text("aaaa").id("a"), text("b").id("b"),
                        rectangle().id("c").frame(Frame{.height = 10, .maxWidth = infinity})}},
               GridRow{{empty()}}, GridRow{{text("a wider cell").gridCellColumns(2).id("w"), text("d").id("d")}}},
              Alignment::topLeading, 5, 5),
         200,
         {{"a", {0, 0, 20, 12}},
          {"b", {25, 0, 5, 12}},
          {"c", {35, 0, 165, 10}},
          {"w", {0, 17, 30, 24}},
          {"d", {35, 17, 5, 12}}}},
        {"grid: a divider across every column keeps the columns at their cells' widths",
         grid({GridRow{{text("head").id("h"), text("x").id("x")}}, GridRow{{divider().gridCellColumns(2).id("rule")}},
               GridRow{{text("longer cell").id("l"), text("y").id("y")}}},
              Alignment::topLeading, 12, 4),
         300,
         {{"h", {0, 0, 20, 12}}, {"rule", {0, 16, 72, 1}}, {"l", {0, 21, 55, 12}}, {"y", {67, 21, 5, 12}}}},
        {"grid: columns that only wider cells cover share the room those cells are offered",
         grid({GridRow{{rectangle().frame(Frame{.height = 10, .maxWidth = infinity}).gridCellColumns(3).id("whole")}},
               GridRow{{rectangle().frame(Frame{.height = 10, .maxWidth = infinity}).gridCellColumns(2).id("pair"),
                        rectangle().frame(Frame{.height = 10, .maxWidth = infinity}).id("one")}}},
              Alignment::topLeading, 10, 5),
         230,
         {{"whole", {0, 0, 230, 10}}, {"pair", {0, 15, 150, 10}}, {"one", {160, 15, 70, 10}}}},
        {"grid narrowed widest first: a long column is cut down to what is left, the short ones keep their "
         "widths (these test metrics wrap where real text is cut to one line)",
         grid({GridRow{{text("id").lineLimit(1).id("id"), text("a long name here").lineLimit(1).id("name"),
                        text("n").lineLimit(1).id("n")}}},
              Alignment::topLeading, 10, 4, GridNarrowing::WidestFirst),
         80,
         {{"id", {0, 0, 10, 12}}, {"name", {20, 0, 45, 24}}, {"n", {75, 0, 5, 12}}}},
        {"grid narrowed widest first: two long columns come down to one width together",
         grid({GridRow{{text("x").lineLimit(1).id("x"), text("twelve chars").lineLimit(1).id("a"),
                        text("sixteen chars ok").lineLimit(1).id("b")}}},
              Alignment::topLeading, 0, 0, GridNarrowing::WidestFirst),
         105,
         {{"x", {0, 0, 5, 12}}, {"a", {5, 0, 50, 24}}, {"b", {55, 0, 50, 24}}}},
        {"grid: a text across columns no cell covers alone keeps its ideal width",
         hstack(VAlign::Top, 0,
                {grid({GridRow{{text("twelve chars").gridCellColumns(2).id("spanned")}}}, Alignment::topLeading, 5, 5)
                     .fixedSize()
                     .id("grid")}),
         300,
         {{"spanned", {0, 0, 60, 12}}, {"grid", {0, 0, 60, 12}}}},
        {"flow: items keep their sizes and start a new line when the next would pass the width",
         flow(8, {rectangle().frame(Frame{.width = 120, .height = 10}).id("a"),
                  rectangle().frame(Frame{.width = 70, .height = 20}).id("b"),
                  rectangle().frame(Frame{.width = 50, .height = 10}).id("c")})
             .id("flow"),
         200,
         {{"a", {0, 0, 120, 10}}, {"b", {128, 0, 70, 20}}, {"c", {0, 28, 50, 10}}, {"flow", {0, 0, 198, 38}}}},
        {"placed: each child where its placement puts it, measured by its height at the width it gets",
         placed(
             Placement{[](std::optional<double> width, const Placement::HeightOf& heightOf, bool) {
                 // At a width of 200 the second child is measured at 100 and is 20 tall. The first
                 // therefore starts at 20 + 4 = 24, and the whole is 24 + 10 = 34 tall. Without a
                 // width everything is worked out from 0.
                 const double w = width.value_or(0), second = heightOf(1, w / 2);
                 // The rectangles are in the order of the children, not from top to bottom: the
                 // first child is the lower one here.
                 return Placement::Result{{{0, second + 4, w, heightOf(0, w)}, {w / 2, 0, w / 2, second}},
                                          second + 4 + heightOf(0, w)};
             }},
             {rectangle().frame(Frame{.height = 10}).id("first"), rectangle().frame(Frame{.height = 20}).id("second")})
             .id("placed"),
         200,
         {{"first", {0, 24, 200, 10}}, {"second", {100, 0, 100, 20}}, {"placed", {0, 0, 200, 34}}}},
        {"flow: an item wider than the line takes a line of its own and sticks out",
         flow(8, {rectangle().frame(Frame{.width = 300, .height = 10}).id("wide"),
                  rectangle().frame(Frame{.width = 50, .height = 10}).id("next")})
             .id("flow"),
         200,
         {{"wide", {0, 0, 300, 10}}, {"next", {0, 18, 50, 10}}, {"flow", {0, 0, 200, 28}}}},
        {"flow: offered no width it keeps one line; without items it takes no room",
         vstack(HAlign::Leading, 0,
                {flow(8, {rectangle().frame(Frame{.width = 120, .height = 10}),
                          rectangle().frame(Frame{.width = 70, .height = 10}).id("second"), text("chip").id("chip")})
                     .fixedSize()
                     .id("line"),
                 flow(8, {}).id("none")}),
         100,
         {{"second", {128, 0, 70, 10}},
          {"chip", {206, 0, 20, 12}},
          {"line", {0, 0, 226, 12}},
          {"none", {0, 12, 0, 0}}}},
        {"a row whose overlaps are wider than its items takes no room rather than less than none: five "
         "letters overlapped by 0.3 of a 32-point side",
         hstack(VAlign::Center, 0,
                {hstack(VAlign::Center, -0.3 * 32, letters).id("overlapped"), text("after").id("after")}),
         200,
         {{"overlapped", {0, 0, 0, 12}}, {"after", {0, 0, 25, 12}}}},
        {"first baselines line up in a row",
         hstack(VAlign::FirstTextBaseline, 4, {text("Big").font(Font::system(20)).id("big"), text("sm").id("small")}),
         200,
         {{"big", {0, 0, 30, 24}}, {"small", {34, 8, 10, 12}}}},
        {"a divider stands across its stack: upright in a row, flat in a column",
         vstack(HAlign::Leading, 0,
                {hstack(VAlign::Center, 0, {text("a"), divider().id("upright"), text("b")}), divider().id("flat")}),
         100,
         {{"upright", {5, 0, 1, 12}}, {"flat", {0, 12, 100, 1}}}},
        {"a scroll view takes the height it is offered, its content its own",
         scroll(vstack(HAlign::Leading, 0, lines).id("content")).id("scroll").frame(Frame{.height = 30}),
         100,
         {{"scroll", {0, 0, 100, 30}}, {"content", {0, 0, 100, 60}}}},
        {"a resizable image fits its frame keeping its shape, a fixed one keeps its pixels",
         vstack(
             HAlign::Leading, 0,
             {
                 image(Image{.data = png(8, 4), .resizable = true}).id("fit").frame(Frame{.width = 40, .height = 40}),
                 image(Image{.data = png(8, 4), .resizable = true, .contentMode = ContentMode::Fill})
                     .id("fill")
                     .frame(Frame{.width = 40, .height = 40}),
                 image(Image{.data = png(8, 4)}).id("natural"),
             }),
         100,
         {{"fit", {0, 10, 40, 20}}, {"fill", {0, 40, 40, 40}}, {"natural", {0, 80, 8, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a tree and a layout of its own, so no measurement carries over from the
        // case before.
        Laid laid(c.view, c.width);
        for (const auto& [id, expected] : c.frames) {
            SCOPED_TRACE(id.toStdString());
            // A mismatch does not stop the loop, so one run reports every frame of a case that is
            // off; the two traces name the case and the view.
            EXPECT_EQ(describe(laid.frameOf(id)), describe(expected));
        }
    }
}

// Pictures in a row too narrow for them: each shrinks as a whole (its item keeps its own size and
// is scaled), sharing the width as texts do, and none below its least scale.
TEST(Layout, ViewsThatShrinkToFitShareARowTooNarrowForThem)
{
    // The id is put on last, so it is the outermost box. Under it comes the shrinking modifier and
    // under that the fixed frame of 44, which is the path the checks below walk down.
    const auto row = [](int count) {
        std::vector<View> avatars;
        for (int i = 0; i < count; ++i)
            avatars.push_back(
                rectangle().frame(Frame{.width = 44, .height = 44}).shrinksToFit(18.0 / 44).id(QString::number(i)));
        return hstack(VAlign::Center, 8, std::move(avatars));
    };
    // Eight pictures have seven gaps of 8, so 312 leaves 256, or 32 each, while at 500 their 408
    // fits unscaled. Twenty in 312 would get (312 - 152) / 20 = 8 each, so they stop at 18, the
    // side that the least scale of 18 / 44 gives.
    const struct {
        int count;
        double width, side;
    } cases[] = {
        {8, 500, 44},  // room enough: unchanged
        {8, 312, 32},  // 256 points for eight
        {20, 312, 18}, // never below the least scale, however little room
        {1, 10, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 in %2").arg(c.count).arg(c.width).toStdString());
        Laid laid(row(c.count), c.width);
        for (int i = 0; i < c.count; ++i) {
            // The frame read here is relative to the row, which is the root at the origin, so it
            // can be compared without adding up parents.
            Box* placed = laid.find(*laid.root, QString::number(i));
            Box* shrinking = placed->kids.front().get();
            EXPECT_EQ(describe(placed->frame), describe(QRectF(i * (c.side + 8), 0, c.side, c.side)));
            // The scale is that of the side reached, 32 / 44 in the second case. The modifier's
            // own frame has the scaled size, while the content below it keeps its 44.
            EXPECT_DOUBLE_EQ(shrinking->scale, c.side / 44);
            // Inside, it is laid out at its own size.
            EXPECT_EQ(describe(shrinking->kids.front()->frame), describe(QRectF(0, 0, 44, 44)));
        }
        // What still runs past the end is cut there: the row keeps to the width it is offered.
        const double needs = c.count * (c.side + 8) - 8;
        // Twenty pictures of 18 need 20 x 26 - 8 = 512, so the row stays at 312 and is marked as
        // cut. Eight of 32 need exactly 312, and a row that just fits is not marked.
        EXPECT_EQ(laid.root->frame.width(), std::min(needs, c.width));
        EXPECT_EQ(laid.root->cutsOverflow, needs > c.width);
    }
    // A text beside them keeps its share: the pictures shrink before the text is cut to nothing.
    Laid mixed(hstack(VAlign::Center, 8,
                      {text("a label").lineLimit(1).id("label"),
                       rectangle().frame(Frame{.width = 100, .height = 100}).shrinksToFit(0.4).id("code")}),
               120);
    // Of 120 less the gap of 8, 112 are left. The label needs 35, below an even share of 56, and
    // keeps it; the picture gets the other 77 and so a scale of 0.77. The label is centred beside
    // it at (77 - 12) / 2 = 32.5.
    EXPECT_EQ(describe(mixed.frameOf("label")), describe(QRectF(0, 32.5, 35, 12)));
    EXPECT_DOUBLE_EQ(mixed.find(*mixed.root, "code")->kids.front()->scale, 0.77);
}

// A row too narrow for all of it: what has to give is shared fairly, and a flexible space as long
// as it ideally is gives the rest to the text beside it, as a header's status beside its name.
TEST(Layout, ARowTooNarrowGivesWhatIsLeftToTheTextsThatNeedIt)
{
    // Characters are 5 wide: "Keep Awake" takes 50, "Stay awake 1 h" 70.
    const auto header = [] {
        // The two squares, the name and four gaps of 10 take 30 + 20 + 50 + 40 = 140 whatever the
        // width. The status and the space share what remains.
        return hstack(VAlign::Center, 10,
                      {rectangle().frame(Frame{.width = 30, .height = 30}),
                       text("Keep Awake").lineLimit(1).layoutPriority(1).id("name"), spacer(8).id("space"),
                       text("Stay awake 1 h").lineLimit(1).id("status"),
                       rectangle().frame(Frame{.width = 20, .height = 20})});
    };
    // With 140 gone, 300 leaves 160: 70 for the status and 90 for the space. 218 leaves 78, just
    // the 70 and the least 8 of the space. At 160 only 20 are left, so the space still holds its 8
    // and the status is down to 12.
    const struct {
        double width, status, space;
    } cases[] = {
        {300, 70, 90}, // room to spare goes to the space
        {218, 70, 8},  // exactly enough
        {208, 60, 8},  // ten short: the status gives ten, the space keeps its least
        {160, 12, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Laid laid(header(), c.width);
        // The name has the higher priority and keeps its full 50 even in the narrowest row.
        EXPECT_EQ(laid.frameOf("name").width(), 50);
        EXPECT_EQ(laid.frameOf("status").width(), c.status);
        EXPECT_EQ(laid.frameOf("space").width(), c.space);
    }

    // Texts alike share alike; a short one beside a long one keeps its length.
    const struct {
        const char* first;
        const char* second;
        double width, firstWidth, secondWidth;
    } pairs[] = {
        {"fourteen chars", "fourteen chars", 100, 45, 45},
        {"four", "twenty characters!!!", 100, 20, 70},
    };
    // Less the gap of 10 there are 90 to share. Two texts of 70 get 45 each. Beside a text of 100,
    // the one of 20 needs less than its half, so it keeps its 20 and the long one gets the other
    // 70.
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.width);
        Laid laid(hstack(VAlign::Center, 10, {text(c.first).lineLimit(1).id("a"), text(c.second).lineLimit(1).id("b")}),
                  c.width);
        EXPECT_EQ(laid.frameOf("a").width(), c.firstWidth);
        EXPECT_EQ(laid.frameOf("b").width(), c.secondWidth);
    }
}

// Covers repeated layouts of one tree: run() may be called again at the same width, and what it
// does then depends on what was marked as changed in between.
TEST(Layout, AChangedViewIsMeasuredAgainAndAnUnchangedTreeIsLeftInPlace)
{
    Laid laid(hstack(VAlign::Top, 0, {text("ab").id("a"), text("cd").id("b")}), 200);
    EXPECT_EQ(describe(laid.frameOf("b")), describe({10, 0, 10, 12}));

    // The constructor has already placed the tree once, so the count starts over before the second
    // run.
    laid.metrics.placements = 0;
    laid.run(200);
    EXPECT_EQ(laid.metrics.placements, 0) << "nothing changed: no frame is set again";

    // The text grows: its stack measures again and the text after it moves.
    Box* a = laid.find(*laid.root, "a");
    // find() returns the id's box, and the text is its first child. It comes back as a LayoutNode,
    // hence the cast to reach the number of characters.
    static_cast<Box&>(a->child(0)).chars = 6;
    // The length is a field of Box that the layout knows nothing about, so this flag is what
    // announces the change. Only the text is marked, not the id or the stack around it, and the
    // stack still has to move its second text.
    a->child(0).layoutDirty = true;
    laid.run(200);
    // Six characters are 30 wide, so the second text, itself unchanged, moves from 10 to 30.
    EXPECT_EQ(describe(laid.frameOf("a")), describe({0, 0, 30, 12}));
    EXPECT_EQ(describe(laid.frameOf("b")), describe({30, 0, 10, 12}));
}

TEST(Layout, ScrollContentSizeFollowsItsFrame)
{
    std::vector<View> lines;
    for (int i = 0; i < 5; ++i)
        lines.push_back(text("line"));
    Laid laid(scroll(vstack(HAlign::Leading, 0, lines)).frame(Frame{.height = 30}), 100);
    // The content keeps its full height of 5 x 12 = 60 although the view is framed to 30, and it
    // is as wide as the view, 100, although its lines are only 20.
    EXPECT_EQ(laid.metrics.scrollContent, QSizeF(100, 60));
}

// Checks shapeFrame() by itself, with no tree: from a shape and the frame it was given, it yields
// the rectangle and the corner radius to draw with.
TEST(Layout, ShapesDrawWithinOrAroundTheirFrame)
{
    struct Case {
        const char* label;
        Shape shape;
        QRectF drawn;
        double radius;
    };
    // Kept away from the origin, so that a result that forgot the frame's position would not pass,
    // and wider than tall, so that the shorter side is plain: 20, which limits a radius to 10.
    const QRectF frame(10, 10, 40, 20);
    const Color ink = Color::black();
    // A centred stroke of 4 puts 2 outside each edge: the origin goes from 10 to 8, the size from
    // 40 x 20 to 44 x 24, and the radius from 6 to 8. The circle takes a square of 20 in the
    // middle, so it starts at 10 + (40 - 20) / 2 = 20. The inset of -3 adds 6 to both sides and
    // leaves square corners square.
    const std::vector<Case> cases{
        {"a rectangle fills its frame", Shape{}, frame, 0},
        {"corners are at most half the shorter side", Shape{.geometry = ShapeGeometry::rounded(30)}, frame, 10},
        {"a capsule rounds its shorter side", Shape{.geometry = ShapeGeometry::capsule()}, frame, 10},
        {"a circle keeps to the middle square", Shape{.geometry = ShapeGeometry::circle()}, {20, 10, 20, 20}, 10},
        {"a centred stroke reaches half its width past the edge",
         Shape{.geometry = ShapeGeometry::rounded(6), .stroke = StrokeStyle{ink, 4, false}},
         {8, 8, 44, 24},
         8},
        {"a border stays inside the edge",
         Shape{.geometry = ShapeGeometry::rounded(6), .stroke = StrokeStyle{ink, 4, true}}, frame, 6},
        {"a negative inset grows the shape",
         Shape{.geometry = ShapeGeometry{ShapeKind::Rectangle, 0, true, -3}},
         {7, 7, 46, 26},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ui::ShapeFrame drawn = ui::shapeFrame(c.shape, frame);
        EXPECT_EQ(describe(drawn.rect), describe(c.drawn));
        EXPECT_EQ(drawn.radius, c.radius);
    }
}

// Pins down what sameLayout() says of two versions of a view, down to their children and
// modifiers.
TEST(Layout, OnlyChangesThatCanChangeASizeMeasureAgain)
{
    struct Case {
        const char* label;
        View before, after;
        // The expected answer. It is true for another text as well, though the longer one measures
        // wider, so a true answer does not mean that a text keeps its size.
        bool same;
    };
    // Shared by the pairs below, so that the two sides of a pair differ in one respect only.
    const View label = text("a");
    // The two stroke cases differ because a border stays inside the edge at any width, while a
    // centred stroke reaches further out as it widens: half a point at 1, one and a half at 3.
    const std::vector<Case> cases{
        {"another text", text("a"), text("a longer one"), true},
        {"another colour", label.foreground(Color::black()), label.foreground(Color::white()), true},
        {"another fill", rectangle().fill(Color::black()), rectangle().fill(Color::white()), true},
        {"a wider border", rectangle().strokeBorder(Color::black(), 1), rectangle().strokeBorder(Color::black(), 3),
         true},
        {"a wider centred stroke", rectangle().stroke(Color::black(), 1), rectangle().stroke(Color::black(), 3), false},
        {"more padding", label.padding(4), label.padding(6), false},
        {"another frame", label.frame(Frame{.width = 10}), label.frame(Frame{.width = 12}), false},
        {"another spacing", vstack(HAlign::Leading, 4, {label}), vstack(HAlign::Leading, 6, {label}), false},
        {"another child count", vstack({label}), vstack({label, label}), false},
        {"another kind of modifier", label.padding(4), label.opacity(0.5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ui::sameLayout(c.before.node(), c.after.node()), c.same);
    }
}

} // namespace merrowby
