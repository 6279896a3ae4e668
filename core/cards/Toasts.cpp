#include "core/cards/Toasts.h"

#include "core/async/BootClock.h"

namespace merrowby {

Toasts& Toasts::shared()
{
    static Toasts* instance = new Toasts;
    return *instance;
}

Toasts::Toasts(Wait wait) : m_wait(std::move(wait))
{
    if (!m_wait)
        m_wait = [](double seconds, std::function<void()> done) -> std::shared_ptr<void> {
            return std::make_shared<BootClock::Timer>(seconds, std::move(done));
        };
}

Subscription Toasts::subscribe(std::function<void()> changed)
{
    return m_subscribers.add(std::move(changed));
}

void Toasts::show(const ToastNote& note, const QString& app)
{
    m_shown.insert(app, note);
    // The waits belong to this object, so none outlives it; the old note's wait goes with it.
    m_waits.insert(app, m_wait(note.seconds(), [this, id = note.id, app] { dismiss(id, app); }));
    m_subscribers.notify();
}

void Toasts::dismiss(const QUuid& id, const QString& app)
{
    const auto it = m_shown.constFind(app);
    if (it == m_shown.constEnd() || it->id != id)
        return;
    m_shown.erase(it);
    m_subscribers.notify();
}
} // namespace merrowby
