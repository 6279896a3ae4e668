#include "core/sources/SystemWatch.h"

#include "core/grants/SystemAccess.h"
#include "core/platform/SystemControls.h"
#include "core/sources/NoticeBursts.h"

namespace merrowby {

void SystemWatch::Report::operator()() const
{
    // Every notice reaches the watcher through its thread's event loop, whichever thread the
    // desktop called from; a notice for a watcher that is gone is dropped.
    if (!m_relay)
        return;
    SystemWatch* watch = m_watch;
    QString kind = m_kind;
    m_relay->post([watch, kind] { watch->changed(kind); });
}

SystemWatch& SystemWatch::shared()
{
    static SystemWatch* const watch = new SystemWatch();
    return *watch;
}

SystemWatch::SystemWatch(double delay)
    : m_relay(std::make_shared<NoticeRelay>(&m_context)),
      m_bursts(std::make_unique<NoticeBursts>([this](const QString& kind) { deliver(kind); }, delay))
{}

SystemWatch::~SystemWatch()
{
    m_relay->close();
}

void SystemWatch::setObserver(std::shared_ptr<Observer> observer)
{
    m_observer = std::move(observer);
    startPending();
}

Subscription SystemWatch::subscribe(const QString& kind, Handler handler)
{
    Subscription subscription = m_subscribers[kind].add(std::move(handler));
    start(kind);
    return subscription;
}

void SystemWatch::startPending()
{
    QStringList waiting;
    for (const auto& [kind, handlers] : m_subscribers)
        if (!m_started.contains(kind) && !handlers.empty())
            waiting << kind;
    for (const QString& kind : waiting)
        start(kind);
}

void SystemWatch::start(const QString& kind)
{
    if (m_started.contains(kind) || !SystemControls::watched().contains(kind) || !m_observer)
        return;
    // Bluetooth is watched only once its access is allowed; startPending() tries again.
    if (kind == u"bluetooth" && !SystemAccesses::allowedNow(SystemAccess::Bluetooth))
        return;
    Report report;
    report.m_relay = m_relay;
    report.m_watch = this;
    report.m_kind = kind;
    if (m_observer->start(kind, report))
        m_started.insert(kind);
}

void SystemWatch::changed(const QString& kind)
{
    m_bursts->notice(kind);
}

void SystemWatch::deliver(const QString& kind)
{
    if (auto entry = m_subscribers.find(kind); entry != m_subscribers.end())
        entry->second.notify();
}

bool SystemWatch::isStarted(const QString& kind) const
{
    return m_started.contains(kind);
}

bool SystemWatch::isPending(const QString& kind) const
{
    return m_bursts->pending(kind);
}

int SystemWatch::subscriberCount(const QString& kind) const
{
    auto entry = m_subscribers.find(kind);
    return entry == m_subscribers.end() ? 0 : entry->second.size();
}

std::optional<QString> SystemWatch::kind(const JSONValue& source)
{
    const std::optional<QString> word = source["system"].stringValue();
    if (word && SystemControls::watched().contains(*word))
        return word;
    return std::nullopt;
}

} // namespace merrowby
