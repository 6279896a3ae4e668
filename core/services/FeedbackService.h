#pragma once

// Feedback the person feels or hears: haptics, sounds and speech.

#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace Feedback {

constexpr qsizetype speakMaxCharacters = 500; // grapheme clusters said by one step
constexpr qint64 minimumGapMs = 1000;         // least time between two sounds (or speeches) of one app
constexpr double slowestRate = 0.5;           // speaking rates, as factors of the normal one
constexpr double fastestRate = 2.0;

struct SpeakRequest {
    QString text;                 // never empty, at most speakMaxCharacters
    std::optional<QString> voice; // a language code (en-GB); none: the default voice
    double rate = 1;              // within slowestRate ... fastestRate

    friend bool operator==(const SpeakRequest&, const SpeakRequest&) = default;
};

// The haptic and sound names, in the order agents are shown them.
const QStringList& haptics();
const QStringList& sounds();

// The resolved value of a "speak" step: a text, or { text, voice, rate }; none when there is
// nothing to say.
std::optional<SpeakRequest> speakRequest(const JSONValue& value);

// The rate gate, shared by the whole process: whether `app` may give feedback of `kind` now,
// at least minimumGapMs after the last one it was allowed; an allowed one is remembered.
bool allow(const QString& app, const QString& kind, const QDateTime& now);

} // namespace Feedback

// The base does nothing: feedback that can't be given is no failure. Members never throw.
class FeedbackService {
public:
    virtual ~FeedbackService() = default;

    virtual QCoro::Task<void> haptic(QString kind);
    virtual QCoro::Task<void> playSound(QString sound);
    virtual QCoro::Task<void> speak(Feedback::SpeakRequest request);
};
} // namespace merrowby
