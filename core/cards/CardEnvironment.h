#pragma once

// The view environment values (view::Environment::custom) a window sets for the cards it shows.

#include <QString>

#include <functional>

namespace merrowby {

namespace CardEnvironment {

// bool: the person asked the system to reduce motion; spinners and moving borders stand still.
inline const QString reduceMotion = QStringLiteral("reduceMotion");
// bool: the desktop's power saver is on; animated pictures show their first frame.
inline const QString lowPower = QStringLiteral("lowPower");

// CopyText: puts a text on the desktop's clipboard; absent where there is no clipboard.
inline const QString copyText = QStringLiteral("copyText");
// `secret` marks the copy as a password manager's, so clipboard watchers and histories keep
// no record of it.
using CopyText = std::function<void(const QString& text, bool secret)>;

// KeyModifiers: the view::KeyModifier flags held on the keyboard now, read during a click;
// absent where there is no keyboard (then none are held).
inline const QString keyModifiers = QStringLiteral("keyModifiers");
using KeyModifiers = std::function<unsigned()>;

// std::function<void()>: called after a list row is picked (a quick pop-out closes).
inline const QString cardPicked = QStringLiteral("cardPicked");
// bool: Ctrl+1 to Ctrl+9 pick the first rows of the list that has the keys.
inline const QString rowNumberKeys = QStringLiteral("rowNumberKeys");

} // namespace CardEnvironment
} // namespace merrowby
