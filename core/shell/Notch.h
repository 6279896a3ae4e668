#pragma once

// The notch model: the short alert an app's notch step shows at the top of the screen, the
// sizes and placement of the notch panel, and an app's compact view beside the housing. On a
// screen without a camera housing the panel assumes a made-up one at the top centre.

#include "core/json/JSONValue.h"
#include "core/services/NotchService.h"
#include "core/shell/Geometry.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

class Scope;

namespace NotchGeometry {

inline constexpr double madeUpWidth = 190;
inline constexpr double wing = 84;
inline constexpr double expandedWidth = 460;
inline constexpr double maxCardHeight = 600;
inline constexpr double alertWidth = 400;
inline constexpr double alertHeight = 64;
inline constexpr double shadow = 24;
inline constexpr double openDelay = 0.12;
inline constexpr double closeDelay = 0.35;

struct Housing {
    Rect rect;
    bool real = false; // false: made up for a screen without one
    friend bool operator==(const Housing&, const Housing&) = default;
};

// The housing between the screen's top-left and top-right areas when they leave a gap, else a
// made-up one at the top centre, as high as the menu bar (at least 24).
Housing notch(const Rect& screen, const std::optional<Rect>& left, const std::optional<Rect>& right, double menuBar);
// The notch panel's frame: hung from the top of the screen, centred on the housing, kept on
// the screen.
Rect window(const Rect& notch, const Rect& screen);
// The compact view's width: the housing and a wing each side when an icon or label shows.
double compactWidth(double notchWidth, bool real, bool icon, bool label);

} // namespace NotchGeometry

// An app's compact view beside the housing, read from the document's views › notch.
struct NotchCompact {
    std::optional<QString> icon;
    QString label; // at most maxLabel characters
    std::optional<QString> tone;

    static constexpr int maxLabel = 12;

    // Whether the compact view changes with time alone.
    static bool isLive(const JSONValue& document);
    // The compact view, or none when the app has none.
    static std::optional<NotchCompact> of(const JSONValue& document, const Scope& scope);

    friend bool operator==(const NotchCompact&, const NotchCompact&) = default;
};
} // namespace merrowby
