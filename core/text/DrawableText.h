#pragma once

// Outside text made safe to draw as it is: control characters (C0, DEL, C1) and the bidi
// embedding, override and isolate marks (which could reorder the words drawn around the text)
// become U+FFFD, so they show instead of acting; line breaks and tabs are kept when `keepLines`
// is on and become spaces otherwise (a carriage return before a line break goes with it; the
// Unicode line and paragraph separators are line breaks).

#include <QString>

namespace merrowby {

namespace Unicode {

QString drawable(const QString& text, bool keepLines);

// The same on one line for a text shown as written (a quoted value): tabs and carriage returns
// stay as they are; line breaks become spaces.
QString drawableAsWritten(const QString& text);

} // namespace Unicode
} // namespace merrowby
