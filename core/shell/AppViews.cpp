/*
 * Draws the small parts that app surfaces share: the app's icon, its status as a pill or a label,
 * and a header's symbol button face. Each body returns early for its special case, a custom
 * picture or given colours, and otherwise derives its colours from the accent or the status tone.
 * Parts whose colours depend on light or dark mode are wrapped in a build closure, which reads the
 * scheme from the environment. Both status views pass the label through the same text filter
 * before drawing it.
 */
#include "core/shell/AppViews.h"

#include "core/cards/Design.h"
#include "core/text/DrawableText.h"
#include "core/view/View.h"

namespace merrowby {

using view::Color;
using view::ColorScheme;
using view::View;

// Looks in the menu-bar view first, then at the document itself, then settles on a fixed symbol.
// An icon that isn't a text is passed over like a missing one, so a menu-bar icon given as an
// object still lets the document's own icon through.
QString AppIcon::symbolOf(const JSONValue& document)
{
    if (const std::optional<JSONValue> menubar = MenubarStatus::menubarView(document))
        if (const JSONValue* icon = menubar->member(QStringLiteral("icon")); icon && icon->isString())
            return *icon->stringValue();
    if (const JSONValue* icon = document.member(QStringLiteral("icon")); icon && icon->isString())
        return *icon->stringValue();
    return QStringLiteral("square.stack");
}

View AppIcon::body() const
{
    const double side = size;
    const double radius = cornerRadius(side);
    const view::Frame square{.width = side, .height = side};
    // The app's own picture wins over both styles: it fills the square and is cut to the same
    // corner radius, so it lines up with symbol icons of the same size.
    if (!app.customIcon.isEmpty())
        return view::image(view::Image{app.customIcon, {}, true, view::ContentMode::Fill})
            .frame(square)
            .clipShape(view::ShapeGeometry::rounded(radius))
            .accessibilityHidden();
    const QString symbol = symbolOf(app.document);
    const Color accent = AppLook::accent(app.id, app.document);
    // White on the accent is the same in light and dark mode, so this style needs no build
    // closure.
    if (style == Style::Filled)
        return view::symbol(symbol)
            .font(view::Font::system(symbolSize(side, style), view::Weight::semibold))
            .foreground(Color::white())
            .frame(square)
            .background(view::roundedRectangle(radius).fill(accent))
            .accessibilityHidden();
    const QString tileSymbol = symbol;
    return view::build([=](view::BuildScope& scope) {
               // Only the hairline border depends on the scheme: faint white on dark, faint black
               // on light.
               const bool dark = scope.environment().colorScheme == ColorScheme::Dark;
               return view::symbol(tileSymbol)
                   .font(view::Font::system(symbolSize(side, Style::Tile), view::Weight::medium))
                   .foreground(accent)
                   .frame(square)
                   .background(view::zstack({
                       view::roundedRectangle(radius).fill(Color::primary().opacity(0.06)),
                       view::roundedRectangle(radius).strokeBorder(
                           dark ? Color::white().opacity(0.08) : Color::black().opacity(0.06), 0.5),
                   }));
           })
        .accessibilityHidden();
}

View StatusPill::body() const
{
    // The label is the app's own text: control and direction characters show, never act.
    const QString label = Unicode::drawable(status.label, false);
    const view::Font font = Design::font(Design::TextStyle::Label).withWeight(view::Weight::semibold);
    // Given colours replace the tone entirely: the pill becomes a capsule and shows no spinner,
    // even when the tone is "accent".
    if (colours)
        return view::text(label)
            .font(font)
            .monospacedDigit()
            .lineLimit(1)
            .foreground(colours->text)
            .padding(view::EdgesHorizontal, 10)
            .frame({.height = Design::Size::pill})
            .background(view::capsule().fill(colours->fill));
    const std::optional<QString> tone = status.tone;
    // The member needs this-> because the local of the same name is already in scope in its own
    // initialiser. A tone without a colour leaves the local empty, which leads to the grey look
    // below.
    const std::optional<Color> tint =
        tone == QStringLiteral("accent") ? std::optional<Color>(this->tint) : toneColour(tone);
    return view::build([=](view::BuildScope& scope) {
        std::optional<Color> ink = tint;
        // Only the good and warn inks are darkened, and only in light mode, to stand out against
        // their own pale fill.
        if (tint && scope.environment().colorScheme == ColorScheme::Light
            && (tone == QStringLiteral("good") || tone == QStringLiteral("warn")))
            ink = tint->mix(Color::black(), 0.3);
        std::vector<View> row;
        // The accent tone gets a spinner before the text, marking work in progress.
        if (tone == QStringLiteral("accent"))
            row.push_back(view::spinner(11));
        row.push_back(view::text(label).font(Design::font(Design::TextStyle::Label)).monospacedDigit().lineLimit(1));
        // The fill uses the tint before darkening. With no tint the ink is the secondary colour
        // and the fill is the primary colour at 0.08.
        return view::hstack(view::VAlign::Center, 6, std::move(row))
            .foreground(ink.value_or(Color::secondary()))
            .padding(view::EdgesHorizontal, 10)
            .frame({.height = Design::Size::pill})
            .background(view::roundedRectangle(Design::Radius::control)
                            .fill(tint ? tint->opacity(0.15) : Color::primary().opacity(0.08)));
    });
}

View StatusLabel::body() const
{
    const QString label = Unicode::drawable(status.label, false);
    if (colours)
        return view::text(label)
            .font(Design::fixed(12, view::Weight::semibold))
            .monospacedDigit()
            .foreground(colours->text)
            .lineLimit(1)
            .padding(view::EdgeInsets{1, 8, 1, 8})
            .background(view::capsule().fill(colours->fill));
    // Here the tone colours only a 6-point dot; the text stays secondary, and a tone without a
    // colour shows the text alone.
    std::vector<View> row;
    if (const std::optional<Color> dot = toneColour(status.tone))
        row.push_back(view::circle().fill(*dot).frame({.width = 6, .height = 6}));
    row.push_back(view::text(label)
                      .font(Design::fixed(12, view::Weight::regular))
                      .monospacedDigit()
                      .foreground(Color::secondary())
                      .lineLimit(1));
    return view::hstack(view::VAlign::Center, 5, std::move(row));
}

// The frame is 24 by 24 whatever the symbol's size, and the background is always present but clear
// when not hovered, so hovering changes the fill without moving anything.
View HeaderIcon::body() const
{
    return view::symbol(symbol)
        .font(view::Font::system(size, view::Weight::semibold))
        .foreground(style)
        .frame({.width = 24, .height = 24})
        .background(view::roundedRectangle(Design::Radius::control)
                        .fill(hovering ? Color::primary().opacity(0.08) : Color::clear()));
}
} // namespace merrowby
