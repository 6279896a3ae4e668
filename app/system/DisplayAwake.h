#pragma once

// Keeping the display awake for a keep-awake hold: the desktop's own
// org.freedesktop.ScreenSaver `Inhibit` on the session bus where the desktop offers it, else the
// X server's screen saver suspended (MIT-SCREEN-SAVER's Suspend, which holds off the server's
// DPMS timeouts too). Each ends with its connection, so a crash leaves nothing switched off, and
// DPMS is never turned off by hand. Main thread only.

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <memory>

namespace merrowby {

class DisplayAwake {
public:
    static constexpr int callTimeoutMs = 5000; // the desktop answers at once; a hung one isn't waited for

    // One display kept awake, let go when destroyed.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    // Asks the desktop on `session`, else the X display `display` (none when empty).
    DisplayAwake(QDBusConnection session, QString display);

    // Keeps the display awake, the desktop told `reason`; none where neither way is there.
    QCoro::Task<std::unique_ptr<Hold>> hold(QString reason) const;

private:
    // The X server's screen saver suspended on a connection of its own; none where it can't be.
    static std::unique_ptr<Hold> suspendSaver(const QString& display);

    QDBusConnection m_session;
    QString m_display;
};

} // namespace merrowby
