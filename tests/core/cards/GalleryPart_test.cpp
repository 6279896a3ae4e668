/*
 * Checks how a gallery turns a JSON part and its context into a grid of thumbnails, or into a
 * placeholder when there is nothing to show. Most tests hand the part, the roots and sometimes a
 * context change to Drawn, which draws through drawGallery, and then search the resulting tree for
 * buttons, modifiers and shapes. Where a rule is easier to see before drawing, a second
 * GalleryPart is built on the same context and asked directly. The clicking test also reads the
 * calls that Drawn recorded.
 */
#include "core/cards/GalleryPart_p.h"
#include "core/cards/ListPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using PartDrawing::Drawn;
using PartDrawing::modifiers;
using view::Element;

// Drawn takes this as its drawing function; the part is a temporary that ends once body() has
// returned the view.
view::View drawGallery(const JSONObject& part, const CardContext& context)
{
    return GalleryPart{part, context}.body();
}

// Five photos of a kept list: objects of kept files, a bare path among them.
const JSONObject shots{{"shots", TestJson::json(R"([{"path": "files/a.png", "name": "a"}, "files/b.png",
    {"path": "files/c.png"}, {"path": "files/d.png"}, {"path": "files/e.png"}])")}};

// Null when the root isn't a grid, which is how the placeholder is told apart. The pointer leads
// into the inspector's tree, so it must not outlive the Drawn.
const view::Grid* gridOf(const Drawn& drawn)
{
    return drawn.inspector.root().as<view::Grid>();
}

// Keeps the inspector's order, and the callers compare the whole list, so an extra, missing or
// reordered button fails.
std::vector<QString> labels(const Drawn& drawn)
{
    std::vector<QString> found;
    for (const view::ButtonInfo& button : drawn.inspector.buttons())
        found.push_back(button.label);
    return found;
}

TEST(GalleryPartTest, NoPicturesShowTheDashedPlaceholder)
{
    // A missing key, an empty list, an unknown root, a broken expression and a plain text all
    // count as no pictures. The least height follows the part's height only within limits: "xl"
    // asks for 64 here, while its thumbnails are 240 high.
    const struct {
        const char* part;
        double least;
    } cases[] = {
        {R"({"gallery": []})", 60},
        {R"({"thumb": "$item.path"})", 60},
        {R"({"gallery": "$nothing"})", 60},
        {R"({"gallery": "$shots[", "height": "s"})", 60},
        {R"({"gallery": "not a list at all"})", 60},
        {R"({"gallery": [], "height": "xl"})", 64},
        {R"({"gallery": [], "height": "xs"})", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, drawGallery, shots);
        EXPECT_EQ(gridOf(drawn), nullptr);
        EXPECT_EQ(drawn.texts(), QStringList({"No images yet"}));
        EXPECT_EQ(drawn.inspector.symbols(), QStringList({"photo.on.rectangle.angled"}));
        // The tree may hold several frames, so one with the expected least height is enough.
        bool framed = false;
        for (const view::Frame* frame : modifiers<view::Frame>(drawn.inspector.root()))
            framed = framed || frame->minHeight == c.least;
        EXPECT_TRUE(framed);
    }
}

TEST(GalleryPartTest, ItemsLimitsAndHeights)
{
    // A limit counts only as a positive whole number: 2.5, the text "2" and -3 are ignored and all
    // five items stay. An unknown height name falls back to 60, the same as no height.
    const struct {
        const char* part;
        qsizetype items;
        double height;
    } cases[] = {
        {R"({"gallery": "$shots"})", 5, 60},
        {R"({"gallery": "$shots", "limit": 2})", 2, 60},
        {R"({"gallery": "$shots", "limit": 2.5})", 5, 60},
        {R"({"gallery": "$shots", "limit": "2"})", 5, 60},
        {R"({"gallery": "$shots", "limit": -3})", 5, 60},
        {R"({"gallery": "$shots", "height": "xl"})", 5, 240},
        {R"({"gallery": "$shots", "height": "huge"})", 5, 60},
        // Texts inside a written array are taken as they stand.
        {R"({"gallery": ["$shots", "files/x.png"]})", 2, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, drawGallery, shots);
        // Built on the context that Drawn prepared, so items() and thumbHeight() resolve "$shots"
        // just as the drawing did. The part must be a JSON object, since objectValue() is
        // dereferenced unchecked.
        const GalleryPart part{*TestJson::json(c.part).objectValue(), drawn.context};
        EXPECT_EQ(qsizetype(part.items().size()), c.items);
        EXPECT_EQ(part.thumbHeight(), c.height);
    }
}

TEST(GalleryPartTest, ColumnsFollowTheCardWidthAndGapsItsDensity)
{
    // Seven doesn't divide by 3, 4 or 6, so each case ends in an unfilled row: with four columns
    // the rows hold 4 and 3 pictures, with three 3, 3 and 1, with six 6 and 1.
    const JSONObject seven{{"seven", TestJson::json(R"(["1.png", "2.png", "3.png", "4.png", "5.png", "6.png",
                                                        "7.png"])")}};
    const struct {
        CardWidth width;
        bool compact;
        int columns;
        std::vector<size_t> rows;
        double gap;
    } cases[] = {
        {CardWidth::Default, false, 4, {4, 4}, 8},
        {CardWidth::Narrow, false, 3, {3, 3, 3}, 8},
        {CardWidth::Wide, true, 6, {6, 6}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        // The change to the context reaches the drawing as well as drawn.context, which the column
        // count below is read from.
        const Drawn drawn(R"({"gallery": "$seven"})", drawGallery, seven, [&](CardContext& context) {
            context.width = c.width;
            context.compact = c.compact;
        });
        const view::Grid* grid = gridOf(drawn);
        // The grid is dereferenced from here on, so a placeholder in its place has to end the
        // case.
        ASSERT_NE(grid, nullptr);
        std::vector<size_t> rows;
        for (const view::GridRow& row : grid->rows)
            rows.push_back(row.cells.size());
        // Every row keeps the columns; the last one's spare places are empty.
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(grid->horizontalSpacing, c.gap);
        EXPECT_EQ(grid->verticalSpacing, c.gap);
        EXPECT_EQ(grid->alignment, view::Alignment::top);
        // An empty part will do, because the number of columns comes from the context and not from
        // the pictures.
        EXPECT_EQ(GalleryPart({}, drawn.context).columnCount(), c.columns);
    }
}

TEST(GalleryPartTest, ThePictureOfAnItem)
{
    // Without a thumb the item gives its own path, as an object or a bare text, and null gives an
    // empty one. A thumb takes its place even when the item has a path: "$item.photo" wins over
    // "files/other.png", and the number 7 is read as the text "7". A thumb that doesn't parse
    // gives an empty path.
    const struct {
        const char* part;
        const char* item;
        QString path;
    } cases[] = {
        {R"({})", R"({"path": "files/a.png", "name": "a"})", "files/a.png"},
        {R"({})", R"("files/b.png")", "files/b.png"},
        {R"({})", "null", ""},
        {R"({"thumb": "$item.photo"})", R"({"photo": {"path": "files/p.png"}, "path": "files/other.png"})",
         "files/p.png"},
        {R"({"thumb": "files/{$index}.png"})", R"("ignored")", "files/0.png"},
        {R"({"thumb": "$item.photo["})", R"({"photo": "files/p.png"})", ""},
        {R"({"thumb": 7})", R"("files/b.png")", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn(c.part, drawGallery);
        const GalleryPart part{*TestJson::json(c.part).objectValue(), drawn.context};
        const JSONValue item = TestJson::json(c.item);
        // The row context is what makes $item and $index known to the thumb; place 0 turns
        // "files/{$index}.png" into "files/0.png".
        EXPECT_EQ(part.picturePath(item, ListPart::rowContext(drawn.context, item, 0)), c.path);
    }
}

TEST(GalleryPartTest, AClickRunsTheActionWithTheItemOrOpensThePreview)
{
    // With an action every thumbnail is a button named by its place; the preview is ignored.
    Drawn chosen(R"({"gallery": "$shots", "on_select": "show", "preview": true})", drawGallery, shots);
    EXPECT_EQ(labels(chosen), (std::vector<QString>{"Image 1", "Image 2", "Image 3", "Image 4", "Image 5"}));
    ASSERT_TRUE(chosen.inspector.press(QStringLiteral("Image 3")));
    ASSERT_EQ(chosen.calls->actions.size(), 1u);
    EXPECT_EQ(chosen.calls->actions[0].first, "show");
    // The action gets the whole item under "item", not just the path that was drawn.
    EXPECT_EQ(JSONValue(chosen.calls->actions[0].second), TestJson::json(R"({"item": {"path": "files/c.png"}})"));

    // A preview without an action: buttons that show the picture larger, none for an empty path.
    const JSONObject mixed{{"mixed", TestJson::json(R"(["files/a.png", null, "files/c.png"])")}};
    Drawn previewed(R"({"gallery": "$mixed", "preview": true})", drawGallery, mixed);
    EXPECT_EQ(labels(previewed), (std::vector<QString>{"Image 1", "Image 3"}));
    // Two hints for two buttons: the empty place must not promise a larger picture either.
    int hints = 0;
    for (const view::mod::AccessibilityHint* hint : modifiers<view::mod::AccessibilityHint>(previewed.inspector.root()))
        hints += hint->hint == QStringLiteral("Shows it larger");
    EXPECT_EQ(hints, 2);

    // Neither, or a preview that isn't the value true: no clicks and no labels.
    for (const char* part : {R"({"gallery": "$shots"})", R"({"gallery": "$shots", "preview": "true"})",
                             R"({"gallery": "$shots", "on_select": 3})"}) {
        SCOPED_TRACE(part);
        const Drawn plain(part, drawGallery, shots);
        EXPECT_TRUE(plain.inspector.buttons().empty());
        for (const view::mod::AccessibilityLabel* label :
             modifiers<view::mod::AccessibilityLabel>(plain.inspector.root()))
            EXPECT_FALSE(label->label.startsWith(QStringLiteral("Image "))) << label->label.toStdString();
    }
}

TEST(GalleryPartTest, TheSelectedThumbnailIsRingedInTheAccent)
{
    // The current value is a bare path, equal to the second item as it stands in the list; the
    // other items are objects.
    const JSONObject roots{{"shots", shots.value("shots")}, {"current", TestJson::json(R"("files/b.png")")}};
    const view::Color accent = view::Color::hue(view::Hue::Green);
    // The condition is evaluated for each thumbnail with its own $item, so one part can mark a
    // single picture.
    const Drawn drawn(R"({"gallery": "$shots", "selected": {"value": "$item", "is": "$current"}})", drawGallery, roots,
                      [&](CardContext& context) { context.accent = accent; });
    const std::vector<const view::mod::AccessibilityValue*> values =
        modifiers<view::mod::AccessibilityValue>(drawn.inspector.root());
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0]->value, "selected");
    // Only shapes with a stroke count, so a filled shape elsewhere in the tree isn't taken for a
    // ring.
    const std::vector<const Element*> rings = view::findAll(drawn.inspector.root(), [](const Element& e) {
        const view::Shape* shape = e.as<view::Shape>();
        return shape && shape->stroke;
    });
    // Exactly one ring in the whole tree; together with the search in the second cell below, this
    // shows that no other thumbnail has one.
    ASSERT_EQ(rings.size(), 1u);
    const view::Shape& ring = *rings[0]->as<view::Shape>();
    EXPECT_EQ(ring.geometry, view::ShapeGeometry::rounded(GalleryPart::cornerRadius));
    EXPECT_EQ(ring.stroke->width, 3);
    EXPECT_TRUE(ring.stroke->inside);
    EXPECT_EQ(ring.stroke->color, accent);
    // The ring sits on the second thumbnail: the grid's second cell holds it.
    const Element& second = drawn.inspector.root().children.at(1);
    EXPECT_FALSE(view::findAll(second, [](const Element& e) {
                     const view::Shape* shape = e.as<view::Shape>();
                     return shape && shape->stroke;
                 }).empty());
}

} // namespace
} // namespace merrowby
