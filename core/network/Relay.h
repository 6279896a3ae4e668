#pragma once

// The relay's names for the user's devices.

#include <QStringView>

namespace merrowby {

namespace Relay {

// "dev_" and six characters of 2-9 and the lower-case letters other than i, l and o, the whole
// text.
bool isDeviceID(QStringView text);

} // namespace Relay
} // namespace merrowby
