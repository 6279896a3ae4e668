#pragma once

// A D-Bus bus of a test's own (a session bus), ended with the test; nothing of the machine's
// session is touched. It starts no service on demand: a name is served only by what the test
// starts itself, never by a desktop service the machine happens to have installed.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace merrowby {

struct TestBus {
    QTemporaryFile config;
    QProcess daemon;
    QString address; // empty when the bus didn't start

    TestBus()
    {
        // The session bus's own rules, without its service folders.
        if (config.open()) {
            config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
            config.close();
        }
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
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
