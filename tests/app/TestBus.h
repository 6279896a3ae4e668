#pragma once

// A D-Bus bus of a test's own (dbus-daemon --session), ended with the test; nothing of the
// machine's session is touched.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace merrowby {

struct TestBus {
    QProcess daemon;
    QString address; // empty when the bus didn't start

    TestBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~TestBus()
    {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    // A connection of its own under `name` (one name per connection in the process).
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address, name); }
};

} // namespace merrowby
