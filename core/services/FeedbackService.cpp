#include "core/services/FeedbackService.h"

namespace merrowby {

namespace Feedback {

const QStringList& haptics()
{
    static const QStringList value{QStringLiteral("success"),  QStringLiteral("warning"), QStringLiteral("error"),
                                   QStringLiteral("light"),    QStringLiteral("medium"),  QStringLiteral("heavy"),
                                   QStringLiteral("selection")};
    return value;
}

const QStringList& sounds()
{
    static const QStringList value{QStringLiteral("done"), QStringLiteral("alert"), QStringLiteral("error"),
                                   QStringLiteral("tap"), QStringLiteral("pop")};
    return value;
}

} // namespace Feedback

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
