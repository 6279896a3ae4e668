#pragma once

// The border beam: a band of the theme's two beam colours that runs around a dark-themed card or
// window. The person chooses when it shows: never, while the pointer is over the surface, or
// always.

#include "core/cards/Themes.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

namespace BorderBeam {

enum class Mode { Off, Hover, Always };

// "off", "hover", "always".
QString rawValue(Mode mode);
std::optional<Mode> fromRaw(const QString& text);
// The stored mode: the text when it is exactly one of the three words; otherwise the older
// on/off setting decides (on: always, off: off).
Mode stored(const std::optional<QString>& text, bool legacyOn);
// Whether a surface carries a beam: a dark theme and a mode other than off.
bool shows(Mode mode, Theme::Appearance appearance);
// Whether a beam that is carried draws now: always, or on hover while hovered.
bool shown(Mode mode, bool hovered);

} // namespace BorderBeam

// The beam around a rounded rectangle of `radius`, from the `head` colour text to the `tail` one.
struct BorderBeamView {
    BorderBeam::Mode mode = BorderBeam::Mode::Off;
    bool hovered = false;
    double radius = 0;
    QString head;
    QString tail;

    static constexpr double width = 1.5;   // points, drawn inside the edge
    static constexpr double seconds = 4.0; // one turn around the shape

    view::View body() const;
};
} // namespace merrowby
