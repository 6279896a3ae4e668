/*
 * Draws what lies behind a card or a window: fills, an optional glow, a hairline, a light top rim
 * and the theme's beam. Each surface reads the colour scheme and theme from the environment
 * through lookOf while it is being built, then stacks its layers from the bottom up behind the
 * content. Hovering is kept as view state and feeds back into the layers. A poster takes a
 * separate path through PosterSurface and returns before the ordinary layers are made.
 */
#include "core/shell/Surfaces.h"

#include "core/cards/BorderBeam.h"
#include "core/cards/Design.h"
#include "core/cards/Themes.h"
#include "core/shell/ThemeStore.h"

#include <algorithm>

namespace merrowby {

using view::Color;
using view::ColorScheme;
using view::View;

namespace Surfaces {

// The line contrasts with its surroundings, white on dark and black on light, whereas the rim is
// white in both schemes and only changes its strength.
Color hairlineColour(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? Color::white().opacity(0.08) : Color::black().opacity(0.06);
}

Color rimColour(ColorScheme scheme)
{
    return Color::white().opacity(scheme == ColorScheme::Dark ? 0.1 : 0.6);
}

double glowStrength(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? 0.24 : 0.12;
}

} // namespace Surfaces

namespace {

// The background style of a window, under a card that stands alone.
Color windowBackground()
{
    return Color::adaptive({0.925, 0.925, 0.925, 1}, {0.118, 0.118, 0.118, 1});
}

// The light edge along the top: the top side and the two upper corners. Drawn in a band at the top
// as tall as the corners' circles, not over the whole surface: what it paints is kept as a picture
// of its size.
View rim(double radius, ColorScheme scheme)
{
    const Color colour = Surfaces::rimColour(scheme);
    view::Drawing drawing;
    drawing.draw = [radius, colour](double width, double height, double) {
        // The radius is limited to half the shorter side, so the two corners never overlap. In a
        // band 20 wide and 32 high, a radius of 16 becomes 10.
        const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
        const double w = Surfaces::rimWidth;
        std::vector<view::Mark> marks;
        view::Mark edge;
        edge.x = r;
        // The straight part runs between the corners: a width of 100 with r = 12 leaves 76,
        // starting at 12.
        edge.width = std::max(0.0, width - 2 * r);
        edge.height = w;
        edge.paint = view::Paint::solid(colour);
        marks.push_back(edge);
        for (const bool left : {true, false}) {
            view::Mark corner;
            corner.kind = view::Mark::Kind::Arc;
            // A stroke is centred on its path, so the circle is inset by half the line width to
            // keep the outer edge on the surface's edge. With r = 12 and a line of 1, the left
            // circle starts at 0.5 and is 23 across, so its stroke covers 0 to 24. For a width of
            // 100 the right one starts at 76.5 and its stroke ends at 100.
            corner.x = left ? w / 2 : width - 2 * r + w / 2;
            corner.y = w / 2;
            corner.width = corner.height = std::max(0.0, 2 * r - w);
            // Angles are fractions of a turn, clockwise from the top: 0.75 to 1 is the upper left
            // quarter and 0 to 0.25 the upper right one.
            corner.from = left ? 0.75 : 0;
            corner.to = left ? 1 : 0.25;
            corner.lineWidth = w;
            corner.paint = view::Paint::solid(colour);
            marks.push_back(corner);
        }
        return marks;
    };
    // The inner frame limits the drawing to a band two radii high; the outer one fills the surface
    // and holds that band at the top. Hit testing is off so that the rim doesn't take clicks.
    return view::drawing(drawing)
        .allowsHitTesting(false)
        .frame({.maxWidth = view::infinity, .maxHeight = 2 * std::max(0.0, radius)})
        .frame({.maxWidth = view::infinity, .maxHeight = view::infinity, .alignment = view::Alignment::top});
}

// The beam when the theme carries one, else nothing.
View beam(const std::optional<Theme>& theme, BorderBeam::Mode mode, bool hovering, double radius)
{
    if (!theme || !BorderBeam::shows(mode, theme->appearance))
        return view::empty();
    // Hovering is passed on only in Hover mode; in the other modes the beam gets false whatever
    // the pointer does.
    return BorderBeamView{mode, mode == BorderBeam::Mode::Hover && hovering, radius, theme->beamHead, theme->beamTail}
        .body();
}

struct Look {
    ColorScheme scheme;
    bool reduceTransparency;
    std::optional<Theme> theme;
    BorderBeam::Mode beamMode;
};

// The theme is copied out of the environment, so a Look holds no pointer into it. Missing values
// mean no theme, transparency allowed and no beam.
Look lookOf(const view::Environment& env)
{
    const Theme* theme = env.value<Theme>(Themed::shellTheme);
    return Look{env.colorScheme, env.valueOr<bool>(Surfaces::reduceTransparency, false),
                theme ? std::optional<Theme>(*theme) : std::nullopt,
                env.valueOr<BorderBeam::Mode>(Themed::borderBeamMode, BorderBeam::Mode::Off)};
}

View shadowed(const View& base, bool hovering)
{
    // Without hovering the shadow stays in place at zero opacity, so only its colour changes when
    // the pointer enters.
    return base.shadow(Color::black().opacity(hovering ? 0.12 : 0), 8, 0, 2);
}

} // namespace

// The colour fades from the given strength to nothing. The radius grows with the width, 400 for a
// width of 500, but never falls below glowMinRadius, so a narrow card still gets a wide fade.
view::Paint glowGradient(double width, const Color& colour, double strength)
{
    return view::Paint::radial({colour.opacity(strength), colour.opacity(0)}, 0.3, 0, 0,
                               std::max(Surfaces::glowMinRadius, 0.8 * width));
}

View CardSurface::body(const View& content) const
{
    const double radius = Surfaces::cardRadius;
    const view::ShapeGeometry shape = view::ShapeGeometry::rounded(radius);
    // The members are copied to locals because using them inside the lambda would capture this,
    // and the builder may run after the surface is gone.
    const bool opaque_ = opaque;
    const std::optional<Color> glow_ = glow;
    const std::optional<PosterLook> poster_ = poster;
    return view::build([=](view::BuildScope& scope) {
        const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        const bool hovered = hovering.get();
        // Leaving the screen also clears the hover state, so a card removed under the pointer
        // doesn't come back highlighted.
        const auto track = [hovering](const View& v) {
            return v.onHover([hovering](bool inside) { hovering.set(inside); }).onDisappear([hovering] {
                hovering.set(false);
            });
        };
        if (poster_) {
            View result = PosterSurface{poster_, radius, true}.body(content);
            // An opaque poster gets a filled shape behind it, which also casts the hover shadow; a
            // poster that isn't opaque has no shadow from here.
            if (opaque_)
                result = result.background(shadowed(view::roundedRectangle(radius).fill(poster_->fill), hovered));
            return track(result);
        }
        const Look look = lookOf(scope.environment());
        std::vector<View> layers;
        // The opaque base goes in first, under the theme's surface colour, and is the only layer
        // with a shadow. Without it the card shows what lies behind it.
        if (opaque_) {
            layers.push_back(shadowed(view::roundedRectangle(radius).fill(windowBackground()), hovered));
            if (look.theme)
                layers.push_back(view::roundedRectangle(radius).fill(look.theme->backgroundColor));
        }
        if (look.theme) {
            layers.push_back(view::roundedRectangle(radius).fill(look.theme->surfaceColor));
            // With a theme, hovering adds a 3% tint over the theme's own colour; without one, the
            // single fill goes from 5% to 8%.
            if (hovered)
                layers.push_back(view::roundedRectangle(radius).fill(Color::primary().opacity(0.03)));
        } else {
            layers.push_back(view::roundedRectangle(radius).fill(Color::primary().opacity(hovered ? 0.08 : 0.05)));
        }
        // The glow is left out entirely when reduced transparency is asked for, even if the card
        // has a glow colour.
        if (glow_ && !look.reduceTransparency) {
            const Color colour = *glow_;
            const double strength = Surfaces::glowStrength(look.scheme);
            view::Drawing glowDrawing;
            glowDrawing.draw = [colour, strength](double width, double height, double) {
                view::Mark area;
                area.width = width;
                area.height = height;
                area.paint = glowGradient(width, colour, strength);
                area.clip = view::Mark::Clip{0, 0, width, height, Surfaces::cardRadius};
                return std::vector<view::Mark>{area};
            };
            layers.push_back(view::drawing(glowDrawing).allowsHitTesting(false).clipShape(shape));
        }
        // The hairline, rim and beam come after the fills and the glow, so those can't cover them;
        // all of them still lie behind the content.
        layers.push_back(
            view::roundedRectangle(radius).strokeBorder(Surfaces::hairlineColour(look.scheme), Surfaces::hairline));
        layers.push_back(rim(radius, look.scheme));
        layers.push_back(beam(look.theme, look.beamMode, hovered, radius));
        // Only the content is clipped. The background is attached after the clip, so the shadow
        // can extend beyond the card's edge.
        return track(content.clipShape(shape).background(view::zstack(std::move(layers))));
    });
}

View WindowSurface::body(const View& content) const
{
    const double radius = Surfaces::windowRadius;
    if (poster)
        return PosterSurface{poster, radius, true}.body(content);
    return view::build([=](view::BuildScope& scope) {
        const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        const Look look = lookOf(scope.environment());
        // The material comes first and the theme's background goes over it, so without a theme the
        // material alone fills the window.
        std::vector<View> layers{view::roundedRectangle(radius).fill(Design::regularMaterial())};
        if (look.theme)
            layers.push_back(view::roundedRectangle(radius).fill(look.theme->backgroundColor));
        layers.push_back(
            view::roundedRectangle(radius).strokeBorder(Surfaces::hairlineColour(look.scheme), Surfaces::hairline));
        layers.push_back(rim(radius, look.scheme));
        layers.push_back(beam(look.theme, look.beamMode, hovering.get(), radius));
        // Unlike on a card, the clip follows the background and so rounds the content and the
        // layers together. Hovering affects only the beam here, as a window has no hover tint or
        // shadow.
        return content.background(view::zstack(std::move(layers)))
            .clipShape(view::ShapeGeometry::rounded(radius))
            .onHover([hovering](bool inside) { hovering.set(inside); })
            .onDisappear([hovering] { hovering.set(false); });
    });
}
} // namespace merrowby
