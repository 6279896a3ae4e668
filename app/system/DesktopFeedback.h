#pragma once

// Feedback on this desktop: sounds from the freedesktop sound theme through libcanberra, speech
// through speech-dispatcher. A desktop has no haptics: a haptic step gives nothing, as on a Mac
// without a haptic trackpad. Nothing here fails: a missing sound server, theme or speech
// service ends quietly. Main thread only; one per process.
//
// Sounds: done is the theme's "complete", alert "dialog-warning", error "dialog-error", tap
// "audio-volume-change", pop "message-new-instant". Speech runs on a thread of its own, since
// speech-dispatcher's calls wait (it is started when none runs); a new speech interrupts the one
// going on and drops one still waiting; the voice is a language code.

#include "core/services/FeedbackService.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class DesktopFeedback final : public FeedbackService {
public:
    DesktopFeedback();
    ~DesktopFeedback() override;

    // The freedesktop sound theme's event that stands for a sound name; none for another name.
    static std::optional<QString> themeSound(const QString& name);
    // speech-dispatcher's rate (-100 ... 100, 0 normal) for a rate factor (0.5 ... 2).
    static int speechRate(double rate);

    QCoro::Task<void> playSound(QString sound) override;
    QCoro::Task<void> speak(Feedback::SpeakRequest request) override;

    // Told on the main thread when a sound has ended (the name, whether it played); for tests.
    std::function<void(const QString& sound, bool played)> soundEnded;
    // Called on the main thread once the last speech has ended and nothing else is said.
    std::function<void()> onFinish;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace merrowby
