#pragma once

// The part of kind "avatar": a person or thing as a small circle, its picture when one loads,
// else the initials of its name on a disc whose hue is stable for the name, with an optional
// status dot at the bottom right and, inside an overlapping row, a ring that parts neighbours.
// The message part builds one for its sender.
//
//   view::View v = AvatarPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QString>

namespace merrowby {

namespace view {
class View;
}

struct AvatarPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The first character of the first word and, with two words or more, of the last, in upper
    // case; "?" without words. Control and bidi characters count as nothing.
    static QString initials(const QString& name);

    static constexpr double initialsShare = 0.4; // of the side
    static constexpr double leastScale = 0.5;    // initials shrink at most to half before cutting
    static constexpr double ringWidth = 1.5;
    static constexpr double dotShare = 0.28; // of the side
    static constexpr double leastDot = 7;
    static constexpr double dotBorder = 1.5;
    static constexpr double leastSide = 18; // the side an avatar with too little room shrinks to
};

} // namespace merrowby
