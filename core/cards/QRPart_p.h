#pragma once

// The part of kind "qr": a text drawn as a QR code on a white tile, with an optional caption.
// Codes come from the process's cache of recent codes, so a redraw encodes nothing again.
//
//   view::View v = QRPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

namespace merrowby {

namespace view {
class View;
}

struct QRPart {
    JSONObject part; // as written: "qr", "size", "label"
    CardContext context;

    view::View body() const;

    // The text encoded: a string evaluated in the scope (one that doesn't parse is null), any
    // other value as written, then its plain text (null: the empty text).
    QString encoded() const;
    // The code's side in points: "size" as written, xs 40 s 60 m 100 l 160 xl 240, else 100.
    double side() const;

    static constexpr double tileInset = 6;
    static constexpr double cornerRadius = 10;
    static constexpr double spacing = 4;
    static constexpr double captionSize = 11;
    static constexpr double leastSide = 40; // the side a code with too little room shrinks to
};

} // namespace merrowby
