#pragma once

// English speech to text on the device: an audio file decoded to 16 kHz mono samples with
// QAudioDecoder and read by pocketsphinx with Debian's en-US model
// (/usr/share/pocketsphinx/model/en-us) on a thread of its own, both in the speech module
// (app/modules/SpeechModule.h), opened at the first recording turned into text; one segment per
// stretch of speech between pauses of 0.3 s. Other languages: "Speech to text doesn't support
// <code> on this device"; without the module, as without the model's files, "Couldn't get the
// speech model for en-US: speech recognition isn't installed".

#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace merrowby {

namespace SpeechRecogniser {

// {"text": the words joined with single spaces, "segments": [{"start", "end", "text"}]}, one
// segment per stretch of speech between pauses, times in seconds to a tenth. `language` none
// means the person's own.
QCoro::Task<JSONValue> transcribe(QString file, std::optional<QString> language);

// Whether a language code (or a locale's name) is one the model reads: English.
bool reads(const QString& language);

// The model's folder; MERROWBY_SPEECH_MODEL replaces it, for a test of a missing model.
QString modelFolder();

// The longest wait for a file's samples.
inline constexpr int decodeMilliseconds = 120000;

} // namespace SpeechRecogniser
} // namespace merrowby
