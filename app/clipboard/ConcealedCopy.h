#pragma once

// A short-lived secret put on the desktop's clipboard by the program itself (a pairing code):
// marked with the password managers' hint, so clipboard watchers and histories keep no record
// of it, and taken off again when it stops working, unless something else was copied since.

#include <QString>

namespace merrowby::ConcealedCopy {

// Puts the text on the clipboard, marked concealed, and clears it after `lifetimeSeconds` of
// boot time unless the clipboard holds something else by then. Nothing without a clipboard.
void copy(const QString& text, double lifetimeSeconds);
// Clears the clipboard when it still holds the text (the secret stopped working early).
void clear(const QString& text);
// Whether the clipboard holds the text, marked concealed.
bool holds(const QString& text);

} // namespace merrowby::ConcealedCopy
