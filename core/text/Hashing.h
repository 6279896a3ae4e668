#pragma once

// Hash mixing shared by the value types that hash by value.

#include "core/text/Unicode.h"

#include <QHash>
#include <QString>

#include <cstddef>

namespace merrowby {

namespace Hashing {

inline size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The hash of a text under canonical equivalence: canonically equal texts hash alike.
inline size_t canonicalText(const QString& text)
{
    return qHash(Unicode::nfc(text));
}

} // namespace Hashing
} // namespace merrowby
