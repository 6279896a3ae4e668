/*
 * Draws one glyph by trying an application's picture, then a single emoji, then a named symbol.
 * The first two return early, so hue and tone colour symbols only. The symbol's ink is settled
 * inside build, where the environment's colour scheme can be read.
 */
#include "core/cards/AppIcons.h"
#include "core/cards/Design.h"
#include "core/cards/IconPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/text/Unicode.h"
#include "core/view/Symbols.h"
#include "core/view/View.h"

namespace merrowby {

using namespace view;

View IconPart::body() const
{
    const std::optional<QString> size = PartValues::text(part, QStringLiteral("size"), context.scope);
    const std::optional<QString> hueWord = PartValues::text(part, QStringLiteral("hue"), context.scope);
    const std::optional<QString> toneWord = PartValues::text(part, QStringLiteral("tone"), context.scope);
    // An absent or null name reads as a dash, which is no symbol: the part then draws the
    // fallback circle rather than nothing.
    const JSONValue* named = part.find(QStringLiteral("icon"));
    const QString name = named && !named->isNull() ? context.text(named) : QStringLiteral("—");
    const Font font = size == QStringLiteral("xxl") ? Font::system(largestSize, Weight::semibold)
                                                    : Design::sizeFont(size, Design::scaled(TextStyle::Body));
    // Only the JSON value true asks for an application's icon; the text "true" is a symbol name.
    if (part.value(QStringLiteral("app")).boolValue() == true) {
        if (std::shared_ptr<const RemoteImages::Picture> picture = AppIcons::image(name)) {
            const double side = AppIcons::side(size);
            Frame frame;
            frame.width = side;
            frame.height = side;
            return image(Image{.resizable = true, .picture = std::move(picture)}).frame(frame).accessibilityHidden();
        }
        // An application without a picture ends here, so its name is not looked up as a symbol.
        return symbol(QStringLiteral("app.dashed")).font(font).foreground(Color::secondary());
    }
    if (Unicode::isOneEmoji(name))
        return text(name).font(font);
    // The named capture copies the context member; a plain = would hold this instead, and the part
    // may be gone when the closure runs.
    return build([=, context = context](BuildScope& scope) {
        const ColorScheme scheme = scope.environment().colorScheme;
        // A recognised hue wins over the tone; an unknown hue word falls through to it. With
        // neither, a known symbol takes the primary colour and the fallback circle the secondary
        // one.
        std::optional<Color> ink;
        if (const std::optional<Color> hue = Design::hue(hueWord))
            ink = scheme == ColorScheme::Light ? hue->mix(Color::black(), hueBlack) : *hue;
        else
            ink = Design::toneInk(toneWord, context.accent, scheme);
        const bool known = Symbols::exists(name);
        return symbol(known ? name : QStringLiteral("circle"))
            .font(font)
            .foreground(ink.value_or(known ? Color::primary() : Color::secondary()));
    });
}

} // namespace merrowby
