#pragma once

// A python3-dbusmock service of a test's own: a template started on a session bus (one of the
// test's own, or the process's), waited for until its name is on the bus, every call it gets
// written to a log of its own, and stopped with the object.

#include "tests/core/async/TestLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

namespace merrowby {

class MockService {
public:
    // On the bus at `address`; the process's session bus when empty.
    explicit MockService(QString address = {}) : m_address(std::move(address)) {}
    ~MockService() { stop(); }
    MockService(const MockService&) = delete;
    MockService& operator=(const MockService&) = delete;

    // Starts `templ` (a template's name or file) with `parameters`, a JSON object (none when
    // empty), and waits up to 10 s for `name` to come up on `bus`; whether it did.
    bool start(const QDBusConnection& bus, const QString& name, const QString& templ, const QString& parameters = {})
    {
        if (!bus.isConnected() || !m_folder.isValid())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!m_address.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_process.setProcessEnvironment(env);
        // What a template that fails says shows in the test's output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("-m"),
                              QStringLiteral("dbusmock"),
                              QStringLiteral("--session"),
                              QStringLiteral("--template"),
                              templ,
                              QStringLiteral("-l"),
                              log()};
        if (!parameters.isEmpty())
            arguments << QStringLiteral("-p") << parameters;
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!m_process.waitForStarted(5000))
            return false;
        const auto registered = [&] { return bus.interface()->isServiceRegistered(name).value(); };
        TestLoop::spinUntil([&] { return registered() || m_process.state() == QProcess::NotRunning; }, 10000);
        return registered();
    }

    // The calls of `method` it got so far, one line each (a call without arguments ends its line).
    QStringList logged(const char* method) const
    {
        QStringList lines;
        QFile file(log());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.contains(QByteArray(" ") + method + ' ') || line.endsWith(QByteArray(" ") + method))
                    lines << QString::fromUtf8(line);
        return lines;
    }

    // Holds the service still, or lets it go on: calls to it wait for their answers meanwhile.
    void pause(bool paused)
    {
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), paused ? SIGSTOP : SIGCONT);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QString log() const { return m_folder.filePath(QStringLiteral("calls.log")); }

    QString m_address;
    QTemporaryDir m_folder;
    QProcess m_process;
};

} // namespace merrowby
