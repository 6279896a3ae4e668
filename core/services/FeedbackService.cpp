#include "core/services/FeedbackService.h"

namespace merrowby {

QCoro::Task<void> FeedbackService::haptic(QString)
{
    co_return;
}

QCoro::Task<void> FeedbackService::playSound(QString)
{
    co_return;
}

QCoro::Task<void> FeedbackService::speak(Feedback::SpeakRequest)
{
    co_return;
}

} // namespace merrowby
