/*
 * Sends D-Bus calls as awaitable tasks and unpacks the answers into Qt containers. `properties`
 * joins the steps: `method` builds the request, `call` sends it and `dictionary` reads the answer;
 * the other readers take a variant the caller already has. A reader takes off the variant wrapper
 * and checks the D-Bus signature before it demarshals, so an answer of another shape becomes an
 * empty container and not a half-read one.
 */
#include "app/system/SystemBus_p.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace merrowby::SystemBus {

namespace {

using Settings = QMap<QString, QVariantMap>;

// A variant as a property answer holds it: the inner value of a QDBusVariant.
QVariant unwrapped(const QVariant& value)
{
    // Takes off one layer only; a value that isn't wrapped passes through unchanged.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// The groups of an "a{sa{sv}}" the argument is at, read whole.
Settings groupsOf(const QDBusArgument& argument)
{
    Settings found;
    // The argument works as a cursor: reading moves it on, so each begin needs its end, and the
    // key must be read before the members.
    argument.beginMap();
    while (!argument.atEnd()) {
        QString group;
        QVariantMap members;
        argument.beginMapEntry();
        argument >> group >> members;
        argument.endMapEntry();
        // Simple values are ready to use after this. Containers such as lists of paths can still
        // be raw arguments, which `paths` and `dictionary` accept.
        for (auto it = members.begin(); it != members.end(); ++it)
            it.value() = unwrapped(it.value());
        found.insert(group, members);
    }
    argument.endMap();
    return found;
}

} // namespace

QDBusMessage method(const QString& service, const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, name);
    message.setArguments(arguments);
    return message;
}

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message, int waitMs)
{
    // Without a connection the error reply is made here, so callers test the message type alone
    // and need no separate case for a missing bus.
    if (!bus.isConnected())
        co_return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("The bus isn't there"));
    co_return co_await bus.asyncCall(message, waitMs);
}

QCoro::Task<QVariantMap> properties(QDBusConnection bus, QString service, QString path, QString interface)
{
    const QDBusMessage request = method(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("GetAll"), QVariantList{interface});
    const QDBusMessage answer = co_await call(bus, request);
    // An error and an empty map look the same to the caller, whose lookups then give 0, false or
    // an empty string.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return QVariantMap();
    co_return dictionary(answer.arguments().constFirst());
}

QList<QDBusObjectPath> paths(const QVariant& value)
{
    const QVariant inner = unwrapped(value);
    // The list can come already built or still as a raw argument, and both are taken.
    if (inner.userType() == qMetaTypeId<QList<QDBusObjectPath>>())
        return inner.value<QList<QDBusObjectPath>>();
    if (inner.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = inner.value<QDBusArgument>();
    // Tested before the cast, so a list of plain strings ("as"), for one, gives an empty list.
    if (argument.currentSignature() != u"ao")
        return {};
    return qdbus_cast<QList<QDBusObjectPath>>(argument);
}

QMap<QString, QVariantMap> settings(const QVariant& value)
{
    const QVariant inner = unwrapped(value);
    if (inner.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = inner.value<QDBusArgument>();
    if (argument.currentSignature() != u"a{sa{sv}}")
        return {};
    return groupsOf(argument);
}

QMap<QString, QMap<QString, QVariantMap>> managedObjects(const QVariant& value)
{
    const QVariant inner = unwrapped(value);
    if (inner.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = inner.value<QDBusArgument>();
    if (argument.currentSignature() != u"a{oa{sa{sv}}}")
        return {};
    // The map sorts by path, which is the order `bluetoothOf` relies on when it takes the first
    // adapter.
    QMap<QString, QMap<QString, QVariantMap>> found;
    argument.beginMap();
    while (!argument.atEnd()) {
        QDBusObjectPath path;
        argument.beginMapEntry();
        // Reading the path leaves the cursor at the start of this object's interfaces, exactly
        // where `groupsOf` has to begin. One entry becomes, for example, "/org/bluez/hci0" with
        // "org.bluez.Adapter1" and its properties.
        argument >> path;
        found.insert(path.path(), groupsOf(argument));
        argument.endMapEntry();
    }
    argument.endMap();
    return found;
}

QVariantMap dictionary(const QVariant& value)
{
    const QVariant inner = unwrapped(value);
    // A map that Qt has already built is returned as it is.
    if (inner.userType() == QMetaType::QVariantMap)
        return inner.toMap();
    if (inner.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = inner.value<QDBusArgument>();
    if (argument.currentSignature() != u"a{sv}")
        return {};
    QVariantMap map;
    argument >> map;
    // Values that are variants themselves come out wrapped; what callers read is the value.
    for (auto it = map.begin(); it != map.end(); ++it)
        it.value() = unwrapped(it.value());
    return map;
}

} // namespace merrowby::SystemBus
