#include "core/cards/Toasts.h"

#include "core/async/BootClock.h"
#include "core/cards/Logging.h"

#include <exception>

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
    // The wait starts first: a note whose time can't run would stay on screen for good, so
    // without one the note is not shown, and the app's note before keeps its own time.
    std::shared_ptr<void> wait;
    try {
        wait = m_wait(note.seconds(), [this, id = note.id, app] { dismiss(id, app); });
    } catch (const std::exception& error) {
        qCWarning(lcCards) << "A toast wasn't shown: its timer couldn't start:" << error.what();
        return;
    }
    // The waits belong to this object, so none outlives it; the old note's wait goes with it.
    m_waits.insert(app, std::move(wait));
    const auto it = m_shown.constFind(app);
    if (it != m_shown.constEnd() && *it == note)
        return;
    m_shown.insert(app, note);
    m_subscribers.notify();
}

bool Toasts::dismiss(const QUuid& id, const QString& app)
{
    const auto it = m_shown.constFind(app);
    if (it == m_shown.constEnd() || it->id != id)
        return false;
    m_shown.erase(it);
    m_subscribers.notify();
    return true;
}
} // namespace merrowby
