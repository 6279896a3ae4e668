// What each phase of a drop zone draws: the round badge, the zone's fill and its border.

#include "core/cards/DropPart_p.h"
#include "core/cards/Spinner.h"

#include <cmath>

namespace merrowby {

namespace {

using namespace view;
using Case = DropPart::Phase::Case;

constexpr double dashOn = 5;
constexpr double dashOff = 4;

View glyph(const QString& name, double size, int weight, const Color& color)
{
    return symbol(name).font(Font::system(size, weight)).foreground(color);
}

// A dashed outline inside the zone's rounded rectangle, its dashes shifted by the offset that
// `offset` gives for the drawing's time.
View dashedOutline(Color color, double width, double radius, std::function<double(double seconds)> offset,
                   bool animated)
{
    Drawing d;
    d.animated = animated;
    d.draw = [color = std::move(color), width, radius, offset = std::move(offset)](double w, double h, double seconds) {
        Mark mark;
        mark.kind = Mark::Kind::Outline;
        mark.width = w;
        mark.height = h;
        mark.cornerRadius = radius;
        mark.lineWidth = width;
        mark.paint = Paint::solid(color);
        mark.dashes = {dashOn, dashOff};
        mark.dashPhase = -offset(seconds);
        return std::vector<Mark>{mark};
    };
    return drawing(std::move(d));
}

View solidOutline(const Color& color, double width)
{
    return roundedRectangle(DropPart::cornerRadius).strokeBorder(color, width);
}

} // namespace

View DropPart::badge(const Phase& phase, double side, const QString& restingSymbol, bool highlighted, bool reduceMotion)
{
    View inner;
    switch (phase.kind) {
    case Case::Idle:
        inner = glyph(restingSymbol, side * 0.42, Weight::medium, highlighted ? Color::tint() : Color::secondary());
        break;
    case Case::Targeted:
        inner = glyph(QStringLiteral("arrow.down"), side * 0.44, Weight::semibold, Color::tint());
        // Sits a point below the centre, unless motion is reduced.
        if (!reduceMotion)
            inner = inner.padding(EdgeTop, 2);
        break;
    case Case::Working:
        inner = spinnerView(side * 0.46).foreground(Color::tint());
        break;
    case Case::Done:
        inner = glyph(QStringLiteral("checkmark"), side * 0.42, Weight::semibold, Color::hue(Hue::Green));
        break;
    case Case::Failed:
        inner = glyph(QStringLiteral("exclamationmark"), side * 0.44, Weight::bold, Color::hue(Hue::Red));
        break;
    case Case::Off:
        inner = glyph(restingSymbol, side * 0.42, Weight::medium, Color::secondary());
        break;
    }
    Frame frame;
    frame.width = side;
    frame.height = side;
    return zstack({circle().fill(badgeFill(phase, highlighted)), inner}).frame(frame).accessibilityHidden();
}

Color DropPart::badgeFill(const Phase& phase, bool highlighted)
{
    switch (phase.kind) {
    case Case::Idle:
        return Color::primary().opacity(highlighted ? 0.08 : 0.06);
    case Case::Targeted:
    case Case::Working:
        return Color::tint().opacity(0.16);
    case Case::Done:
        return Color::hue(Hue::Green).opacity(0.14);
    case Case::Failed:
        return Color::hue(Hue::Red).opacity(0.12);
    case Case::Off:
        break;
    }
    return Color::primary().opacity(0.06);
}

Color DropPart::fill(const Phase& phase, bool highlighted, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    switch (phase.kind) {
    case Case::Targeted:
        return Color::tint().opacity(0.1);
    case Case::Done:
        return Color::hue(Hue::Green).opacity(0.06);
    case Case::Failed:
        return Color::hue(Hue::Red).opacity(0.05);
    case Case::Working:
    case Case::Off:
        // Never highlighted: a working or off zone takes nothing.
        highlighted = false;
        break;
    case Case::Idle:
        break;
    }
    if (highlighted)
        return Color::primary().opacity(dark ? 0.08 : 0.05);
    return Color::white().opacity(dark ? 0.05 : 0.72);
}

View DropPart::border(const Phase& phase, bool highlighted, bool reduceMotion)
{
    switch (phase.kind) {
    case Case::Targeted:
        return solidOutline(Color::tint(), 2);
    case Case::Working:
        return MarchingBorder{cornerRadius, !reduceMotion}.body();
    case Case::Done:
        return solidOutline(Color::hue(Hue::Green).opacity(0.5), 1);
    case Case::Failed:
        return solidOutline(Color::hue(Hue::Red).opacity(0.5), 1);
    case Case::Off:
        highlighted = false;
        break;
    case Case::Idle:
        break;
    }
    return dashedOutline(
        Color::primary().opacity(highlighted ? 0.32 : 0.18), 1.25, cornerRadius, [](double) { return 0.0; }, false);
}

double MarchingBorder::offset(double seconds, bool moving)
{
    if (!moving || !std::isfinite(seconds))
        return 0;
    const double offset = std::fmod(seconds * speed, pattern);
    return offset < 0 ? offset + pattern : offset;
}

View MarchingBorder::body() const
{
    // The renderer asks an animated drawing about 30 times a second while it is shown; a still
    // one only when it is laid out again.
    const bool move = moving;
    return dashedOutline(
        Color::tint(), lineWidth, cornerRadius, [move](double seconds) { return offset(seconds, move); }, move);
}

} // namespace merrowby
