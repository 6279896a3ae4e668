/*
 * Draws an avatar from a part's values: a picture clipped to a circle, with a placeholder of
 * initials on a coloured disc. The body evaluates the size, name, hue and status in the context's
 * scope, then hands the picture reference and the two drawing closures to PictureView. Ring and
 * status dot are laid over the clipped result, and the name becomes the accessibility label. The
 * helpers above it split a name into words and cut whole characters from them.
 */
#include "core/cards/AvatarPart_p.h"
#include "core/cards/Design.h"
#include "core/cards/ImagePart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

namespace {

using namespace view;

bool isInvisible(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// The name's words, split at white space, without the control and format characters that
// would otherwise become an initial nobody can see.
QStringList words(const QString& name)
{
    QStringList out;
    QString word;
    for (qsizetype i = 0; i < name.size();) {
        const char32_t c = Unicode::codePointAt(name, i);
        // Code points above 0xFFFF take two UTF-16 units; stepping by one would split a surrogate
        // pair.
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        // White space is tested first because a tab or line feed is a control character too;
        // dropped as invisible, it would join two words into one.
        if (Unicode::isWhiteSpace(c)) {
            if (!word.isEmpty())
                out.push_back(word);
            word.clear();
        } else if (!isInvisible(c) || c == 0x200D) {
            // U+200D is a format character but is kept, as it binds several emoji into one visible
            // character.
            word += QStringView(name).sliced(i, width);
        }
        i += width;
    }
    if (!word.isEmpty())
        out.push_back(word);
    return out;
}

// Cuts at a grapheme boundary, not after one QChar, so a letter with combining marks or a joined
// emoji stays whole. With fewer than two boundaries there is nothing to cut, and the word is
// returned as it is.
QString firstCharacter(const QString& word)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(word);
    return bounds.size() < 2 ? word : word.left(bounds[1]);
}

// The picture's reference: "avatar" as a text, else the "path" text of the object it gives.
QString picturePath(const JSONObject& part, const Scope& scope)
{
    // A text wins; only when the value gives none is it evaluated again and searched for a "path"
    // member. An empty result means there is no reference.
    if (std::optional<QString> path = PartValues::text(part, QStringLiteral("avatar"), scope))
        return *path;
    const JSONValue value = PartValues::evaluated(part, QStringLiteral("avatar"), scope);
    if (const JSONValue* path = value.member(QStringLiteral("path")))
        return path->stringValue().value_or(QString());
    return {};
}

} // namespace

// Words between the first and the last are ignored: "red green blue" gives "RB" and "red" gives
// "R". A name made only of white space and invisible characters has no words and gives "?".
QString AvatarPart::initials(const QString& name)
{
    const QStringList found = words(name);
    if (found.isEmpty())
        return QStringLiteral("?");
    QString out = firstCharacter(found.front());
    if (found.size() >= 2)
        out += firstCharacter(found.back());
    return Unicode::toUpper(out);
}

View AvatarPart::body() const
{
    const double side = Design::avatarSide(PartValues::text(part, QStringLiteral("size"), context.scope));
    // The name as written shows for any value; a missing key is no name.
    const QString name =
        part.contains(QStringLiteral("name")) ? context.text(part.find(QStringLiteral("name"))) : QString();
    // Without a hue of its own, the disc takes one derived from the name, so equal names get equal
    // colours. A hue that is given but unknown turns gray below; it does not fall back to the
    // name's.
    const QString hue =
        PartValues::text(part, QStringLiteral("hue"), context.scope).value_or(Formatters::stableHue(name));
    const std::optional<QString> status = PartValues::text(part, QStringLiteral("status"), context.scope);
    const QString shown = initials(name);
    const Color disc = Design::hue(hue).value_or(Color::hue(Hue::Gray));

    // The closures hold copies of what they draw, so they don't depend on this call's locals when
    // PictureView uses them.
    auto placeholder = [shown, disc, side] {
        const View letters = text(shown)
                                 .font(Design::fixed(side * initialsShare, Weight::semibold))
                                 .foreground(Color::white())
                                 .lineLimit(1)
                                 .minimumScaleFactor(leastScale);
        return zstack({circle().fill(disc), letters}).frame({.width = side, .height = side});
    };
    auto content = [side](const View& image) {
        return image.frame({.width = side, .height = side}).allowsHitTesting(false);
    };
    View avatar = PictureView{picturePath(part, context.scope), side, context, placeholder, content, ContentMode::Fill,
                              ShapeGeometry::circle()}
                      .body()
                      .frame({.width = side, .height = side})
                      .clipShape(ShapeGeometry::circle());
    // Laid on before the dot, so the dot covers the ring where they meet.
    if (context.avatarRing)
        avatar = avatar.overlay(circle().strokeBorder(Design::background(), ringWidth));
    if (std::optional<Color> dot = Design::tone(status, context.accent)) {
        // The dot follows the avatar's size down to a floor: a side of 50 gives 14, while a side
        // of 20 would give 5.6 and gets 7.
        const double d = std::max(leastDot, side * dotShare);
        avatar = avatar.overlay(circle()
                                    .fill(*dot)
                                    .overlay(circle().strokeBorder(Design::background(), dotBorder))
                                    .frame({.width = d, .height = d}),
                                Alignment::bottomTrailing);
    }
    // In a row too narrow for it, the whole avatar (ring and dot too) shrinks, to the smallest size.
    return avatar.shrinksToFit(std::min(1.0, leastSide / side)).accessibilityLabel(name);
}

} // namespace merrowby
