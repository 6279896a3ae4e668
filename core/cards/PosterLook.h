#pragma once

// The resolved colours of a card drawn as a poster. Hosts set it on the card's context; the
// card hands it down as the environment value `poster`, which parts only test for and pass on.

#include "core/surfaces/CardStyle.h"
#include "core/view/Color.h"

namespace merrowby {

struct PosterLook {
    view::Color fill; // painted behind the card
    view::Color text; // the card's text
    CardStyle style;  // the colour names it was made from

    friend bool operator==(const PosterLook&, const PosterLook&) = default;
};
} // namespace merrowby
