#pragma once

// The language codes speech steps take, like "en-GB" or "pl".

#include <QString>

namespace merrowby {

namespace SpeechToText {

// Two or three letters, then any number of groups of "-" or "_" and 2 to 8 letters or digits,
// the whole text.
bool isLanguage(const QString& text);

} // namespace SpeechToText
} // namespace merrowby
