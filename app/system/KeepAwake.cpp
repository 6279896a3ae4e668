#include "app/system/KeepAwake.h"

#include "core/async/ActionErrors.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDateTime>
#include <QPointer>

namespace merrowby {

namespace {

QString unavailable()
{
    return QStringLiteral("Keeping the device awake isn't available here");
}

// Whether the error says logind isn't there, rather than that it refused.
bool absent(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return true;
    default:
        // The bus's answer to a call that may not start its service, for a name nobody owns.
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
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

KeepAwake::KeepAwake(QDBusConnection system, QDBusConnection session, QString display, QObject* parent)
    : QObject(parent),
      m_system(std::move(system)),
      m_display(std::move(session), std::move(display))
{}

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
    // A logind that doesn't run isn't started for this: the bus answers at once that it isn't
    // there, where starting it could keep the answer waiting past the call's time.
    call.setAutoStartService(false);
    return call;
}

QCoro::Task<KeepAwake::Locks> KeepAwake::take(QString name, bool display)
{
    QPointer<KeepAwake> self(this);
    Locks locks;
    if (m_system.isConnected()) {
        QDBusConnection system = m_system;
        const QDBusMessage answer = co_await system.asyncCall(inhibitCall(name, display), callTimeoutMs);
        if (!self)
            throw ActionFailure(unavailable()); // a lock taken closes with the answer
        if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
            locks.logind = qvariant_cast<QDBusUnixFileDescriptor>(answer.arguments().constFirst());
        if (!locks.logind.isValid() && !absent(QDBusError(answer))) {
            // One that runs and refuses fails the hold, whatever else could be held.
            const QDBusError error(answer);
            const QString code = error.isValid() ? error.name() : QStringLiteral("no lock");
            throw ActionFailure(QStringLiteral("systemd-logind didn't keep the computer awake (error ") + code
                                + QStringLiteral(")"));
        }
    }
    if (display) {
        locks.display = co_await m_display.hold(QStringLiteral("Merrowby: ") + name);
        if (!self)
            throw ActionFailure(unavailable());
    }
    if (!locks.logind.isValid() && !locks.display)
        throw ActionFailure(unavailable());
    co_return locks;
}

QCoro::Task<void> KeepAwake::hold(QString app, QString name, AwakeRequest request)
{
    QPointer<KeepAwake> self(this);
    const quint64 forgotten = m_forgotten[app];
    Locks locks = co_await take(name, request.display);
    if (!self)
        throw ActionFailure(unavailable()); // what was taken goes with it
    // The app stopped (or stopped keeping awake) while the hold was being taken: it goes at once.
    if (m_forgotten[app] != forgotten)
        co_return;
    keep(app, request, std::move(locks));
    setSaved(
        AwakeSessions::starting(m_saved, app, name, request.display, request.minutes, QDateTime::currentDateTimeUtc()));
}

QCoro::Task<std::optional<bool>> KeepAwake::resume(AwakeSession session)
{
    const std::vector<AwakeSessions::Resume> due = AwakeSessions::resuming({session}, QDateTime::currentDateTimeUtc());
    if (due.empty())
        co_return false;
    const QString app = session.app;
    const AwakeRequest request{session.display, due.front().minutes};
    const quint64 forgotten = m_forgotten[app];
    const auto found = m_held.find(app);
    const quint64 generation = found == m_held.end() ? 0 : found->second.generation;
    QPointer<KeepAwake> self(this);
    std::optional<Locks> locks;
    try {
        locks = co_await take(session.name, session.display);
    } catch (const ActionFailure&) {
        // Told as a refusal below, once it is known nobody settled the app's hold meanwhile.
    }
    if (!self)
        co_return std::nullopt;
    // Forgotten, or held anew, while it was being taken: what was taken isn't wanted.
    const auto now = m_held.find(app);
    if (m_forgotten[app] != forgotten || (now == m_held.end() ? 0 : now->second.generation) != generation)
        co_return std::nullopt;
    if (!locks)
        co_return false;
    // The saved session keeps its end: only the live hold is taken again.
    keep(app, request, std::move(*locks));
    co_return true;
}

void KeepAwake::keep(const QString& app, const AwakeRequest& request, Locks locks)
{
    // The new hold is already taken: the old one goes only now.
    release(app);
    Held held{std::move(locks), nullptr, ++m_generation};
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
    // Dropping the descriptor closes the lock, which logind then lets go; the display's hold
    // ends with its own.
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
