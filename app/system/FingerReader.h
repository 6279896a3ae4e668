#pragma once

// The fingerprint reader as screen lockers use it: fprintd (`net.reactivated.Fprint`) on the
// system bus, its default device, a finger of the user's enrolled there. Every call to fprintd
// is bounded, so a daemon that is absent or stalled reads as no reader (or a reader that
// failed); only the wait for the finger itself lasts until the person uses the reader or the
// wait is stopped. Every call waits at most `callWaitMs`.
//
// A finger counts when the default reader lists one of the user's (`ListEnrolledFingers`); how it
// is taken is the device's `scan-type`. A check claims the reader, starts `VerifyStart("any")` and
// hears `VerifyStatus` until one that is done (a match, no match, or a failed reader; fprintd
// leaving is a failed reader too) or the wait is stopped, then calls `VerifyStop` and `Release`.
// app/windows' OwnerPanel asks with it. Main thread only.

#include "core/async/Cancellation.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <functional>

namespace merrowby {

class FingerReader {
public:
    static constexpr int callWaitMs = 3000;

    static inline const QString service = QStringLiteral("net.reactivated.Fprint");

    // How the reader takes a finger: laid on it, or swiped across it.
    enum class Scan { Press, Swipe };

    enum class Verdict {
        Match,   // a finger of the user's
        NoMatch, // a finger, but not one of theirs
        Failed,  // the reader or fprintd failed, or fprintd went away
        Stopped, // the wait was stopped first
    };

    // The reader of fprintd on `bus` (the system bus in the program), for `user`.
    FingerReader(QDBusConnection bus, QString user);

    // Whether the default reader holds a finger of the user's, asked anew each time (a finger
    // enrolled since counts); false without fprintd, a reader or a finger.
    QCoro::Task<bool> hasFinger();
    // The way the reader found last takes a finger.
    Scan scan() const { return m_scan; }

    // Claims the reader found last for the user, waits for one check of any of their fingers and
    // lets the reader go again. `retry` hears each time the reader asks for the finger again,
    // with fprintd's status ("verify-retry-scan", "verify-swipe-too-short", …).
    QCoro::Task<Verdict> verify(CancelToken stop, std::function<void(QString status)> retry);

private:
    QDBusConnection m_bus;
    QString m_user;
    QString m_device; // the reader's object path; empty: none found
    Scan m_scan = Scan::Press;
};

} // namespace merrowby
