#pragma once

// The view environment values (view::Environment::custom) a window sets for the cards it shows.

#include <QString>

namespace merrowby {

namespace CardEnvironment {

// bool: the person asked the system to reduce motion; spinners and moving borders stand still.
inline const QString reduceMotion = QStringLiteral("reduceMotion");
// bool: the desktop's power saver is on; animated pictures show their first frame.
inline const QString lowPower = QStringLiteral("lowPower");

} // namespace CardEnvironment
} // namespace merrowby
