#include "app/launch/SingleInstance.h"

#include "app/launch/SingleInstance_p.h"
#include "core/base/Error.h"
#include "core/platform/Expose.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

// Runs `run` for `id` and replies to `call` with what it gave; the run's own sentence when it
// failed. Copies what it needs, so the instance may go meanwhile.
QCoro::Task<void> replyAfterRun(std::function<QCoro::Task<QString>(QString)> run, QString id, QDBusMessage call,
                                QDBusConnection bus, bool withText)
{
    QDBusMessage reply;
    try {
        const QString text = co_await run(std::move(id));
        reply = withText ? call.createReply(text) : call.createReply();
    } catch (const std::exception& failure) {
        const auto* known = dynamic_cast<const Error*>(&failure);
        reply = call.createErrorReply(QDBusError::Failed, known ? known->message : QString::fromUtf8(failure.what()));
    }
    bus.send(reply);
}

const QString quittingSentence = QStringLiteral("Merrowby is quitting");

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus) : m_bus(std::move(bus))
{
    new ApplicationAdaptor(this);
}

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
    if (!bus.registerObject(QString::fromLatin1(objectPath), instance.get(),
                            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors))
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

bool SingleInstance::fromThisUser(const QDBusConnection& bus, const QDBusMessage& call)
{
    // The session bus is the user's own, but a bus can be shared.
    const QDBusReply<uint> uid = bus.interface()->serviceUid(call.service());
    return uid.isValid() && uid.value() == uint(::getuid());
}

bool SingleInstance::Open(const QStringList& links)
{
    if (calledFromDBus() && !fromThisUser(connection(), message())) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the same user can hand links over."));
        return false;
    }
    if (m_quitting || links.size() > maxLinks)
        return false;
    if (onOpen)
        onOpen(links);
    return true;
}

QString SingleInstance::Run(const QString& id)
{
    if (!calledFromDBus())
        return {};
    setDelayedReply(true);
    answerRun(id, message(), connection(), true);
    return {};
}

void SingleInstance::answerRun(const QString& id, const QDBusMessage& call, QDBusConnection bus, bool withText)
{
    if (!fromThisUser(bus, call)) {
        bus.send(call.createErrorReply(QDBusError::AccessDenied,
                                       QStringLiteral("Only the same user can run Merrowby's actions.")));
        return;
    }
    if (m_quitting || !onRun) {
        bus.send(call.createErrorReply(QDBusError::Failed, quittingSentence));
        return;
    }
    (void)replyAfterRun(onRun, id, call, std::move(bus), withText);
}

SingleInstance::RunAnswer SingleInstance::run(QDBusConnection bus, const QString& id, double waitSeconds)
{
    if (!bus.isConnected())
        return {RunAnswer::Outcome::NoBus, {}};
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Run"));
    // A run needs the program running already: asking never starts one.
    call.setAutoStartService(false);
    call << id;
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(waitSeconds * 1000));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {RunAnswer::Outcome::Done, reply.arguments().value(0).toString()};
    const QDBusError error(reply);
    // Without a start the bus answers that no one owns the name.
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {RunAnswer::Outcome::NotRunning, {}};
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return {RunAnswer::Outcome::NotRunning, {}};
    case QDBusError::NoReply:
    case QDBusError::Timeout:
        return {RunAnswer::Outcome::Failed, QStringLiteral("Merrowby didn't answer in time")};
    default:
        return {RunAnswer::Outcome::Failed, error.message()};
    }
}

bool SingleInstance::waitUntilRunning(QDBusConnection bus, double waitSeconds)
{
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    const QDeadlineTimer deadline(qint64(waitSeconds * 1000));
    for (;;) {
        const QDBusReply<bool> owned = names->isServiceRegistered(QString::fromLatin1(serviceName));
        if (owned.isValid() && owned.value())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(retryMs);
    }
}

void ApplicationAdaptor::Activate(const QVariantMap&) {}

// The call's context is the exported object's, not the adaptor's.
void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&)
{
    SingleInstance& self = *m_instance;
    if (!self.calledFromDBus())
        return;
    if (!SingleInstance::fromThisUser(self.connection(), self.message())) {
        self.sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the same user can hand links over."));
        return;
    }
    if (self.m_quitting || uris.size() > SingleInstance::maxLinks) {
        self.sendErrorReply(QDBusError::Failed,
                            self.m_quitting ? quittingSentence : QStringLiteral("Too many links at once."));
        return;
    }
    if (self.onOpen)
        self.onOpen(uris);
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap&)
{
    SingleInstance& self = *m_instance;
    if (!self.calledFromDBus())
        return;
    const std::optional<QString> id = Expose::fromDesktopName(name);
    if (!id) {
        self.sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No card action is named '%1'.").arg(name));
        return;
    }
    if (!parameter.isEmpty()) {
        self.sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("A card action takes no parameter."));
        return;
    }
    self.setDelayedReply(true);
    self.answerRun(*id, self.message(), self.connection(), false);
}

} // namespace merrowby
