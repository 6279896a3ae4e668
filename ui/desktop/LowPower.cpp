#include "ui/desktop/LowPower.h"

#include "ui/desktop/DBusSignal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <optional>

namespace merrowby {

namespace {

const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");

QDBusMessage getProfile(const LowPower::Service& service)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service.name), QString::fromLatin1(service.path), properties, QStringLiteral("Get"));
    call.setArguments({QString::fromLatin1(service.name), activeProfile});
    return call;
}

// The profile an answer to Get names; none for an error or an odd answer.
std::optional<QString> profileOf(const QDBusMessage& answer)
{
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = answer.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The profile a PropertiesChanged notice carries in its changed map; none when it only names it.
std::optional<QString> changedProfile(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || !arguments[1].canConvert<QDBusArgument>())
        return std::nullopt;
    const QVariant value = qdbus_cast<QVariantMap>(arguments[1].value<QDBusArgument>()).value(activeProfile);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

LowPower& LowPower::shared()
{
    static LowPower* const instance = new LowPower(QDBusConnection::systemBus());
    return *instance;
}

LowPower::LowPower(QDBusConnection bus) : m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    for (const Service& service : services) {
        if (const std::optional<QString> profile =
                profileOf(m_bus.call(getProfile(service), QDBus::Block, readWaitMs))) {
            m_on = *profile == QLatin1String(powerSaver);
            break;
        }
    }
    // Both names are followed: a daemon that starts, restarts or is replaced later is heard too.
    for (const Service& service : services) {
        const QString name = QString::fromLatin1(service.name);
        if (std::unique_ptr<DBusSignal> signal = DBusSignal::listen(
                m_bus, name, QString::fromLatin1(service.path), properties, QStringLiteral("PropertiesChanged"),
                [this, service, name](const QDBusMessage& message) {
                    if (DBusSignal::changedInterface(message) != name
                        || !DBusSignal::changedProperties(message).contains(activeProfile))
                        return;
                    // The new profile comes with the notice, so quick turns are each heard in
                    // order; one only said to have changed is asked for.
                    if (const std::optional<QString> profile = changedProfile(message))
                        set(*profile == QLatin1String(powerSaver));
                    else
                        read(service);
                }))
            m_signals.push_back(std::move(signal));
    }
}

LowPower::~LowPower() = default;

void LowPower::read(const Service& service)
{
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getProfile(service), readWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (const std::optional<QString> profile = profileOf(watcher->reply()))
            set(*profile == QLatin1String(powerSaver));
    });
}

void LowPower::set(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    Q_EMIT changed();
}

} // namespace merrowby
