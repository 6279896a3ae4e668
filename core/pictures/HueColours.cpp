/*
 * Maps hue names to fixed sRGB components in one hash; of() looks a name up through all() and
 * gives nothing when there is no entry.
 */
#include "core/pictures/HueColours.h"

namespace merrowby {

namespace HueColours {

const QHash<QString, Components>& all()
{
    // C++ initialises a function-local static once even when several threads arrive together, so
    // the lookup needs no lock.
    static const QHash<QString, Components> table{
        {QStringLiteral("red"), {1.0, 0.231, 0.188}},      {QStringLiteral("orange"), {1.0, 0.584, 0.0}},
        {QStringLiteral("yellow"), {1.0, 0.8, 0.0}},       {QStringLiteral("green"), {0.204, 0.78, 0.349}},
        {QStringLiteral("mint"), {0.0, 0.78, 0.745}},      {QStringLiteral("teal"), {0.188, 0.69, 0.78}},
        {QStringLiteral("cyan"), {0.196, 0.678, 0.902}},   {QStringLiteral("blue"), {0.0, 0.478, 1.0}},
        {QStringLiteral("indigo"), {0.345, 0.337, 0.839}}, {QStringLiteral("purple"), {0.686, 0.322, 0.871}},
        {QStringLiteral("pink"), {1.0, 0.176, 0.333}},     {QStringLiteral("brown"), {0.635, 0.518, 0.369}},
        {QStringLiteral("gray"), {0.557, 0.557, 0.576}},
    };
    return table;
}

std::optional<Components> of(const QString& hue)
{
    // Names match exactly, case included: "red" is found, "Red" isn't.
    const auto found = all().constFind(hue);
    if (found == all().cend())
        return std::nullopt;
    return *found;
}

} // namespace HueColours
} // namespace merrowby
