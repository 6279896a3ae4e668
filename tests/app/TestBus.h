#pragma once

// A private D-Bus bus for one test: its own dbus-daemon, ended with the value.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace merrowby {

struct TestBus {
    QProcess daemon;
    QString address; // empty when the daemon didn't start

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

    // A connection of its own to the bus, under a name unique in the process.
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address, name); }
};

} // namespace merrowby
