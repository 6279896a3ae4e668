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

} // namespace Unicode
} // namespace merrowby
