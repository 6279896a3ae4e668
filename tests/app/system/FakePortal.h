#pragma once

// The desktop portal's Settings on a bus of the test's own: python3-dbusmock running the template
// tests/scripts/portal_settings.py, which answers ReadAll with the settings it was started with
// and emits SettingChanged for each `change`. Without `start`, the bus has no portal.

#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

namespace merrowby {

class FakePortal {
public:
    FakePortal() : m_connection(m_bus.connect(QStringLiteral("portal-test-%1").arg(++count))), m_mock(m_bus.address) {}
    ~FakePortal()
    {
        m_mock.stop();
        QDBusConnection::disconnectFromBus(m_connection.name());
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // A connection to the bus for the reader under test.
    const QDBusConnection& bus() const { return m_connection; }

    // Starts the portal with `appearance`, the keys of "org.freedesktop.appearance" as a JSON
    // object (`{"color-scheme": 1}`); whether it came up on the bus.
    bool start(const QString& appearance)
    {
        return m_mock.start(m_connection, QStringLiteral("org.freedesktop.portal.Desktop"),
                            QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/portal_settings.py"),
                            QStringLiteral(R"({"settings": {"org.freedesktop.appearance": %1}})").arg(appearance));
    }

    // Stores a value in `ns` and emits SettingChanged for it; whether the portal took it.
    bool change(const QString& key, const QVariant& value,
                const QString& ns = QStringLiteral("org.freedesktop.appearance"))
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("Change"));
        call << ns << key << QVariant::fromValue(QDBusVariant(value));
        return m_connection.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

private:
    TestBus m_bus;
    QDBusConnection m_connection;
    MockService m_mock;
    static inline int count = 0;
};

} // namespace merrowby
