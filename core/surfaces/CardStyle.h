#pragma once

// The colour names of a card's poster look, and which text colour stays readable on which
// fill. Colours are handled here by name only; drawing them is the renderer's business.

#include <QString>

namespace merrowby {

struct CardStyle {
    QString fill; // the name of the card's fill colour
    QString text; // the name of the colour of text on that fill

    friend bool operator==(const CardStyle&, const CardStyle&) = default;

    // Whether text of the colour `text` is hard to read on the fill `fill`: the same name,
    // white on a light fill, or black on a dark fill (names compared exactly).
    static bool hardToRead(const QString& fill, const QString& text);

    // The text colour that reads well on a fill: "black" on a light fill, "white" on any other.
    static QString autoText(const QString& fill);
};
} // namespace merrowby
