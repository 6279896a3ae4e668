#include "app/system/KeepAwake.h"

#include "core/async/ActionErrors.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QPointer>

namespace merrowby {

namespace {

QString unavailable()
{
    return QStringLiteral("Keeping the device awake isn't available here");
}

class AppKeepAwake final : public AwakeService {
public:
    AppKeepAwake(QPointer<KeepAwake> keeper, QString app, QString name)
        : m_keeper(std::move(keeper)),
          m_app(std::move(app)),
          m_name(std::move(name))
    {}

    QCoro::Task<void> keep(std::optional<AwakeRequest> request) override
    {
        if (!m_keeper)
            throw ActionFailure(unavailable());
        if (request)
            co_await m_keeper->hold(m_app, m_name, *request);
        else
            m_keeper->forget(m_app);
    }

private:
    QPointer<KeepAwake> m_keeper;
    QString m_app;
    QString m_name;
};

} // namespace

KeepAwake::KeepAwake(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

KeepAwake::~KeepAwake() = default;

std::vector<AwakeSession> KeepAwake::adopt(const StoreFiles& store)
{
    m_store = store;
    m_saved = store.awakeSessions();
    return m_saved;
}

QDBusMessage KeepAwake::inhibitCall(const QString& name, bool display) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // "idle" keeps the session (and its display) from going idle; "sleep" the machine from
    // suspending.
    call << (display ? QStringLiteral("idle:sleep") : QStringLiteral("sleep")) << QStringLiteral("Merrowby")
         << QStringLiteral("Merrowby: ") + name << QStringLiteral("block");
    return call;
}

QDBusUnixFileDescriptor KeepAwake::lockOf(const QDBusMessage& answer)
{
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
        const auto lock = qvariant_cast<QDBusUnixFileDescriptor>(answer.arguments().constFirst());
        if (lock.isValid())
            return lock;
    }
    const QDBusError error(answer);
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        throw ActionFailure(unavailable());
    default:
        break;
    }
    const QString code = error.isValid() ? error.name() : QStringLiteral("no lock");
    throw ActionFailure(QStringLiteral("systemd-logind didn't keep the computer awake (error ") + code
                        + QStringLiteral(")"));
}

QCoro::Task<void> KeepAwake::hold(QString app, QString name, AwakeRequest request)
{
    if (!m_bus.isConnected())
        throw ActionFailure(unavailable());
    QPointer<KeepAwake> self(this);
    const quint64 forgotten = m_forgotten[app];
    const QDBusMessage answer = co_await m_bus.asyncCall(inhibitCall(name, request.display), callTimeoutMs);
    QDBusUnixFileDescriptor lock = lockOf(answer);
    if (!self)
        throw ActionFailure(unavailable()); // the lock closes with it
    // The app stopped (or stopped keeping awake) while logind answered: the lock goes at once.
    if (m_forgotten[app] != forgotten)
        co_return;
    keep(app, request, std::move(lock));
    setSaved(
        AwakeSessions::starting(m_saved, app, name, request.display, request.minutes, QDateTime::currentDateTimeUtc()));
}

bool KeepAwake::resume(const AwakeSession& session)
{
    const std::vector<AwakeSessions::Resume> due = AwakeSessions::resuming({session}, QDateTime::currentDateTimeUtc());
    if (due.empty() || !m_bus.isConnected())
        return false;
    const QString app = session.app;
    const AwakeRequest request{session.display, due.front().minutes};
    const quint64 forgotten = m_forgotten[app];
    const auto found = m_held.find(app);
    const quint64 generation = found == m_held.end() ? 0 : found->second.generation;
    // Not waited for: a slow logind mustn't hold up the launch or a reload.
    auto* answer =
        new QDBusPendingCallWatcher(m_bus.asyncCall(inhibitCall(session.name, session.display), callTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer, app, request, forgotten, generation] {
        answer->deleteLater();
        // Forgotten, or held anew, while logind answered: this lock isn't wanted (it closes here).
        const auto now = m_held.find(app);
        if (m_forgotten[app] != forgotten || (now == m_held.end() ? 0 : now->second.generation) != generation)
            return;
        try {
            // The saved session keeps its end: only the live hold is taken again.
            keep(app, request, lockOf(answer->reply()));
        } catch (const ActionFailure&) {
            // Refused: the session can't go on, so it isn't kept for the next launch either.
            forget(app);
        }
    });
    return true;
}

void KeepAwake::keep(const QString& app, const AwakeRequest& request, QDBusUnixFileDescriptor lock)
{
    // The new lock is already held: the old one goes only now.
    release(app);
    Held held{std::move(lock), nullptr, ++m_generation};
    if (request.minutes) {
        const quint64 generation = held.generation;
        held.end = std::make_unique<BootClock::Timer>(*request.minutes * 60, [this, app, generation] {
            // Not from inside the timer's own notice, which forgetting destroys.
            QMetaObject::invokeMethod(
                this,
                [this, app, generation] {
                    const auto found = m_held.find(app);
                    if (found != m_held.end() && found->second.generation == generation)
                        forget(app);
                },
                Qt::QueuedConnection);
        });
    }
    m_held[app] = std::move(held);
}

void KeepAwake::release(const QString& app)
{
    // Dropping the descriptor closes the lock, which logind then lets go.
    m_held.erase(app);
}

void KeepAwake::forget(const QString& app)
{
    ++m_forgotten[app];
    setSaved(AwakeSessions::forgetting(m_saved, app));
    release(app);
}

void KeepAwake::setSaved(std::vector<AwakeSession> sessions)
{
    if (sessions == m_saved)
        return;
    m_saved = std::move(sessions);
    if (m_store)
        m_store->saveAwakeSessions(m_saved);
}

std::shared_ptr<AwakeService> KeepAwake::service(QString app, QString name)
{
    return std::make_shared<AppKeepAwake>(QPointer<KeepAwake>(this), std::move(app), std::move(name));
}

} // namespace merrowby
