#pragma once

// Small views that show an app at a glance in its header and in the program's other windows:
// its icon (its own picture, or its symbol on its accent), its live status as a pill or as a
// compact label, and the symbol face of the header's small buttons.

#include "core/shell/AppLook.h"
#include "core/shell/StatusColours.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/view/Color.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct AppIcon {
    enum class Style { Filled, Tile };

    AppFace app;
    double size = 32;
    Style style = Style::Filled;

    // The symbol the icon shows: the menu-bar view's "icon", else the document's "icon", else
    // "square.stack".
    static QString symbolOf(const JSONValue& document);
    // 0.28 of the side.
    static double cornerRadius(double size) { return 0.28 * size; }
    // The symbol's size: 0.5 of the side filled, 0.47 as a tile.
    static double symbolSize(double size, Style style) { return (style == Style::Filled ? 0.5 : 0.47) * size; }

    view::View body() const;
};

struct StatusPill {
    MenubarStatus status;
    view::Color tint; // the colour of the tone "accent"
    std::optional<StatusColours> colours;

    view::View body() const;
};

struct StatusLabel {
    MenubarStatus status;
    std::optional<StatusColours> colours;

    view::View body() const;
};

struct HeaderIcon {
    QString symbol;
    double size = 12;
    bool hovering = false;
    view::Color style = view::Color::secondary();

    view::View body() const;
};
} // namespace merrowby
