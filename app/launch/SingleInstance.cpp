#include "app/launch/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

#include <unistd.h>

namespace merrowby {

namespace {

// How long one hand-over may take before it is tried again.
constexpr int callTimeoutMs = 5000;
constexpr int retryMs = 50;

bool ownName(QDBusConnection& bus)
{
    QDBusConnectionInterface* names = bus.interface();
    if (!names)
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = names->registerService(
        QString::fromLatin1(SingleInstance::serviceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool handOver(QDBusConnection& bus, const QStringList& links)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(SingleInstance::serviceName), QString::fromLatin1(SingleInstance::objectPath),
        QString::fromLatin1(SingleInstance::interfaceName), QStringLiteral("Open"));
    call << links;
    const QDBusReply<bool> reply = bus.call(call, QDBus::Block, callTimeoutMs);
    return reply.isValid() && reply.value();
}

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus) : m_bus(std::move(bus)) {}

SingleInstance::~SingleInstance()
{
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
    m_bus.unregisterService(QString::fromLatin1(serviceName));
}

SingleInstance::Claim SingleInstance::claim(QDBusConnection bus, const QStringList& links, double waitSeconds)
{
    if (!bus.isConnected())
        return {Outcome::NoBus, nullptr};
    // The object answers before the name is owned, so no hand-over finds the name without it.
    std::unique_ptr<SingleInstance> instance(new SingleInstance(bus));
    if (!bus.registerObject(QString::fromLatin1(objectPath), instance.get(), QDBusConnection::ExportScriptableSlots))
        return {Outcome::NoBus, nullptr};
    const QDeadlineTimer deadline(qint64(waitSeconds * 1000));
    for (;;) {
        if (ownName(bus))
            return {Outcome::Running, std::move(instance)};
        if (handOver(bus, links))
            return {Outcome::HandedOver, nullptr};
        if (deadline.hasExpired())
            return {Outcome::Busy, nullptr};
        QThread::msleep(retryMs);
    }
}

bool SingleInstance::Open(const QStringList& links)
{
    // The session bus is the user's own, but a bus can be shared: only this user's programs
    // hand links over.
    if (calledFromDBus()) {
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (!uid.isValid() || uid.value() != uint(::getuid())) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the same user can hand links over."));
            return false;
        }
    }
    if (m_quitting || links.size() > maxLinks)
        return false;
    if (onOpen)
        onOpen(links);
    return true;
}

} // namespace merrowby
