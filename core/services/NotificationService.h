#pragma once

// Notifications. Every platform shows one now; one at a set time is the platform's to add.

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace merrowby {

class NotificationService {
public:
    virtual ~NotificationService() = default;

    // Shows a notification now.
    virtual QCoro::Task<void> notify(QString title, QString body) = 0;
    // Shows one at `at`; an id lets it be cancelled. Fails here.
    virtual QCoro::Task<void> schedule(std::optional<QString> id, QString title, QString body, QDateTime at);
    // Cancels a scheduled one. Does nothing here.
    virtual QCoro::Task<void> cancel(QString id);
};
} // namespace merrowby
