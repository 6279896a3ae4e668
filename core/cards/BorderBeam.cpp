#include "core/cards/BorderBeam.h"

#include "core/view/View.h"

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
    for (const Mode mode : {Mode::Off, Mode::Hover, Mode::Always})
        if (text == rawValue(mode))
            return mode;
    return std::nullopt;
}

Mode stored(const std::optional<QString>& text, bool legacyOn)
{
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

} // namespace BorderBeam

view::View BorderBeamView::body() const
{
    if (!BorderBeam::shown(mode, hovered))
        return view::empty();
    // A still band between the two ends' colours; an end that doesn't parse takes the other's
    // colour, and the system accent stands in for both.
    const std::optional<view::Color> headColour = Themes::color(head);
    const std::optional<view::Color> tailColour = Themes::color(tail);
    const view::Color from = headColour.value_or(tailColour.value_or(view::Color::accent()));
    const view::Color to = tailColour.value_or(from);
    return view::roundedRectangle(radius).strokeBorder(from.mix(to, 0.5), width).allowsHitTesting(false);
}
} // namespace merrowby
