/*
 * Draws one prominent value with an optional small label under it. The part's keys are evaluated
 * in the card's scope first, and the results travel in a plain struct into a deferred build, where
 * the environment supplies the poster setting and the colour scheme. Font and tracking are then
 * chosen together, colour separately, and the value is set on one line that shrinks to a minimum
 * scale.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/DisplayFonts_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PosterLook.h"
#include "core/cards/StatPart_p.h"
#include "core/view/View.h"

namespace merrowby {

namespace {

using namespace view;

struct StatLook {
    QString value;
    std::optional<QString> label; // only when the part has a "label" key
    std::optional<QString> size;
    std::optional<QString> hue;
    std::optional<QString> tone;
};

// The smallest scale of the value: in the fill look down to 13 points; "xxl" to 30%, others 60%.
double minimumScale(const StatLook& look, bool fill, bool tall)
{
    if (fill)
        return Design::fillMinimumSize / (tall ? Design::fillTallSize : Design::fillSize);
    return look.size == QStringLiteral("xxl") ? 0.3 : 0.6;
}

View drawStat(const StatLook& look, const CardContext& context, const Environment& env)
{
    const bool fill = look.size == QStringLiteral("fill");
    const bool tall = context.fillsTall;
    const double fillPoints = tall ? Design::fillTallSize : Design::fillSize;
    const bool poster = env.value<PosterLook>(CardEnvironment::poster) != nullptr;

    std::optional<Font> posterFont;
    std::optional<double> displaySize;
    if (poster) {
        if (fill) {
            posterFont = Design::display(fillPoints, Weight::bold).withMonospacedDigits();
        } else {
            // No size counts as "xl" here. A size that displaySize gives no points for leaves
            // posterFont empty, so the value falls back to the plain fonts below even with a
            // poster set.
            displaySize = Design::displaySize(look.size.value_or(QStringLiteral("xl")));
            if (displaySize)
                posterFont = Design::display(*displaySize, Weight::bold);
        }
    }

    Text value;
    value.runs.push_back(run(look.value));
    if (posterFont) {
        value.font = *posterFont;
        // Outside the fill look, poster tracking grows with the size: 50 points give -0.02 * 50 =
        // -1. There displaySize is set whenever posterFont is, so the 0 is never used.
        value.tracking = fill ? (tall ? -8 : -2.88) : StatPart::posterTracking * displaySize.value_or(0);
    } else {
        value.font = fill ? Font::system(fillPoints, Weight::semibold) : Design::statFont(look.size);
        value.weight = Weight::medium;
        value.tracking = StatPart::tracking;
    }
    value.monospacedDigits = true;

    // A recognised hue wins over the tone; when neither gives a colour, value.color is left
    // untouched.
    if (std::optional<Color> hue = Design::hue(look.hue)) {
        value.color = env.colorScheme == ColorScheme::Light ? hue->mix(Color::black(), StatPart::hueBlack) : *hue;
    } else if (std::optional<Color> ink = Design::toneInk(look.tone, context.accent, env.colorScheme)) {
        value.color = *ink;
    }

    View valueView = FillSize{fill, tall}.body(
        text(std::move(value)).lineLimit(1).minimumScaleFactor(minimumScale(look, fill, tall)));

    std::vector<View> children{valueView};
    // The test is on the key, not on its text: a label that evaluates to nothing still adds its
    // line.
    if (look.label) {
        children.push_back(text(*look.label)
                               .font(Design::fixed(StatPart::labelSize, Weight::regular))
                               .foreground(Color::secondary())
                               .lineLimit(1));
    }
    return vstack(HAlign::Leading, StatPart::spacing, std::move(children));
}

} // namespace

View StatPart::body() const
{
    StatLook look;
    look.value = context.text(part.find(QStringLiteral("stat")));
    if (const JSONValue* label = part.find(QStringLiteral("label")))
        look.label = context.text(label);
    look.size = PartValues::text(part, QStringLiteral("size"), context.scope);
    look.hue = PartValues::text(part, QStringLiteral("hue"), context.scope);
    look.tone = PartValues::text(part, QStringLiteral("tone"), context.scope);
    return build([look, context = context](BuildScope& scope) { return drawStat(look, context, scope.environment()); });
}
} // namespace merrowby
