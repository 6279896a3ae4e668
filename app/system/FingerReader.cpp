/*
 * Talks to fprintd over D-Bus in two stages: one finds a reader that has a finger enrolled for the
 * user, the other runs a single check on it. They share the device path, so hasFinger has to
 * answer true before verify can do anything but fail. Within a check, the status signal, fprintd
 * leaving the bus and the caller's cancel all meet in one shared Waiting, and the coroutine sleeps
 * on its wake-up until one of them fires.
 */
#include "app/system/FingerReader.h"

#include "app/system/SystemBus_p.h"
#include "ui/desktop/DBusSignal.h"

#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <memory>
#include <optional>

namespace merrowby {

namespace {

const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");

// A call of the device's methods. Built outside the coroutines: GCC 12 mishandles braced
// temporaries inside them.
QDBusMessage deviceCall(const QString& device, const QString& name, const QString& argument = QString())
{
    // A null argument sends none, as for VerifyStop and Release; an empty string that isn't null
    // still goes out as an argument.
    return SystemBus::method(FingerReader::service, device, deviceInterface, name,
                             argument.isNull() ? QVariantList() : QVariantList{argument});
}

QDBusMessage scanTypeCall(const QString& device)
{
    return SystemBus::method(FingerReader::service, device, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("Get"), {deviceInterface, QStringLiteral("scan-type")});
}

bool answered(const QDBusMessage& answer)
{
    return answer.type() == QDBusMessage::ReplyMessage;
}

// The verdict of a status that ends a check.
FingerReader::Verdict verdictOf(const QString& status)
{
    if (status == u"verify-match")
        return FingerReader::Verdict::Match;
    if (status == u"verify-no-match")
        return FingerReader::Verdict::NoMatch;
    // verify-disconnected, verify-unknown-error, and any status a later fprintd ends with.
    return FingerReader::Verdict::Failed;
}

// What a check waits on: the verdict, once one came, and the wake-up of its wait.
struct Waiting {
    std::optional<FingerReader::Verdict> verdict;
    Wakeup done;

    // The first verdict stays: after a match, fprintd leaving the bus fires the wake-up again but
    // can't turn Match into Failed.
    void end(FingerReader::Verdict given)
    {
        if (!verdict)
            verdict = given;
        done.fire();
    }
};

} // namespace

FingerReader::FingerReader(QDBusConnection bus, QString user) : m_bus(std::move(bus)), m_user(std::move(user)) {}

QCoro::Task<bool> FingerReader::hasFinger()
{
    // Cleared before the first wait and set again only after the last, so a lookup that fails or
    // is still under way leaves no earlier reader for verify to claim.
    m_device.clear();
    const QDBusMessage defaultDevice =
        SystemBus::method(service, managerPath, managerInterface, QStringLiteral("GetDefaultDevice"));
    // Three calls run in turn from here, each bounded by callWaitMs, so a stalled fprintd can
    // delay the answer by about 9 seconds at most (3 x 3000 ms).
    const QDBusMessage found = co_await SystemBus::call(m_bus, defaultDevice, callWaitMs);
    if (!answered(found) || found.arguments().isEmpty())
        co_return false;
    const QString device = found.arguments().constFirst().value<QDBusObjectPath>().path();
    if (device.isEmpty())
        co_return false;
    // fprintd answers NoEnrolledPrints for a user without a finger.
    const QDBusMessage fingers = deviceCall(device, QStringLiteral("ListEnrolledFingers"), m_user);
    const QDBusMessage listed = co_await SystemBus::call(m_bus, fingers, callWaitMs);
    if (!answered(listed) || listed.arguments().isEmpty() || listed.arguments().constFirst().toStringList().isEmpty())
        co_return false;
    const QDBusMessage scanType = co_await SystemBus::call(m_bus, scanTypeCall(device), callWaitMs);
    const QString scan = answered(scanType) && !scanType.arguments().isEmpty()
                             ? scanType.arguments().constFirst().value<QDBusVariant>().variant().toString()
                             : QString();
    // Anything but "swipe" counts as a press, a failed property read included: the scan type alone
    // never makes the answer false.
    m_scan = scan == u"swipe" ? Scan::Swipe : Scan::Press;
    m_device = device;
    co_return true;
}

QCoro::Task<FingerReader::Verdict> FingerReader::verify(CancelToken stop, std::function<void(QString status)> retry)
{
    // A copy, because hasFinger may clear or change the member during the waits below, and
    // VerifyStop and Release must reach the same device that was claimed.
    const QString device = m_device;
    if (device.isEmpty())
        co_return Verdict::Failed;
    const QDBusMessage claim = deviceCall(device, QStringLiteral("Claim"), m_user);
    const QDBusMessage claimed = co_await SystemBus::call(m_bus, claim, callWaitMs);
    if (!answered(claimed))
        co_return Verdict::Failed;

    // Heard before the check starts, so no status can come unheard.
    const auto waiting = std::make_shared<Waiting>();
    const std::unique_ptr<DBusSignal> statuses =
        DBusSignal::listen(m_bus, service, device, deviceInterface, QStringLiteral("VerifyStatus"),
                           [waiting, retry](const QDBusMessage& message) {
                               const QList<QVariant> arguments = message.arguments();
                               // A signal of another shape is dropped and the wait goes on.
                               if (arguments.size() < 2 || arguments[0].typeId() != QMetaType::QString)
                                   return;
                               const QString status = arguments[0].toString();
                               // The second argument says whether the check is over:
                               // ("verify-no-match", true) ends it as NoMatch, while
                               // ("verify-retry-scan", false) only reaches retry and the wait
                               // continues.
                               if (arguments[1].toBool())
                                   waiting->end(verdictOf(status));
                               else if (retry)
                                   retry(status);
                           });
    // The wait for the finger has no time limit, so without this watcher an fprintd that exits in
    // the middle of a check would leave it waiting until the caller cancels.
    QDBusServiceWatcher gone(service, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &gone,
                     [waiting] { waiting->end(Verdict::Failed); });
    // Stands as the result when listening or VerifyStart fails; only a check that started replaces
    // it.
    Verdict verdict = Verdict::Failed;
    const QDBusMessage start = deviceCall(device, QStringLiteral("VerifyStart"), QStringLiteral("any"));
    QDBusMessage started;
    if (statuses)
        started = co_await SystemBus::call(m_bus, start, callWaitMs);
    if (statuses && answered(started)) {
        {
            // A cancel fires the wake-up without setting a verdict, which is what the value_or
            // below reads as Stopped. A verdict that came before the cancel still wins.
            const CancelToken::Registration stopping = stop.onCancel([waiting] { waiting->done.fire(); });
            co_await waiting->done;
        }
        verdict = waiting->verdict.value_or(Verdict::Stopped);
        const QDBusMessage verifyStop = deviceCall(device, QStringLiteral("VerifyStop"));
        (void)co_await SystemBus::call(m_bus, verifyStop, callWaitMs);
    }
    // Also reached when listening or VerifyStart failed, since the reader is claimed by then and
    // would otherwise stay claimed. The answer is ignored because the verdict is already settled.
    const QDBusMessage release = deviceCall(device, QStringLiteral("Release"));
    (void)co_await SystemBus::call(m_bus, release, callWaitMs);
    co_return verdict;
}

} // namespace merrowby
