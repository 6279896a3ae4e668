#include "app/launch/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace merrowby {

namespace {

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

// Taken; refused (the program is quitting, or it went): try again; unanswered in time.
enum class HandOver { Taken, Refused, Unanswered };

HandOver handOver(QDBusConnection& bus, const QStringList& links, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(SingleInstance::serviceName), QString::fromLatin1(SingleInstance::objectPath),
        QString::fromLatin1(SingleInstance::interfaceName), QStringLiteral("Open"));
    call << links;
    QElapsedTimer clock;
    clock.start();
    const QDBusReply<bool> reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.isValid())
        return reply.value() ? HandOver::Taken : HandOver::Refused;
    // A call that ran out of time may still wait in the running program's queue; one that ended
    // early found no program (it quit meanwhile) and can be tried again.
    const QDBusError::ErrorType error = reply.error().type();
    const bool timedOut = (error == QDBusError::NoReply || error == QDBusError::Timeout)
                          && clock.elapsed() >= std::max(timeoutMs - 50, 0);
    return timedOut ? HandOver::Unanswered : HandOver::Refused;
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
    // More links than one call may carry go in calls of at most maxLinks, in order.
    std::vector<QStringList> batches;
    for (qsizetype at = 0; at < links.size(); at += maxLinks)
        batches.push_back(links.mid(at, maxLinks));
    if (batches.empty())
        batches.emplace_back();
    std::size_t next = 0;
    const QDeadlineTimer deadline(qint64(waitSeconds * 1000));
    for (;;) {
        // Once the running program took some of the links it has the rest to come.
        if (next == 0 && ownName(bus))
            return {Outcome::Running, std::move(instance)};
        // One call may wait the whole time: a running program busy with its launch answers late,
        // and a second call sent meanwhile would have it open the same links twice.
        switch (handOver(bus, batches[next], int(std::max<qint64>(deadline.remainingTime(), 1)))) {
        case HandOver::Taken:
            if (++next == batches.size())
                return {Outcome::HandedOver, nullptr};
            continue;
        case HandOver::Unanswered:
            return {Outcome::Busy, nullptr};
        case HandOver::Refused:
            break;
        }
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
