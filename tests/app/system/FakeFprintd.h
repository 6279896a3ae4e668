#pragma once

// A fake fprintd on a bus of a test's own: tests/scripts/fprintd.py, a python3-dbusmock template,
// started with its parameters, its reader touched as a finger touches it (the VerifyStatus
// signal, sent through the mock interface), and the calls it got counted from its log.

#include "tests/app/MockService.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

namespace merrowby {

class FakeFprintd {
public:
    static inline const QString name = QStringLiteral("net.reactivated.Fprint");
    static inline const QString device = QStringLiteral("/net/reactivated/Fprint/Device/0");

    // On `connection`'s bus, whose address is `address`.
    FakeFprintd(QDBusConnection connection, QString address)
        : m_connection(std::move(connection)),
          m_service(std::move(address))
    {}

    // Starts it with `parameters` (the template's, as JSON); whether it came up.
    bool start(const QString& parameters = {})
    {
        return m_service.start(m_connection, name, MERROWBY_SOURCE_DIR "/tests/scripts/fprintd.py", parameters);
    }
    void stop() { m_service.stop(); }
    void pause(bool paused) { m_service.pause(paused); }

    // The reader's status as it sends it; `done` ends the check. Whether it was sent.
    bool touch(const QString& status, bool done = true)
    {
        QDBusMessage emit = QDBusMessage::createMethodCall(name, device, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                           QStringLiteral("EmitSignal"));
        emit.setArguments({QStringLiteral("net.reactivated.Fprint.Device"), QStringLiteral("VerifyStatus"),
                           QStringLiteral("sb"), QVariantList{status, done}});
        return m_connection.call(emit, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

    // The calls of `method` it answered, and those it answered with an error.
    int calls(const char* method) const { return int(m_service.logged(method).size()) - raised(method); }
    int raised(const char* method) const
    {
        return int(m_service.logged(method)
                       .filter(QStringLiteral(" ") + QLatin1String(method) + QStringLiteral(" raised:"))
                       .size());
    }
    // Until it has answered `method` `count` times in all.
    bool waitForCalls(const char* method, int count) const
    {
        return TestLoop::spinUntil([&] { return calls(method) >= count; }, 10000);
    }

private:
    QDBusConnection m_connection;
    MockService m_service;
};

} // namespace merrowby
