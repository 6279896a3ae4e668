#include "app/system/DisplayAwake.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace merrowby {

namespace {

const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, method);
    // Only a screen saver that runs counts: one merely installed isn't started for this, and its
    // start can't hold up the answer.
    call.setAutoStartService(false);
    return call;
}

// The desktop's inhibition, ended by its cookie, or by the desktop when the connection goes.
class Inhibited final : public DisplayAwake::Hold {
public:
    Inhibited(QDBusConnection session, uint cookie) : m_session(std::move(session)), m_cookie(cookie) {}
    ~Inhibited() override
    {
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        call << m_cookie;
        m_session.call(call, QDBus::NoBlock);
    }

private:
    QDBusConnection m_session;
    uint m_cookie;
};

// The X server's screen saver, suspended for as long as this connection is open.
class Suspended final : public DisplayAwake::Hold {
public:
    explicit Suspended(xcb_connection_t* connection) : m_connection(connection) {}
    ~Suspended() override { xcb_disconnect(m_connection); }

private:
    xcb_connection_t* m_connection;
};

} // namespace

DisplayAwake::DisplayAwake(QDBusConnection session, QString display)
    : m_session(std::move(session)),
      m_display(std::move(display))
{}

QCoro::Task<std::unique_ptr<DisplayAwake::Hold>> DisplayAwake::hold(QString reason) const
{
    // Copied before the wait: this object may be gone when the desktop answers.
    QDBusConnection session = m_session;
    const QString display = m_display;
    if (session.isConnected()) {
        QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
        call << QStringLiteral("Merrowby") << reason;
        const QDBusMessage answer = co_await session.asyncCall(call, callTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
            && answer.arguments().constFirst().typeId() == QMetaType::UInt)
            co_return std::make_unique<Inhibited>(session, answer.arguments().constFirst().toUInt());
        // Not offered, or it failed: the X server's own screen saver is the other way.
    }
    co_return suspendSaver(display);
}

std::unique_ptr<DisplayAwake::Hold> DisplayAwake::suspendSaver(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    if (name.isEmpty())
        return nullptr;
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    auto hold = std::make_unique<Suspended>(connection);
    if (xcb_connection_has_error(connection))
        return nullptr;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return nullptr;
    // Suspend came with version 1.1 of the extension.
    xcb_screensaver_query_version_reply_t* version =
        xcb_screensaver_query_version_reply(connection, xcb_screensaver_query_version(connection, 1, 1), nullptr);
    const bool suspends = version
                          && (version->server_major_version > 1
                              || (version->server_major_version == 1 && version->server_minor_version >= 1));
    std::free(version);
    if (!suspends)
        return nullptr;
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_screensaver_suspend_checked(connection, 1));
    const bool refused = error != nullptr;
    std::free(error);
    if (refused)
        return nullptr;
    return hold;
}

} // namespace merrowby
