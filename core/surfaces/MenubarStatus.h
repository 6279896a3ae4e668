#pragma once

// The colours of an app's status in the menu bar: which text colour is hard to read on which
// fill, and the text colour the status takes by itself. Names only; drawing is the renderer's.

#include <QString>

namespace merrowby {

namespace MenubarStatus {

// True when the text colour is the fill's own name, a tone's own hue on that tone (green on
// good, red on bad, gray on neutral, orange on warn), white on a light fill or black on a dark
// one.
bool hardToRead(const QString& fill, const QString& text);
// "black" on the light fills (yellow, mint, cyan), "white" on every other.
QString autoText(const QString& fill);

} // namespace MenubarStatus
} // namespace merrowby
