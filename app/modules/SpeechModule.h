#pragma once

// The speech module's face: a recording decoded and heard by pocketsphinx. The program keeps the
// languages, the model's files and the answer's form; the module opens the sound and hears it.

#include "app/modules/Module.h"

#include <QString>

#include <functional>
#include <vector>

namespace merrowby {

class SpeechModule : public Module {
public:
    static constexpr const char* module = "speech";
    static constexpr int version = 1;

    // One stretch of speech between pauses, its times in seconds.
    struct Piece {
        QString text;
        double start = 0;
        double end = 0;
    };
    enum class Stage { Heard, Opening, Hearing };
    // The pieces heard, or the stage that failed and why ("it took too long to read").
    struct Heard {
        std::vector<Piece> pieces;
        Stage failed = Stage::Heard;
        QString failure;
    };

    // Decodes `file` to 16 kHz mono samples (at most `decodeMilliseconds`) and hears them with
    // the English model in `modelFolder` on a thread of its own; `done` is called once, on the
    // calling thread.
    virtual void hear(const QString& file, const QString& modelFolder, int decodeMilliseconds,
                      std::function<void(Heard)> done) = 0;
};

} // namespace merrowby
