#pragma once

// Where a step or source kind runs, as the kind tables say it and the catalogue lists it.

#include <QStringList>

#include <cstdint>

namespace merrowby {

enum class RunsOn : std::uint8_t {
    Everywhere, // the Mac and the iPhone
    Mac,
    Phone,
};

namespace Catalogue {

// The platforms of a kind that runs there, in the order of Catalogue::platforms().
const QStringList& platformsOf(RunsOn where);

} // namespace Catalogue
} // namespace merrowby
