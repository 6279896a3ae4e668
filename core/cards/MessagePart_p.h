#pragma once

// The part of kind "message": one entry of a conversation, or a note.
//
// Without a style it is a chat bubble: "from" "me" on the trailing side on the accent, anyone
// else on the leading side on a faint bubble with an optional avatar and name, each with an
// optional picture, a text that may be Markdown and a meta line (time · status). "from"
// "system" is a centred grey line. "style" "note" makes a tinted note card (NoteView) with an
// optional header, title, picture, text and meta line, which runs its "on" action when clicked.
// Links in the texts reach the card's onOpenURL, never the desktop directly.
//
//   view::View v = MessagePart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/Color.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct MessagePart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // "media" evaluated: its plain text, none when missing, unparsable, null or empty.
    static std::optional<QString> media(const JSONObject& part, const CardContext& context);
    // "time" and "status" joined with " · "; none when both give nothing.
    static std::optional<QString> metaText(const JSONObject& part, const CardContext& context);

    static constexpr double rowSpacing = 6;
    static constexpr double farSide = 32; // the least room between a bubble and the far edge
    static constexpr double columnSpacing = 2;
    static constexpr double labelSize = 11;
    static constexpr double pictureHeight = 160;
    static constexpr double picturePadding = 4;
    static constexpr double textPaddingH = 10;
    static constexpr double textPaddingV = 6;
    static constexpr double radius = 10;
    static constexpr double toneLight = 0.16;
    static constexpr double toneDark = 0.22;
    static constexpr double faint = 0.07;
};

struct NoteView {
    JSONObject part;
    CardContext context;
    std::optional<QString> media;

    view::View body() const;

    // The note's background for its tint (none: untinted), in a scheme, hovered or not.
    static view::Color fill(const std::optional<view::Color>& tint, view::ColorScheme scheme, bool highlighted);
    static view::Color border(const std::optional<view::Color>& tint, view::ColorScheme scheme);

    static constexpr double spacing = 4;
    static constexpr double headerSpacing = 6;
    static constexpr double pictureHeight = 140;
    static constexpr double pictureRadius = 6;
    static constexpr double paddingH = 12;
    static constexpr double paddingV = 10;
    static constexpr double radius = 10;
    static constexpr double borderWidth = 0.5;
    static constexpr double titleLines = 2;
    static constexpr double highlight = 0.04; // added to the fill's opacity under the pointer
};

} // namespace merrowby
