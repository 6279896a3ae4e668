#pragma once

// What both ends of the loopback endpoint agree on: the program's listener reads no request
// larger than this, head and body together, and the bridge refuses to send one; and what a
// client is told when every connection the listener takes is busy (503 with Retry-After), which
// the bridge tells an agent too once it has waited long enough.

#include <QString>
#include <QtGlobal>

namespace merrowby {

namespace Loopback {

inline constexpr qsizetype maxRequestBytes = 2'097'152;

inline QString busySentence()
{
    return QStringLiteral("Merrowby is busy with other requests: try again in a second");
}

} // namespace Loopback
} // namespace merrowby
