/*
 * Relays desktop notices to subscribers and reads the current values for them. A notice enters
 * through Reports, crosses to the watcher's thread on the relay, passes through changed() into the
 * burst gate, and leaves through deliver(), which calls the handlers that asked for the item. A
 * handler gets no value with the call; snapshot() fetches values separately. m_started holds the
 * items already observed, so start() does nothing for them again, and items that could not start
 * wait for startPending().
 */
#include "core/sources/ActivityWatch.h"

#include "core/sources/NoticeBursts.h"

#include <QCoreApplication>

namespace merrowby {

namespace {

// The items the desktop reads itself; the front app and the wake and sleep times are the
// watcher's own rules over the desktop's answers.
const QStringList& plainItems()
{
    static const QStringList items{"mic", "camera", "running", "locked", "idle", "display_asleep"};
    return items;
}

} // namespace

void ActivityWatch::Reports::changed(const QString& item) const
{
    if (!m_relay)
        return;
    // The posted step captures the watcher and a copy of the item, not this Reports, which may be
    // gone when the step runs.
    ActivityWatch* watch = m_watch;
    m_relay->post([watch, item] { watch->changed(item); });
}

void ActivityWatch::Reports::woke() const
{
    if (!m_relay)
        return;
    ActivityWatch* watch = m_watch;
    m_relay->post([watch] { watch->woke(); });
}

ActivityWatch& ActivityWatch::shared()
{
    static ActivityWatch* const watch = new ActivityWatch();
    return *watch;
}

ActivityWatch::ActivityWatch(double delay, double idleSeconds)
    : m_ownPid(QCoreApplication::applicationPid()),
      m_idleSeconds(idleSeconds),
      m_relay(std::make_shared<NoticeRelay>(&m_context)),
      m_bursts(std::make_unique<NoticeBursts>([this](const QString& item) { deliver(item); }, delay))
{}

ActivityWatch::~ActivityWatch()
{
    // Copies of Reports share ownership of the relay and can outlive the watcher, while their
    // posted steps hold a bare pointer to it, so the relay is closed explicitly.
    m_relay->close();
}

void ActivityWatch::setObserver(std::shared_ptr<Observer> observer)
{
    m_observer = std::move(observer);
    startPending();
}

void ActivityWatch::setOwnPid(qint64 pid)
{
    m_ownPid = pid;
}

Subscription ActivityWatch::subscribe(const QStringList& items, Handler handler)
{
    Subscription subscription = m_subscribers.add(std::move(handler), QSet<QString>(items.begin(), items.end()));
    for (const QString& item : items)
        start(item);
    return subscription;
}

void ActivityWatch::stopIdleWhenUnasked()
{
    if (m_subscribers.any([](const QSet<QString>& items) { return items.contains(QStringLiteral("idle")); }))
        return;
    m_idleTimer.reset();
    // Without this, start() would take idle for running and the next subscriber would get no tick.
    m_started.remove(QStringLiteral("idle"));
}

void ActivityWatch::startPending()
{
    QStringList waiting;
    for (const QString& item : Activity::items())
        if (!m_started.contains(item)
            && m_subscribers.any([&item](const QSet<QString>& items) { return items.contains(item); }))
            waiting << item;
    for (const QString& item : waiting)
        start(item);
}

void ActivityWatch::start(const QString& item)
{
    if (m_started.contains(item) || !Activity::items().contains(item))
        return;
    // Comes before the observer check because the tick needs no desktop: idle notices run even
    // with no observer set.
    if (item == u"idle") {
        // A tick that says "read the idle time again"; it reads nothing itself.
        m_idleTimer = std::make_unique<QTimer>();
        m_idleTimer->setInterval(int(m_idleSeconds * 1000));
        QObject::connect(m_idleTimer.get(), &QTimer::timeout, &m_context, [this] { changed(QStringLiteral("idle")); });
        m_idleTimer->start();
        m_started.insert(item);
        return;
    }
    if (!m_observer)
        return;
    // No notice need come for the app already in front, so it is looked up once here.
    if (item == u"front_app")
        rememberFront();
    Reports reports;
    reports.m_relay = m_relay;
    reports.m_watch = this;
    const bool sleepItem = item == u"woke" || item == u"slept";
    // A failed start leaves the item out of m_started, so a later subscribe() or startPending()
    // tries again. For the sleep pair one observation named "woke" serves both: asking for "slept"
    // marks both, and a later "woke" returns early.
    if (!m_observer->start(sleepItem ? QStringLiteral("woke") : item, reports))
        return;
    if (sleepItem) {
        m_started.insert(QStringLiteral("woke"));
        m_started.insert(QStringLiteral("slept"));
    } else {
        m_started.insert(item);
    }
}

void ActivityWatch::changed(const QString& item)
{
    // Every front-app notice is remembered, also inside a burst: the app the user came from is
    // what stands when this program comes to the front.
    if (item == u"front_app")
        rememberFront();
    m_bursts->notice(item);
}

void ActivityWatch::woke()
{
    // Emptied before the notices go out, so a handler that leads to a snapshot() gets the new
    // times instead of the kept ones.
    m_sleepTimes.reset();
    changed(QStringLiteral("woke"));
    changed(QStringLiteral("slept"));
}

void ActivityWatch::deliver(const QString& item)
{
    m_subscribers.notify([&item](const QSet<QString>& items) { return items.contains(item); });
}

QCoro::Task<void> ActivityWatch::rememberFront()
{
    if (!m_observer)
        co_return;
    const std::optional<Front> front = co_await m_observer->front();
    // With an editor in front and then this program, m_lastFront still holds the editor; it also
    // stays unchanged when the desktop can't tell.
    if (front && front->pid != m_ownPid)
        m_lastFront = front->app;
}

QCoro::Task<Activity::Snapshot> ActivityWatch::snapshot(QStringList items)
{
    Activity::Snapshot result;
    if (!m_observer)
        co_return result;
    QStringList plain;
    for (const QString& item : items)
        if (plainItems().contains(item) && !plain.contains(item))
            plain << item;
    Activity::Snapshot read;
    if (!plain.isEmpty())
        read = co_await m_observer->read(plain);
    for (const QString& item : items) {
        if (item == u"mic")
            result.mic = read.mic;
        else if (item == u"camera")
            result.camera = read.camera;
        else if (item == u"running")
            result.running = read.running;
        else if (item == u"locked")
            result.locked = read.locked;
        else if (item == u"idle")
            result.idle = read.idle;
        else if (item == u"display_asleep")
            result.displayAsleep = read.displayAsleep;
        else if (item == u"front_app") {
            co_await rememberFront();
            result.frontApp = m_lastFront;
        } else if (item == u"woke" || item == u"slept") {
            // Read once per wake: a wake notice empties the kept pair.
            if (!m_sleepTimes)
                m_sleepTimes = co_await m_observer->sleepTimes();
            if (item == u"woke")
                result.woke = m_sleepTimes->woke;
            else
                result.slept = m_sleepTimes->slept;
        }
    }
    co_return result;
}

Activity::Reader ActivityWatch::reader()
{
    // Captures the watcher itself, so the reader must not be called after the watcher's
    // destruction.
    return [this](QStringList asked) { return snapshot(std::move(asked)); };
}

bool ActivityWatch::isStarted(const QString& item) const
{
    return m_started.contains(item);
}

} // namespace merrowby
