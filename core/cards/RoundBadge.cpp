/*
 * Draws a short label centred on a filled circle. The part's own values are evaluated first; the
 * returned view's builder then looks up the tile's text colour in the environment and settles the
 * fill name. That one name decides the fill, the ink on it and whether the ring shows.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/DisplayFonts_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/PosterLook.h"
#include "core/cards/RoundBadge_p.h"
#include "core/catalogue/Catalogue.h"
#include "core/surfaces/CardStyle.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

namespace merrowby {

// A missing size equals none of the words and so gets 32.
double RoundBadge::side(const std::optional<QString>& size)
{
    if (size == QStringLiteral("xs") || size == QStringLiteral("s"))
        return 24;
    if (size == QStringLiteral("l"))
        return 44;
    if (size == QStringLiteral("xl"))
        return 56;
    return 32;
}

// A word that is not known does not end the search: a hue outside the fill hues with the tone
// "bad" gives "red".
QString RoundBadge::fillName(const std::optional<QString>& hue, const std::optional<QString>& tone,
                             const std::optional<QString>& tileText)
{
    if (hue && Catalogue::fillHues().contains(*hue))
        return *hue;
    if (tone == QStringLiteral("good"))
        return QStringLiteral("green");
    if (tone == QStringLiteral("warn"))
        return QStringLiteral("orange");
    if (tone == QStringLiteral("bad"))
        return QStringLiteral("red");
    if (tone == QStringLiteral("neutral"))
        return QStringLiteral("gray");
    if (tileText && Catalogue::fillHues().contains(*tileText))
        return *tileText;
    return QStringLiteral("accent");
}

view::View RoundBadge::body() const
{
    const std::optional<QString> hue = PartValues::text(part, QStringLiteral("hue"), context.scope);
    const std::optional<QString> tone = PartValues::text(part, QStringLiteral("tone"), context.scope);
    const double length = side(PartValues::text(part, QStringLiteral("size"), context.scope));
    // Trimmed before the cut, so leading blanks use up none of the three places. The cut counts
    // graphemes, so an emoji made of several code points stays whole.
    const QString label = Graphemes::prefix(context.text(part.find(QStringLiteral("badge"))).trimmed(), maxLabel);
    // A copy for the builder to capture. Naming the member inside the [=] lambda would capture the
    // this pointer instead, and the badge may be gone when the builder runs.
    const CardContext card = context;

    return view::build([=](view::BuildScope& scope) {
        const QString* tileText = scope.environment().value<QString>(CardEnvironment::tileText);
        const QString name = fillName(hue, tone, tileText ? std::optional<QString>(*tileText) : std::nullopt);
        const view::Color fill = PosterLook::color(name, card.accent);
        const view::Color ink = CardStyle::autoText(name) == u"black" ? view::Color::black() : view::Color::white();
        // On a side of 32, one character is set at 16 points and two or three at 11.52.
        const double size = Unicode::graphemeCount(label) < 2 ? length / 2 : length * 0.36;
        // Other fills get a clear stroke of the same width.
        const bool ringed = name == u"white" || name == u"black";

        view::Frame square;
        square.width = length;
        square.height = length;
        return view::text(label)
            .font(Design::display(size, 700))
            .lineLimit(1)
            .minimumScaleFactor(0.5)
            .foreground(ink)
            .padding(length * inset)
            .frame(square)
            .background(view::circle().fill(fill))
            .overlay(view::circle().strokeBorder(
                ringed ? view::Color::primary().opacity(ringOpacity) : view::Color::clear(), ringWidth))
            .accessibilityLabel(label);
    });
}
} // namespace merrowby
