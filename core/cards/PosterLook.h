#pragma once

// The resolved colours of a card drawn as a poster: the whole card painted in one strong fill
// with its text in a readable colour on it. Hosts set it on the card's context and paint it with
// PosterSurface; the card hands it down as the environment value `poster`, which parts test for
// (solid rules for dividers, display type for big values).

#include "core/surfaces/CardStyle.h"
#include "core/view/Color.h"

#include <QString>

#include <optional>

namespace merrowby {

class Scope;

namespace view {
class View;
}

struct PosterLook {
    view::Color fill; // painted behind the card
    view::Color text; // the card's text
    CardStyle style;  // the colour names it was made from

    friend bool operator==(const PosterLook&, const PosterLook&) = default;

    // The look of a card's "style" value in the scope, or none when it doesn't ask for a poster.
    static std::optional<PosterLook> of(const JSONValue* style, const Scope& scope,
                                        const std::optional<view::Color>& accent);
    // The look of colour names.
    static PosterLook make(const CardStyle& style, const std::optional<view::Color>& accent);
    // The colour of a poster colour name: black, white, the accent (else the system accent), a
    // hue; black for any other name.
    static view::Color color(const QString& name, const std::optional<view::Color>& accent);

    // The scheme of content on the look: light under black text, dark under white, else by the
    // fill (light on the fills that take black text).
    view::ColorScheme scheme() const;
};

// Applies a look to a card's content: its scheme, the environment value `poster` and the text
// colour, with the fill painted behind (clipped to a rounded rectangle when a radius is given).
// No look leaves the content as it is.
struct PosterSurface {
    std::optional<PosterLook> look;
    std::optional<double> radius;
    bool fills = true;

    view::View body(const view::View& content) const;
};
} // namespace merrowby
