#pragma once

// The colour names of a card's poster look, and which text colour stays readable on which
// fill. Colours are handled here by name only; drawing them is the renderer's business.

#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

class Scope;

struct CardStyle {
    QString fill; // the name of the card's fill colour
    QString text; // the name of the colour of text on that fill

    friend bool operator==(const CardStyle&, const CardStyle&) = default;

    // The fill of a poster whose "fill" names no known fill.
    static inline const QString defaultFill = QStringLiteral("black");

    // Whether text of the colour `text` is hard to read on the fill `fill`: the same name,
    // white on a light fill, or black on a dark fill (names compared exactly).
    static bool hardToRead(const QString& fill, const QString& text);

    // The text colour that reads well on a fill: "black" on a light fill, "white" on any other.
    static QString autoText(const QString& fill);

    // The wanted text name, unless it is missing, "auto", the fill's own name or hard to read
    // on the fill; then autoText of the fill.
    static QString readableText(const QString& fill, const std::optional<QString>& text);

    // The text of a tile: a missing fill counts as "accent"; a text word other than "auto" is
    // kept when readable; "auto" follows the fill; no text word follows the fill on a poster
    // card and is otherwise "black" on "white" and "white" on everything else.
    static QString tileText(const std::optional<QString>& fill, const std::optional<QString>& text, bool inPoster);

    // Whether a card (its object, or nullptr) has a "style" object whose "look" is "poster".
    static bool isPoster(const JSONValue* card);
    // The card's poster colours read in the scope, or none when it doesn't have the poster
    // look: "fill" among the card fills (else defaultFill), "text_color" among the fill texts.
    static std::optional<CardStyle> poster(const JSONValue* card, const Scope& scope);
    // The same from the card's "style" value alone.
    static std::optional<CardStyle> posterOfStyle(const JSONValue* style, const Scope& scope);
};
} // namespace merrowby
