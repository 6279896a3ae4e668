#include "core/cards/CardEnvironment_p.h"
#include "core/cards/ColumnPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PosterLook.h"
#include "core/cards/TilePart_p.h"
#include "core/catalogue/Catalogue.h"
#include "core/surfaces/CardStyle.h"
#include "core/view/View.h"

namespace merrowby {

namespace {

using namespace view;

// A word of the part in the scope, when it is one of `allowed`.
std::optional<QString> word(const JSONObject& part, const QString& key, const Scope& scope, const QStringList& allowed)
{
    const std::optional<QString> value = PartValues::text(part, key, scope);
    return value && allowed.contains(*value) ? value : std::nullopt;
}

} // namespace

std::optional<QString> TilePart::hue() const
{
    return word(part, QStringLiteral("hue"), context.scope, Catalogue::fillHues());
}

QString TilePart::textWord(bool inPoster) const
{
    return CardStyle::tileText(hue(), word(part, QStringLiteral("text_color"), context.scope, Catalogue::fillTexts()),
                               inPoster);
}

Color TilePart::fill(bool inPoster) const
{
    const std::optional<QString> name = hue();
    const Color base = name ? PosterLook::color(*name, context.accent) : context.accent.value_or(Color::accent());
    if (inPoster)
        return base;
    const bool light = name == u"yellow" || name == u"mint" || name == u"cyan";
    return base.mix(Color::black(), light ? lightFillShade : fillShade);
}

View TilePart::body() const
{
    // The card hands its poster look down from this same context, so no deferred build is
    // needed to read it: the tile stays a plain tree the renderer can keep across redraws.
    const bool inPoster = context.poster.has_value();
    const QString text = textWord(inPoster);
    const Color ink = PosterLook::color(text, context.accent);

    CardContext inner = context;
    inner.accent = ink;
    Frame frame;
    frame.maxWidth = infinity;
    frame.alignment = Alignment::leading;
    // One change of the environment for all the tile sets, rather than one per value.
    const ColorScheme scheme = text == u"black" ? ColorScheme::Light : ColorScheme::Dark;
    return ColumnPart{part, inner}
        .body()
        .padding(EdgeInsets{verticalInset, horizontalInset, verticalInset, horizontalInset})
        .frame(frame)
        .background(roundedRectangle(cornerRadius).fill(fill(inPoster)))
        .transformEnvironment([scheme, text, ink](Environment& env) {
            env.colorScheme = scheme;
            env.custom.insert(CardEnvironment::onTile, text == u"white");
            env.custom.insert(CardEnvironment::tileText, text);
            env.tint = ink;
            env.foreground = ink;
        });
}
} // namespace merrowby
