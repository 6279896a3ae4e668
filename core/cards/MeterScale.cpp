/*
 * Supplies the values the meter drawings share: the track colour, colours along a scale, sizes by
 * name and the percent text. A scale travels as hue names from scaleHues, and scaleColour turns
 * them into colours and mixes the two neighbours that scalePosition finds. The functions keep no
 * state apart from the track colour, which is made once.
 */
#include "core/cards/Design.h"
#include "core/cards/Meters_p.h"
#include "core/pipes/Formatters.h"

#include <cmath>

namespace merrowby {

namespace Meters {

const view::Color& track()
{
    static const view::Color colour = view::Color::primary().opacity(0.12);
    return colour;
}

std::optional<QStringList> scaleHues(const JSONValue& value)
{
    const JSONArray* elements = value.arrayValue();
    if (!elements)
        return std::nullopt;
    QStringList hues;
    for (const JSONValue& element : *elements) {
        const std::optional<QString> name = element.stringValue();
        if (name && Design::hue(name))
            hues.append(*name);
    }
    // Counted after the unknown names are dropped, so an array of three with two unknown ones is
    // no scale. Repeated names count each time.
    if (hues.size() < 2)
        return std::nullopt;
    return hues.mid(0, 5);
}

std::vector<view::Color> scaleColours(const QStringList& hues)
{
    std::vector<view::Color> colours;
    for (const QString& name : hues) {
        if (const std::optional<view::Color> colour = Design::hue(name))
            colours.push_back(*colour);
    }
    return colours;
}

ScalePosition scalePosition(int count, double fraction)
{
    if (count < 2)
        return {};
    const double x = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double p = double(count - 1) * x;
    // Held to count - 2 so that upper stays a valid index. With 5 colours, 0.6 gives p = 2.4, so
    // 2, 3 and 0.4; 1.0 gives p = 4, so 3, 4 and 1.
    const int lower = std::min(count - 2, int(std::floor(p)));
    return {lower, lower + 1, p - lower};
}

view::Color scaleColour(const QStringList& hues, double fraction)
{
    const std::vector<view::Color> colours = scaleColours(hues);
    if (colours.empty())
        return view::Color::accent();
    if (colours.size() == 1)
        return colours.front();
    const ScalePosition at = scalePosition(int(colours.size()), fraction);
    // On a colour's own position it is returned as it is, without a trip through mix().
    if (at.amount == 0)
        return colours[size_t(at.lower)];
    if (at.amount == 1)
        return colours[size_t(at.upper)];
    return colours[size_t(at.lower)].mix(colours[size_t(at.upper)], at.amount);
}

double barThickness(const std::optional<QString>& size)
{
    if (size == QStringLiteral("xs"))
        return 3;
    if (size == QStringLiteral("m"))
        return 6;
    if (size == QStringLiteral("l"))
        return 10;
    if (size == QStringLiteral("xl"))
        return 14;
    return 4;
}

double tickBarHeight(const std::optional<QString>& size)
{
    if (size == QStringLiteral("xs") || size == QStringLiteral("s"))
        return 12;
    if (size == QStringLiteral("l") || size == QStringLiteral("xl"))
        return 28;
    return 20;
}

QString percentText(double fraction, const QLocale& locale)
{
    return Formatters::percentText(fraction, locale);
}

} // namespace Meters
} // namespace merrowby
