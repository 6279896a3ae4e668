/*
 * Tokens and wake-ups both keep their state in a mutex-guarded block that copies share, so a
 * cancel or a fire may come from a thread other than the waiter's. A wait joins the two: it
 * registers a callback that fires a Wakeup, cancelling runs that callback, and the fire posts the
 * coroutine's resume to the event loop it suspended on. State changes under the lock; callbacks
 * and resumes happen after it is released.
 */
#include "core/async/Cancellation.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <mutex>
#include <utility>
#include <vector>

namespace merrowby {

struct CancelToken::State {
    std::mutex mutex;
    bool cancelled = false;
    quint64 nextID = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    // Weak, so a long-lived parent doesn't keep the state of finished children alive.
    std::vector<std::weak_ptr<State>> children;

    // Finds nothing once cancel() has swapped the list out: a callback already taken still runs
    // after its registration is gone, so it should own what it touches.
    void unregister(quint64 id)
    {
        std::lock_guard lock(mutex);
        std::erase_if(callbacks, [id](const auto& entry) { return entry.first == id; });
    }
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    std::vector<std::weak_ptr<State>> children;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        // Emptied in the same locked step that sets the flag: a callback registered earlier is
        // taken here, a later one sees the flag and runs in onCancel(), so none is missed or run
        // twice.
        callbacks.swap(m_state->callbacks);
        children.swap(m_state->children);
    }
    // Callbacks run outside the lock: they may touch the token again.
    for (auto& [id, callback] : callbacks)
        callback();
    for (const auto& weak : children)
        if (auto child = weak.lock())
            CancelToken(child).cancel();
}

bool CancelToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw TaskCancelled();
}

CancelToken CancelToken::child() const
{
    CancelToken made;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            // Without this, a parent that outlives many children would gather a dead entry for
            // each.
            std::erase_if(m_state->children, [](const auto& weak) { return weak.expired(); });
            m_state->children.push_back(made.m_state);
            return made;
        }
    }
    made.cancel();
    return made;
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const
{
    Registration registration;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            registration.m_id = m_state->nextID++;
            m_state->callbacks.emplace_back(registration.m_id, std::move(callback));
            registration.m_state = m_state;
            return registration;
        }
    }
    // The registration returned here is empty, so destroying it unregisters nothing.
    callback();
    return registration;
}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
    }
    return *this;
}

CancelToken::Registration::~Registration()
{
    reset();
}

void CancelToken::Registration::reset()
{
    if (m_state)
        std::static_pointer_cast<CancelToken::State>(m_state)->unregister(m_id);
    m_state.reset();
}

struct Wakeup::State {
    std::mutex mutex;
    bool fired = false;
    std::coroutine_handle<> waiter;
    QAbstractEventDispatcher* dispatcher = nullptr; // of the waiting thread
};

Wakeup::Wakeup() : m_state(std::make_shared<State>()) {}

void Wakeup::fire() const
{
    std::coroutine_handle<> waiter;
    QAbstractEventDispatcher* dispatcher = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->fired)
            return;
        m_state->fired = true;
        waiter = std::exchange(m_state->waiter, {});
        dispatcher = m_state->dispatcher;
    }
    // Fired before anyone waited: the flag alone makes a later await go straight on.
    if (!waiter)
        return;
    // Resume through the waiting thread's event loop, never inside the caller's stack: the
    // caller may be a callback of the very token or timer the waiter is about to tear down.
    QMetaObject::invokeMethod(
        dispatcher, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

bool Wakeup::fired() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->fired;
}

bool Wakeup::await_ready() const noexcept
{
    return fired();
}

bool Wakeup::await_suspend(std::coroutine_handle<> waiter) const
{
    std::lock_guard lock(m_state->mutex);
    // A fire() between await_ready() and this lock found no waiter to resume; suspending now would
    // wait forever.
    if (m_state->fired)
        return false;
    // There is room for one waiter: a second coroutine awaiting the same wake-up would replace the
    // first.
    m_state->waiter = waiter;
    m_state->dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    return true;
}
} // namespace merrowby
