#pragma once

// A PulseAudio server of a test's own and pactl, the test's own way of looking at it.

#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace PulseServers {

inline const QString pactl = QStringLiteral("/usr/bin/pactl");

// pactl's plain answer, the test's own way of looking.
inline QString ask(const QStringList& arguments)
{
    QProcess process;
    process.start(pactl, arguments);
    process.waitForFinished(10000);
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A PulseAudio server in a folder of its own, reached through PULSE_SERVER: the outputs
// "speakers" (Speakers) and "headphones" (Headphones), the input "microphone" (Microphone).
struct PulseServer {
    QTemporaryDir folder;
    QProcess server;
    QByteArray oldServer = qgetenv("PULSE_SERVER");
    bool ready = false;

    PulseServer()
    {
        const QString socket = folder.filePath("native");
        QDir(folder.path()).mkpath("runtime");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", folder.path());
        env.insert("XDG_RUNTIME_DIR", folder.filePath("runtime"));
        env.remove("PULSE_SERVER");
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start("/usr/bin/pulseaudio",
                     {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                      "--log-target=stderr", "--log-level=error",
                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                      "--load=module-null-sink sink_name=speakers sink_properties=device.description=Speakers",
                      "--load=module-null-sink sink_name=headphones sink_properties=device.description=Headphones",
                      "--load=module-null-source source_name=microphone "
                      "description=Microphone"});
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        ready = TestLoop::spinUntil(
            [&] {
                QProcess info;
                info.start(pactl, {"info"});
                return info.waitForFinished(2000) && info.exitCode() == 0;
            },
            10000);
    }
    ~PulseServer()
    {
        server.terminate();
        if (!server.waitForFinished(3000))
            server.kill();
        server.waitForFinished(3000);
        if (oldServer.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", oldServer);
    }
};

} // namespace PulseServers
} // namespace merrowby
