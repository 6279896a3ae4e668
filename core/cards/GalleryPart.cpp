/*
 * Turns a list of pictures into a grid of equal cells, or into a dashed placeholder when the list
 * is empty. The body reads the items once, then gives each one its own context, which the picture
 * path, the selection test and the tap all share. The thumbnail is built from the inside out:
 * picture, clipped corners, ring if selected, tap, then the stretching cell frame. Cells are
 * appended to the newest row, and the last row is filled up with spacers.
 */
#include "core/cards/CellPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/GalleryPart_p.h"
#include "core/cards/ImagePart_p.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/store/KeptFiles.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

namespace {

using namespace view;

constexpr double placeholderSpacing = 6;
// Both are opacities of the primary colour, one for the box's fill and one for its dashed edge.
constexpr double placeholderFill = 0.03;
constexpr double placeholderEdge = 0.15;
constexpr double dashOn = 4;
constexpr double dashOff = 3;

// The dashed edge of the placeholder, inside its rounded rectangle.
View dashedEdge()
{
    Drawing edge;
    // Captures nothing: the size arrives when the drawing is drawn, so the edge follows whatever
    // box it is laid over.
    edge.draw = [](double width, double height, double) {
        Mark mark;
        mark.kind = Mark::Kind::Outline;
        mark.width = width;
        mark.height = height;
        mark.cornerRadius = GalleryPart::cornerRadius;
        mark.lineWidth = 1;
        mark.paint = Paint::solid(Color::primary().opacity(placeholderEdge));
        mark.dashes = {dashOn, dashOff};
        return std::vector<Mark>{mark};
    };
    return drawing(std::move(edge));
}

} // namespace

JSONArray GalleryPart::items() const
{
    return ListPart::items(part.find(QStringLiteral("gallery")), part.find(QStringLiteral("limit")), false, context);
}

double GalleryPart::thumbHeight() const
{
    return Design::height(PartValues::literal(part, QStringLiteral("height")), defaultHeight);
}

// The result is never zero, which body() relies on when it takes the index modulo the columns.
int GalleryPart::columnCount() const
{
    if (context.width == CardWidth::Narrow)
        return 3;
    if (context.width == CardWidth::Wide)
        return 6;
    return 4;
}

QString GalleryPart::picturePath(const JSONValue& item, const CardContext& itemContext) const
{
    // The presence of the key decides, not its result: a "thumb" that evaluates to nothing useful
    // does not fall back to the item.
    if (!part.contains(QStringLiteral("thumb")))
        return KeptFiles::path(item);
    return KeptFiles::path(PartValues::evaluated(part, QStringLiteral("thumb"), itemContext.scope));
}

View GalleryPart::body() const
{
    const JSONArray shown = items();
    const double height = thumbHeight();
    // Returning here also guarantees at least one row below, so rows.back() after the loop is
    // valid.
    if (shown.empty())
        return EmptyGallery{height}.body();

    const int columns = columnCount();
    const double gap = Design::gap(QStringLiteral("s"), context.compact);
    const std::optional<QString> action = PartValues::literal(part, QStringLiteral("on_select"));
    const bool preview = PartValues::isTrue(part, QStringLiteral("preview"));
    // The card's own accent wins; the general accent colour stands in when the card has none.
    const Color ring = context.accent.value_or(Color::accent());
    const ShapeGeometry corners = ShapeGeometry::rounded(cornerRadius);

    Frame cell;
    cell.minWidth = 10;
    cell.maxWidth = infinity;
    std::vector<GridRow> rows;
    for (qsizetype index = 0; index < qsizetype(shown.size()); ++index) {
        // Index 0 opens the first row before anything is pushed. With 4 columns, items 0, 4 and 8
        // open rows, so 10 items make three rows and the last gets two spacers.
        if (index % columns == 0)
            rows.emplace_back();
        const JSONValue& item = shown[size_t(index)];
        const CardContext itemContext = ListPart::rowContext(context, item, index);
        const QString path = picturePath(item, itemContext);
        const bool selected = CellPart::isSelected(part.find(QStringLiteral("selected")), itemContext);

        View thumb = ImagePart{.path = path,
                               .height = height,
                               .context = itemContext,
                               .fill = true,
                               .width = std::nullopt,
                               .circle = false,
                               .alt = std::nullopt}
                         .body()
                         .frame({.height = height, .minWidth = 10, .maxWidth = infinity})
                         .clipShape(corners);
        // The ring goes on after the clip and uses the same corner radius, so it follows the
        // picture's edge. The accessibility value says in words what the ring shows only by
        // colour.
        if (selected)
            thumb = thumb.overlay(roundedRectangle(cornerRadius).strokeBorder(ring, ringWidth))
                        .accessibilityValue(QStringLiteral("selected"));
        const PictureTap tap{.path = path,
                             .action = action,
                             .args = JSONObject{{QStringLiteral("item"), item}},
                             .preview = preview,
                             .context = itemContext,
                             .label = QStringLiteral("Image ") + QString::number(index + 1)};
        rows.back().cells.push_back(tap.apply(thumb).frame(cell));
    }
    // A short last row keeps the grid's columns: its empty places take no room of their own.
    while (qsizetype(rows.back().cells.size()) < columns)
        rows.back().cells.push_back(spacer(0.0).frame(cell));
    return grid(std::move(rows), Alignment::top, gap, gap);
}

View EmptyGallery::body() const
{
    const View label =
        hstack(VAlign::Center, placeholderSpacing,
               {symbol(QStringLiteral("photo.on.rectangle.angled")), text(QStringLiteral("No images yet"))})
            .font(Design::scaled(TextStyle::Callout))
            .foreground(Color::secondary());
    // A thumbnail height of 120 gives a minimum of 64, and one of 40 stays 40. Fill and dashed
    // edge share one radius, so their corners coincide.
    return label.frame({.maxWidth = infinity, .minHeight = std::min(height, tallest)})
        .background(roundedRectangle(GalleryPart::cornerRadius).fill(Color::primary().opacity(placeholderFill)))
        .overlay(dashedEdge());
}

} // namespace merrowby
