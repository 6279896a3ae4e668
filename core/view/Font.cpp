/*
 * Makes font values for system and custom faces: a text style gives its base size and is kept in
 * `relativeTo`, while a font made from a plain size leaves `relativeTo` empty.
 */
#include "core/view/Font.h"

namespace merrowby {

namespace view {

double Font::baseSize(TextStyle style)
{
    switch (style) {
    case TextStyle::LargeTitle:
        return 26;
    case TextStyle::Title:
        return 22;
    case TextStyle::Title2:
        return 17;
    case TextStyle::Title3:
        return 15;
    case TextStyle::Headline:
        return 13;
    case TextStyle::Subheadline:
        return 11;
    case TextStyle::Body:
        return 13;
    case TextStyle::Callout:
        return 12;
    case TextStyle::Footnote:
        return 10;
    case TextStyle::Caption:
        return 10;
    case TextStyle::Caption2:
        return 10;
    }
    // Reached only by a value outside the enumerators, which gets the size of Body.
    return 13;
}

Font Font::system(double size, int weight)
{
    Font f;
    f.size = size;
    f.weight = weight;
    return f;
}

Font Font::system(TextStyle style)
{
    Font f;
    f.size = baseSize(style);
    // Headline and Body are both 13 points; weight 700 against 400 sets them apart.
    f.weight = style == TextStyle::Headline ? Weight::bold : Weight::regular;
    f.relativeTo = style;
    return f;
}

Font Font::custom(const QString& family, double size, int weight)
{
    Font f;
    f.family = family;
    f.size = size;
    f.weight = weight;
    return f;
}

} // namespace view
} // namespace merrowby
