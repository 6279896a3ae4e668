/*
 * Draws a status badge in two stages. The body resolves the part's values in the context's scope
 * into a plain BadgeLook, and drawBadge turns that into views once the environment is known,
 * because colours and marks depend on the colour scheme and an accessibility setting. Parts with
 * the literal style "round" leave before either stage.
 */
#include "core/cards/BadgePart_p.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/RoundBadge_p.h"
#include "core/cards/Spinner.h"
#include "core/view/View.h"

namespace merrowby {

namespace {

using namespace view;

// The badge's values after evaluation; no binding is left in them. An absent hue means that the
// tone picks the colours.
struct BadgeLook {
    QString text;
    std::optional<Color> hue;
    QString tone = QStringLiteral("neutral");
    bool busy = false;
};

View drawBadge(const BadgeLook& look, const CardContext& context, const Environment& env)
{
    const bool light = env.colorScheme == ColorScheme::Light;

    // These colours stand when the tone is not one that Design knows.
    Color fill = Color::secondary();
    Color ink = Color::secondary();
    if (look.hue) {
        fill = *look.hue;
        // A pure hue as text is hard to read on a light tint of itself, so the light scheme
        // darkens it; the fill keeps the plain hue.
        ink = light ? look.hue->mix(Color::black(), BadgePart::hueBlack) : *look.hue;
    } else {
        if (std::optional<Color> tone = Design::tone(look.tone, context.accent))
            fill = *tone;
        if (std::optional<Color> toneInk = Design::toneInk(look.tone, context.accent, env.colorScheme))
            ink = *toneInk;
    }

    QString shown = look.text;
    // The mark puts the tone into the text for people who can't rely on colour. It comes from the
    // tone even when a hue sets the colours, and the accessibility label includes it.
    if (env.valueOr<bool>(CardEnvironment::differentiateWithoutColor, false)) {
        if (std::optional<QString> mark = Design::toneMark(look.tone))
            shown = *mark + u' ' + shown;
    }

    std::vector<View> children;
    if (look.busy) {
        children.push_back(spinnerView(BadgePart::spinnerSize));
    }
    children.push_back(text(shown).font(Design::fixed(BadgePart::textSize, Weight::medium)).lineLimit(1));

    return hstack(VAlign::Center, BadgePart::spacing, std::move(children))
        .padding(EdgesHorizontal, BadgePart::horizontalPadding)
        .padding(EdgesVertical, BadgePart::verticalPadding)
        .foreground(ink)
        .background(roundedRectangle(BadgePart::radius)
                        .fill(fill.opacity(light ? BadgePart::lightFillOpacity : BadgePart::darkFillOpacity)))
        .accessibilityLabel(shown);
}

} // namespace

View BadgePart::body() const
{
    // The round look is compared as written; a binding is not evaluated here.
    if (PartValues::literal(part, QStringLiteral("style")) == QStringLiteral("round"))
        return RoundBadge{part, context}.body();

    BadgeLook look;
    look.text = context.text(part.find(QStringLiteral("badge")));
    // An unknown hue yields none here, which hands the colours back to the tone.
    look.hue = Design::hue(PartValues::text(part, QStringLiteral("hue"), context.scope));
    if (std::optional<QString> tone = PartValues::text(part, QStringLiteral("tone"), context.scope))
        look.tone = *tone;
    look.busy = PartValues::evaluated(part, QStringLiteral("busy"), context.scope).isTruthy();
    // The closure runs with a build scope, so the scheme is read then and not here. It copies the
    // look and the context, and so doesn't refer to this BadgePart.
    return build(
        [look, context = context](BuildScope& scope) { return drawBadge(look, context, scope.environment()); });
}
} // namespace merrowby
