/*
 * Decides whether a border beam exists, is drawn and turns, and builds its view. The mode comes
 * from stored text or an older switch; the rules are plain functions of their arguments and keep
 * no state.
 */
#include "core/cards/BorderBeam.h"

#include "core/pictures/Pictures.h"
#include "core/view/View.h"

#include <cmath>

namespace merrowby {

namespace BorderBeam {

QString rawValue(Mode mode)
{
    switch (mode) {
    case Mode::Off:
        return QStringLiteral("off");
    case Mode::Hover:
        return QStringLiteral("hover");
    case Mode::Always:
        break;
    }
    return QStringLiteral("always");
}

std::optional<Mode> fromRaw(const QString& text)
{
    // Compares with rawValue's own words, so reading and writing can't drift apart; case matters.
    for (const Mode mode : {Mode::Off, Mode::Hover, Mode::Always})
        if (text == rawValue(mode))
            return mode;
    return std::nullopt;
}

Mode stored(const std::optional<QString>& text, bool legacyOn)
{
    // An unknown word is treated like a missing one and falls through to the old switch.
    if (text)
        if (const std::optional<Mode> mode = fromRaw(*text))
            return *mode;
    return legacyOn ? Mode::Always : Mode::Off;
}

bool shows(Mode mode, Theme::Appearance appearance)
{
    return appearance == Theme::Appearance::Dark && mode != Mode::Off;
}

bool shown(Mode mode, bool hovered)
{
    return mode == Mode::Always || (mode == Mode::Hover && hovered);
}

bool moves(bool visible, bool reduceMotion, bool lowPower)
{
    // The same rule as every other animation of a card.
    return Pictures::animates(visible, reduceMotion, lowPower);
}

double sharedBeginTime(double now)
{
    // At 21 seconds, 21 / 8 is 2.625, so the turn is counted from 16.
    return std::floor(now / seconds) * seconds;
}

} // namespace BorderBeam

view::View BorderBeamView::body() const
{
    const auto colour = [](const QString& text) { return Themes::rgba(text).value_or(view::Rgba{1, 1, 1, 1}); };
    // The second argument tells the beam that its visibility depends on hovering.
    return view::beam(view::Beam{BorderBeam::shown(mode, hovered), mode == BorderBeam::Mode::Hover, radius,
                                 colour(head), colour(tail)})
        .allowsHitTesting(false);
}
} // namespace merrowby
