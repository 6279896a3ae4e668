#include "ui/desktop/DBusSignal.h"

#include "ui/view/Logging.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QVariantMap>

namespace merrowby {

std::unique_ptr<DBusSignal> DBusSignal::listen(QDBusConnection bus, const QString& service, const QString& path,
                                               const QString& interface, const QString& name, Handler handler)
{
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<DBusSignal> signal(new DBusSignal(std::move(handler)));
    if (!bus.connect(service, path, interface, name, signal.get(), SLOT(received(QDBusMessage)))) {
        qCWarning(lcUI, "Merrowby: couldn't listen to %s.%s: %s", qUtf8Printable(interface), qUtf8Printable(name),
                  qUtf8Printable(bus.lastError().message()));
        return nullptr;
    }
    return signal;
}

void DBusSignal::received(const QDBusMessage& message)
{
    if (m_handler)
        m_handler(message);
}

QString DBusSignal::changedInterface(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (message.member() != u"PropertiesChanged" || arguments.isEmpty())
        return {};
    return arguments[0].typeId() == QMetaType::QString ? arguments[0].toString() : QString();
}

QStringList DBusSignal::changedProperties(const QDBusMessage& message)
{
    // The standard signal, and NetworkManager's older one of its own; any other shape names
    // no property.
    if (message.member() != u"PropertiesChanged"
        || (message.signature() != u"sa{sv}as" && message.signature() != u"a{sv}"))
        return {};
    QStringList names;
    for (const QVariant& argument : message.arguments()) {
        // The changed map arrives as a D-Bus argument to be read as a{sv}; anything else that
        // isn't a plain list of names is passed over.
        if (argument.canConvert<QDBusArgument>()) {
            const QDBusArgument map = argument.value<QDBusArgument>();
            if (map.currentType() != QDBusArgument::MapType || map.currentSignature() != u"a{sv}")
                continue;
            QVariantMap changed;
            map >> changed;
            names << changed.keys();
        } else if (argument.typeId() == QMetaType::QStringList) {
            names << argument.toStringList();
        }
    }
    return names;
}

} // namespace merrowby
