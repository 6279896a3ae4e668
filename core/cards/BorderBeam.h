#pragma once

// The border beam: a short bright arc of the theme's two beam colours that runs around a
// dark-themed card or window, one turn every 8 seconds, with a soft glow. The person chooses when
// it shows: never, while the pointer is over the surface, or always. It turns only while it can
// be seen and the desktop doesn't ask for stillness (reduced motion, the power saver).

#include "core/cards/Themes.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
}

namespace BorderBeam {

enum class Mode { Off, Hover, Always };

inline constexpr double seconds = 8;        // one turn
inline constexpr double fadeSeconds = 0.25; // a fade in or out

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
// Whether a drawn beam turns: it can be seen, and neither reduced motion nor the power saver is
// on; otherwise it stands still.
bool moves(bool visible, bool reduceMotion, bool lowPower);
// The greatest multiple of `seconds` not above `now`: every beam that starts turning counts its
// turns from there, so all of them keep one phase.
double sharedBeginTime(double now);

} // namespace BorderBeam

// The beam laid over a rounded rectangle of `radius`, from the `tail` colour text to the `head`
// one (a text that is no colour draws opaque white). It takes no pointer; its item decides, from
// its window and the environment, whether it turns.
struct BorderBeamView {
    BorderBeam::Mode mode = BorderBeam::Mode::Off;
    bool hovered = false;
    double radius = 0;
    QString head;
    QString tail;

    view::View body() const;
};
} // namespace merrowby
