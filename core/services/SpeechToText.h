#pragma once

// Turning recordings into text: the one test of a language code, which transcription,
// translation and the validator share.

#include <QString>

namespace merrowby {

namespace SpeechToText {

// Two or three ASCII letters, then any number of parts of "-" or "_" and 2 to 8 ASCII letters
// or digits: "en", "en-GB", "pt_BR", "zh-Hant". Nothing may stand before or after.
bool isLanguage(const QString& text);

} // namespace SpeechToText
} // namespace merrowby
