#pragma once

// Feedback the person feels or hears: haptics, sounds and speech.

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace merrowby {

namespace Feedback {
struct SpeakRequest {
    QString text;
    std::optional<QString> voice;
    double rate = 0;
};
// The haptic and sound names, in the order agents are shown them.
const QStringList& haptics();
const QStringList& sounds();
} // namespace Feedback

// The base does nothing: feedback that can't be given is no failure.
class FeedbackService {
public:
    virtual ~FeedbackService() = default;

    virtual QCoro::Task<void> haptic(QString kind);
    virtual QCoro::Task<void> playSound(QString sound);
    virtual QCoro::Task<void> speak(Feedback::SpeakRequest request);
};
} // namespace merrowby
