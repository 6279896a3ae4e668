#pragma once

// The sRGB colours of the thirteen hue names, shared by drawings, composed pictures and the
// canvas views so that a hue looks the same in each. Built once on first use, then only read:
// safe on any thread.

#include <QHash>
#include <QString>

#include <optional>

namespace merrowby {

namespace HueColours {

// Components from 0 to 1, opaque.
struct Components {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const Components&, const Components&) = default;
};

// Every hue name with its colour.
const QHash<QString, Components>& all();
// The hue's colour; none for a name that isn't a hue.
std::optional<Components> of(const QString& hue);

} // namespace HueColours
} // namespace merrowby
