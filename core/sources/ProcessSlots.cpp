#include "core/sources/ProcessSlots.h"

namespace merrowby {

ProcessSlots::ProcessSlots(int slots) : m_free(slots) {}

ProcessSlots& ProcessSlots::shared()
{
    static ProcessSlots slots;
    return slots;
}

QCoro::Task<void> ProcessSlots::acquire()
{
    Wakeup turn;
    {
        std::lock_guard lock(m_mutex);
        if (m_free > 0 && m_waiters.empty()) {
            --m_free;
            co_return;
        }
        m_waiters.push_back(turn);
    }
    // release() hands its slot over before it wakes us, so nothing is taken here.
    co_await turn;
}

void ProcessSlots::release()
{
    Wakeup next;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiters.empty()) {
            ++m_free;
            return;
        }
        next = m_waiters.front();
        m_waiters.pop_front();
    }
    next.fire();
}

int ProcessSlots::freeSlots() const
{
    std::lock_guard lock(m_mutex);
    return m_free;
}

int ProcessSlots::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiters.size());
}
} // namespace merrowby
