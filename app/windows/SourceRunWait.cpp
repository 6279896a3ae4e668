/*
 * Compares the sources running now with those at the last change and gives each newly running one
 * its own deadline. A change in which no run begins calls the callback at once; otherwise the call
 * is left to a later change or deadline. One single-shot timer serves all the deadlines: it is set
 * for the soonest and set again after each firing.
 */
#include "app/windows/SourceRunWait.h"

#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningSources.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace merrowby {

SourceRunWait::SourceRunWait(std::function<void()> changed, QObject* parent)
    : QObject(parent),
      m_changed(std::move(changed))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SourceRunWait::waited);
}

void SourceRunWait::follow(RunningApp* app)
{
    m_app = app;
    m_running = runningSources();
    m_waits.clear();
    m_timer.stop();
}

void SourceRunWait::statusesChanged()
{
    QSet<QString> running = runningSources();
    bool began = false;
    for (const QString& key : std::as_const(running))
        if (!m_running.contains(key)) {
            m_waits.emplace(key, QDeadlineTimer(after, Qt::PreciseTimer));
            began = true;
        }
    // A run that ended takes its deadline with it, so the same source starting again waits the
    // full time from its new start.
    std::erase_if(m_waits, [&running](const auto& wait) { return !running.contains(wait.first); });
    m_running = std::move(running);
    if (!began)
        m_changed();
    arm();
}

QSet<QString> SourceRunWait::runningSources() const
{
    QSet<QString> running;
    if (m_app)
        for (const JSONObject::Member& source : m_app->sources().meta())
            if (source.value["status"].stringValue() == u"running")
                running.insert(source.key);
    return running;
}

void SourceRunWait::arm()
{
    if (m_waits.empty()) {
        m_timer.stop();
        return;
    }
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const auto& [key, wait] : m_waits)
        soonest = std::min(soonest, wait.remainingTime());
    // With deadlines 40 and 190 ms away this starts the timer for 40; the next arm() finds about
    // 150 left.
    m_timer.start(int(std::max<qint64>(soonest, 0)));
}

void SourceRunWait::waited()
{
    std::erase_if(m_waits, [](const auto& wait) { return wait.second.hasExpired(); });
    m_changed();
    arm();
}

} // namespace merrowby
