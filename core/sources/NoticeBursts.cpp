#include "core/sources/NoticeBursts.h"

#include "core/async/BootClock.h"

namespace merrowby {

void NoticeRelay::post(std::function<void()> call) const
{
    // Held while posting, so the owner can't go between the check and the post; a posted call
    // of an owner that went since is dropped with its context.
    std::lock_guard lock(m_mutex);
    if (m_context)
        QMetaObject::invokeMethod(m_context, std::move(call), Qt::QueuedConnection);
}

void NoticeRelay::close()
{
    std::lock_guard lock(m_mutex);
    m_context = nullptr;
}

NoticeBursts::NoticeBursts(Deliver deliver, double seconds) : m_deliver(std::move(deliver)), m_seconds(seconds) {}

NoticeBursts::~NoticeBursts() = default;

bool NoticeBursts::notice(const QString& key)
{
    if (m_timers.count(key))
        return false;
    // The timer can't be dropped inside its own callback, so the delivery is queued behind it.
    m_timers[key] = std::make_unique<BootClock::Timer>(m_seconds, [this, key] {
        QMetaObject::invokeMethod(
            &m_context, [this, key] { deliver(key); }, Qt::QueuedConnection);
    });
    return true;
}

bool NoticeBursts::pending(const QString& key) const
{
    return m_timers.count(key) > 0;
}

void NoticeBursts::deliver(const QString& key)
{
    m_timers.erase(key);
    if (m_deliver)
        m_deliver(key);
}

} // namespace merrowby
