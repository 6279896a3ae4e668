#pragma once

// A D-Bus bus of a test's own, ended with the test; nothing of the machine's session is touched.
// Like a session bus but without service folders: a name no test put on it stays absent, never
// started by D-Bus from the machine's services (a notification daemon that can't start here, or
// that answers the test in place of its mock).

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace merrowby {

struct TestBus {
    QTemporaryDir folder; // the bus's configuration
    QProcess daemon;
    QString address; // empty when the bus didn't start

    TestBus()
    {
        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
            return;
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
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
