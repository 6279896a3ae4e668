#pragma once

// Apps' keep-awake holds on this desktop, one per app, each remembered in the store's
// "awake.json" so the library can take it up again after a restart. A hold keeps the machine
// from sleeping through a systemd-logind inhibitor lock where logind runs (the file descriptor
// its Inhibit hands back, kept open while the hold lasts); one that keeps the display on too also
// keeps it awake through DisplayAwake (the desktop's screen saver, else the X server's). Only
// where none of these is there does a hold answer that it isn't available here; a logind that
// runs and refuses fails it with logind's error. Nothing is started on demand to answer, so
// every attempt answers alike. The lock is logind's `Inhibit` with "sleep", or "idle:sleep" when
// the display stays on too; a hold with minutes ends by itself on the boot clock. The launch
// makes the one instance; the library takes saved holds up again at launch (`resume`, which the
// launch doesn't wait for) and forgets an app's hold when it stops (`forget`: a hold still being
// taken then keeps nothing). `service` gives each app's runs their AwakeService. Main thread
// only.

#include "app/system/DisplayAwake.h"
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

    // Holds through the logind on `system` (the system bus in the program), and keeps displays
    // awake through the screen saver on `session` or the X display `display` (none when empty).
    KeepAwake(QDBusConnection system, QDBusConnection session, QString display, QObject* parent = nullptr);
    ~KeepAwake() override;

    // Writes the saved list into `store` from now on, and answers the sessions it holds, which
    // become the saved list without being written again.
    std::vector<AwakeSession> adopt(const StoreFiles& store);
    const std::vector<AwakeSession>& saved() const { return m_saved; }

    // Starts or replaces the app's hold, named after the app (`name`), ending by itself after the
    // request's minutes. The new hold is taken before the old one is let go, so the machine can't
    // sleep between them; when it can't be taken, an earlier hold stays. Throws ActionFailure.
    QCoro::Task<void> hold(QString app, QString name, AwakeRequest request);

    // Takes a saved session up again for the time it has left, keeping its saved end: true once
    // it is held, false when it is over or can't be held (the saved list is left to the caller),
    // none when the app was forgotten or held anew meanwhile, so this attempt has nothing to tell.
    QCoro::Task<std::optional<bool>> resume(AwakeSession session);
    // Ends the app's hold, if any; the saved list stays.
    void release(const QString& app);
    // Drops the app's saved session, then ends its hold.
    void forget(const QString& app);
    bool holds(const QString& app) const { return m_held.count(app) > 0; }

    // The keep-awake of one app's runs: a request holds, none forgets. After this object is
    // gone it answers as a desktop without keep-awake.
    std::shared_ptr<AwakeService> service(QString app, QString name);

private:
    // What one hold keeps; each part is let go when it is destroyed.
    struct Locks {
        QDBusUnixFileDescriptor logind; // invalid where logind doesn't run
        std::unique_ptr<DisplayAwake::Hold> display;
    };
    struct Held {
        Locks locks;
        std::unique_ptr<BootClock::Timer> end;
        quint64 generation = 0;
    };

    QDBusMessage inhibitCall(const QString& name, bool display) const;
    // Takes what a hold keeps; throws ActionFailure with the sentence of why it can't.
    QCoro::Task<Locks> take(QString name, bool display);
    void keep(const QString& app, const AwakeRequest& request, Locks locks);
    void setSaved(std::vector<AwakeSession> sessions);

    QDBusConnection m_system;
    DisplayAwake m_display;
    std::map<QString, Held> m_held;
    std::vector<AwakeSession> m_saved;
    std::optional<StoreFiles> m_store;
    quint64 m_generation = 0;
    std::map<QString, quint64> m_forgotten; // forgets of each app, which a hold under way looks at
};

} // namespace merrowby
