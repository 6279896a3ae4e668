/*
 * Turns a card style's colour names into colours and applies them to content. A style that asks
 * for a poster is resolved name by name into a look, which PosterSurface then lays on a view as
 * scheme, environment value, text colour and background.
 */
#include "core/cards/PosterLook.h"

#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/view/View.h"

namespace merrowby {

std::optional<PosterLook> PosterLook::of(const JSONValue* style, const Scope& scope,
                                         const std::optional<view::Color>& accent)
{
    const std::optional<CardStyle> names = CardStyle::posterOfStyle(style, scope);
    if (!names)
        return std::nullopt;
    return make(*names, accent);
}

PosterLook PosterLook::make(const CardStyle& style, const std::optional<view::Color>& accent)
{
    // The names are kept beside the colours because scheme() decides by name, not by the resolved
    // colour.
    return PosterLook{color(style.fill, accent), color(style.text, accent), style};
}

view::Color PosterLook::color(const QString& name, const std::optional<view::Color>& accent)
{
    if (name == u"black")
        return view::Color::black();
    if (name == u"white")
        return view::Color::white();
    if (name == u"accent")
        return accent.value_or(view::Color::accent());
    return Design::hue(name).value_or(view::Color::black());
}

view::ColorScheme PosterLook::scheme() const
{
    if (style.text == u"black")
        return view::ColorScheme::Light;
    if (style.text == u"white")
        return view::ColorScheme::Dark;
    // Reached when the text is named by neither black nor white, such as a hue or the accent.
    return CardStyle::autoText(style.fill) == u"black" ? view::ColorScheme::Light : view::ColorScheme::Dark;
}

view::View PosterSurface::body(const view::View& content) const
{
    if (!look)
        return content;
    view::View result =
        content.colorScheme(look->scheme()).environment(CardEnvironment::poster, *look).foreground(look->text);
    // Without the fill, the scheme, the environment value and the text colour still apply.
    if (!fills)
        return result;
    if (!radius)
        return result.background(look->fill); // a desktop window has no safe areas to reach under
    return result.background(view::roundedRectangle(*radius).fill(look->fill))
        .clipShape(view::ShapeGeometry::rounded(*radius));
}
} // namespace merrowby
