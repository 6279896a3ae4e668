#pragma once

// Apps' keep-awake holds on this desktop: each hold is a systemd-logind inhibitor lock (the file
// descriptor logind's Inhibit hands back, kept open while the hold lasts), one per app, and is
// remembered in the store's "awake.json" so the library can take it up again after a restart.
// Without logind a hold answers that it isn't available here. Main thread only.

#include "core/async/BootClock.h"
#include "core/services/AwakeService.h"
#include "core/store/AwakeSessions.h"
#include "core/store/StoreFiles.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class KeepAwake : public QObject {
    Q_OBJECT

public:
    static constexpr int callTimeoutMs = 5000; // logind answers at once; a hung one fails the step

    // Holds through the logind on `bus` (the system bus in the program).
    explicit KeepAwake(QDBusConnection bus, QObject* parent = nullptr);
    ~KeepAwake() override;

    // Writes the saved list into `store` from now on, and answers the sessions it holds, which
    // become the saved list without being written again.
    std::vector<AwakeSession> adopt(const StoreFiles& store);
    const std::vector<AwakeSession>& saved() const { return m_saved; }

    // Starts or replaces the app's hold, named after the app (`name`), ending by itself after the
    // request's minutes. The new lock is taken before the old one is let go, so the machine can't
    // sleep between them; when logind refuses, an earlier hold stays. Throws ActionFailure.
    QCoro::Task<void> hold(QString app, QString name, AwakeRequest request);
    // Takes a saved session up again for the time it has left; false when it is over or there is
    // no bus. It returns at once: the lock is taken when logind answers, unless the app was
    // forgotten or held anew meanwhile, and a refusal forgets the session.
    bool resume(const AwakeSession& session);
    // Ends the app's hold, if any; the saved list stays.
    void release(const QString& app);
    // Drops the app's saved session, then ends its hold.
    void forget(const QString& app);
    bool holds(const QString& app) const { return m_held.count(app) > 0; }

    // The keep-awake of one app's runs: a request holds, none forgets. After this object is
    // gone it answers as a desktop without keep-awake.
    std::shared_ptr<AwakeService> service(QString app, QString name);

private:
    struct Held {
        QDBusUnixFileDescriptor lock;
        std::unique_ptr<BootClock::Timer> end;
        quint64 generation = 0;
    };

    QDBusMessage inhibitCall(const QString& name, bool display) const;
    // The lock of logind's answer; throws ActionFailure with the sentence of its error.
    static QDBusUnixFileDescriptor lockOf(const QDBusMessage& answer);
    void keep(const QString& app, const AwakeRequest& request, QDBusUnixFileDescriptor lock);
    void setSaved(std::vector<AwakeSession> sessions);

    QDBusConnection m_bus;
    std::map<QString, Held> m_held;
    std::vector<AwakeSession> m_saved;
    std::optional<StoreFiles> m_store;
    quint64 m_generation = 0;
    std::map<QString, quint64> m_forgotten; // forgets of each app, which a hold under way looks at
};

} // namespace merrowby
