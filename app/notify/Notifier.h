#pragma once

// Apps' notifications on the desktop's notification server (org.freedesktop.Notifications).
// A notice shows now, or at a time under an app-chosen key that a later notice with the same key
// moves and a cancel takes back. The server has no schedule of its own, so the program keeps the
// pending notices: each waits on boot time, and the list is saved in one file (keys live inside
// it, never in a file name) so a restart arms them again; one that fell due meanwhile shows at
// once. A desktop without a notification server is notifications turned off: notices succeed,
// show nothing, and each is logged.
//
// Main thread only. Texts are escaped when the server reads markup in them.

#include "core/async/BootClock.h"
#include "core/grants/EventLog.h"
#include "core/services/NotificationService.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class Notifier : public QObject {
public:
    static constexpr double shortestDelay = 1;  // a time closer than this shows at once
    static constexpr double dueSoon = 3;        // a sparing cancel keeps a notice this close
    static constexpr double justDelivered = 60; // ...and a notice delivered this recently
    static constexpr int callTimeoutMs = 10000;

    // `pendingFile`: where the pending notices are kept; none: they live only in memory.
    // `log`: where notices that couldn't be shown are logged.
    Notifier(QDBusConnection bus, std::optional<QString> pendingFile, std::optional<EventLog> log);
    ~Notifier() override;

    // The identifier of a notice: "merrowby.at/<app>/<key>" with a key, else "<app>-<UUID>".
    static QString identifier(const QString& app, const std::optional<QString>& key);
    // The program's own icon as a notice names it: "merrowby" where the icon theme of one of the
    // data folders holds it (an installed program), else the URL of `iconFile` (a build run from
    // its tree); none when neither is there.
    static QString appIcon(const QStringList& dataFolders, const QString& iconFile);

    // Shows a notice now, or at `at` (seconds since 1970) when that is a second or more ahead.
    // Throws ActionFailure when the server refuses it.
    QCoro::Task<void> schedule(QString app, std::optional<QString> key, QString title, QString body,
                               std::optional<double> at);
    // Takes a keyed notice back; `sparing` keeps one about to show or just shown. Never fails.
    QCoro::Task<void> cancel(QString app, QString key, bool sparing);
    // Arms the saved pending notices again; those already due show now.
    void restore();

    // The notification service of one app's runs.
    std::shared_ptr<NotificationService> service(QString app, bool sparing);

    // What waits, by identifier (tests and the saved list).
    QStringList pending() const;
    // The current time, seconds since 1970; tests move it.
    std::function<double()> now;

private:
    struct Pending {
        QString app;
        QString title;
        QString body;
        double at = 0;
        std::shared_ptr<BootClock::Timer> timer;
    };
    struct Delivered {
        uint serverID = 0;
        double at = 0;
    };

    QCoro::Task<void> show(QString identifier, QString app, QString title, QString body);
    QCoro::Task<bool> readsMarkup();
    void arm(const QString& identifier, Pending pending);
    void save() const;
    void close(const QString& identifier);

    QDBusConnection m_bus;
    std::optional<QString> m_pendingFile;
    std::optional<EventLog> m_log;
    std::optional<bool> m_markup;
    QHash<QString, Pending> m_pending;
    QHash<QString, Delivered> m_delivered;
};

} // namespace merrowby
