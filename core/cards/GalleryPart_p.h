#pragma once

// The part of kind "gallery": a grid of picture thumbnails from a list (kept photos, captures,
// dropped or received files, the app's picture assets). "thumb" picks each item's picture, a
// "selected" item is ringed in the accent colour, a click runs "on_select" with the item or,
// with "preview", opens the picture larger. No pictures: a dashed "No images yet" box.
//
//   view::View v = GalleryPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

namespace merrowby {

namespace view {
class View;
}

struct GalleryPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The items shown: "gallery" read as a list's items are, the first "limit" of them.
    JSONArray items() const;
    // The thumbnail height: the "height" word, 60 points without one.
    double thumbHeight() const;
    // Columns by card width: narrow 3, default 4, wide 6.
    int columnCount() const;
    // The picture path of an item in its own scope: "thumb" evaluated there (or the item).
    QString picturePath(const JSONValue& item, const CardContext& itemContext) const;

    static constexpr double defaultHeight = 60;
    static constexpr double cornerRadius = 10;
    static constexpr double ringWidth = 3;
};

// The placeholder of a gallery with no pictures, at least min(height, 64) points tall.
struct EmptyGallery {
    double height = GalleryPart::defaultHeight;

    view::View body() const;

    static constexpr double tallest = 64;
};

} // namespace merrowby
