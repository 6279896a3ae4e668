#pragma once

// What the notch panel draws for the model: the chosen app's compact label beside the notch, the
// expanded row of app icons with the chosen app's card, or the alert row; and the black outline
// that merges with the top edge of the screen, which the panel paints behind that content.

#include "core/shell/AppLook.h"
#include "core/shell/Notch.h"
#include "core/shell/NotchController.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

// The outline: flares out over the full width of the top edge, rounded bottom corners whose
// radius never passes half the height below the flares nor half the width between them.
// Coordinates grow downward inside the rectangle.
struct NotchShape {
    double top = 6;
    double bottom = 10;

    // The bottom corners' radius in the rectangle.
    double bottomRadius(const Rect& r) const;

    // The path: a move, then lines and quadratic curves, then closed.
    struct Segment {
        enum class Kind { Move, Line, Quad } kind;
        Point to;
        Point control{};
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    std::vector<Segment> path(const Rect& r) const;
};

struct NotchView {
    // What the view reads of an app and hands back; an empty member draws or does nothing.
    struct Faces {
        // The app as it shows now.
        std::function<std::optional<AppFace>(const QString& id)> face;
        // The chosen app's card for the expanded notch (its notch card, else its floating card).
        std::function<view::View(const QString& id)> card;
    };
    struct Actions {
        std::function<void(const NotchModel::Shown&)> openAlert;
        std::function<void()> dismissAlert;
        std::function<void(const QString& id)> choose;
        // The pointer entered (true) or left the alert row.
        std::function<void(bool)> hoverAlert;
    };

    static constexpr double padding = 6;
    static constexpr double cardWidth = 420;
    static constexpr double iconSize = 18;
    static constexpr double alertIconSize = 36;

    const NotchModel& model;
    Faces faces;
    Actions actions;
    bool alertHovered = false;

    // The compact label of the chosen app now; none without one.
    std::optional<NotchCompact> compact() const;
    // The width of the compact content (0 hides the compact shape).
    double compactWidth() const;
    // The black outline's bottom radius in the current mode.
    double bottomRadius() const;
    // Whether the shape shows at all: not in compact mode with nothing to show.
    bool shapeVisible() const;
    // Whether the shape casts its shadow (every mode but compact).
    bool hasShadow() const { return model.mode != NotchModel::Mode::Compact; }

    // The content of the mode, padded by `padding` on each side; the shape goes behind it.
    view::View body() const;

private:
    view::View compactContent() const;
    view::View expandedContent() const;
    view::View alertContent() const;
    view::View appButton(const NotchModel::App& app) const;
};

} // namespace merrowby
