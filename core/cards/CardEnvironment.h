#pragma once

// The view environment values (view::Environment::custom) a window sets for the cards it shows.

#include <QString>

#include <functional>

namespace merrowby {

namespace CardEnvironment {

// bool: the person asked the system to reduce motion; spinners and moving borders stand still.
inline const QString reduceMotion = QStringLiteral("reduceMotion");

// CopyText: puts a text on the desktop's clipboard; absent where there is no clipboard.
inline const QString copyText = QStringLiteral("copyText");
// `secret` marks the copy as a password manager's, so clipboard watchers and histories keep
// no record of it.
using CopyText = std::function<void(const QString& text, bool secret)>;

} // namespace CardEnvironment
} // namespace merrowby
