#pragma once

// What both ends of the loopback endpoint agree on: the program's listener reads no request
// larger than this, head and body together, and the bridge refuses to send one.

#include <QtGlobal>

namespace merrowby {

namespace Loopback {

inline constexpr qsizetype maxRequestBytes = 2'097'152;

} // namespace Loopback
} // namespace merrowby
