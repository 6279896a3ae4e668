#pragma once

// The user's Shortcuts: what the system accepts as the name of one.

#include <QString>

namespace merrowby {

namespace AppleShortcuts {

// Longest usable name, in Unicode scalars (code points).
inline constexpr int maxName = 100;

// True when the text can name a Shortcut: not empty, no white space at either end, at most
// `maxName` scalars, no "$", not starting with "-", and no line break anywhere.
bool isName(const QString& text);

} // namespace AppleShortcuts
} // namespace merrowby
