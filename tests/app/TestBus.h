#pragma once

// A D-Bus bus of a test's own, ended with the test; nothing of the machine's session is
// touched. It is a session bus that knows no service folders: a desktop service installed on
// the machine (a notification daemon, say) can't be started on it by a call that looks for a
// service the test left out on purpose. A test can give it a folder of service files of its own.

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace merrowby {

struct TestBus {
    QTemporaryDir folder;
    QProcess daemon;
    QString address; // empty when the bus didn't start

    // `services`: a folder of service files the bus may start services from; none when empty.
    explicit TestBus(const QString& services = {})
    {
        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        const QByteArray serviceFolder =
            services.isEmpty() ? QByteArray() : "<servicedir>" + services.toHtmlEscaped().toUtf8() + "</servicedir>";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)
            || file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                          + serviceFolder
                          + "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                            "</busconfig>\n")
                   < 0)
            return;
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~TestBus()
    {
        // A name connects anew on the next bus, also when a test runs again.
        for (const QString& name : names)
            QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    // A connection of its own under `name` (one name per connection while the bus lives).
    QDBusConnection connect(const QString& name)
    {
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

private:
    QStringList names;
};

} // namespace merrowby
