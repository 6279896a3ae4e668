#include "core/async/BootClock.h"

#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <system_error>

namespace merrowby {

namespace BootClock {

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

namespace {

// Boot time in whole nanoseconds: the deadlines' unit.
std::int64_t nowNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class Deadlines;

} // namespace

struct Timer::Impl {
    std::shared_ptr<Deadlines> deadlines;
    std::function<void()> fired;
    bool queued = false;
    std::multimap<std::int64_t, Impl*>::iterator at;
};

namespace {

// The timers of one thread, ordered by deadline, over one boot-time timerfd armed for the
// earliest: a thread with many timers waits on one descriptor, not one each. It lives as long as
// the thread has a timer, so nothing of it is left to tear down at the thread's exit. Its notifier
// is enabled only while a timer is queued.
class Deadlines : public std::enable_shared_from_this<Deadlines> {
public:
    // The calling thread's; made when it has none.
    static std::shared_ptr<Deadlines> ofThisThread()
    {
        thread_local std::weak_ptr<Deadlines> mine;
        std::shared_ptr<Deadlines> deadlines = mine.lock();
        if (!deadlines) {
            deadlines = std::make_shared<Deadlines>();
            mine = deadlines;
        }
        return deadlines;
    }

    Deadlines()
    {
        m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "Couldn't start a timer");
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        m_notifier->setEnabled(false);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { due(); });
    }

    ~Deadlines()
    {
        m_notifier.reset();
        ::close(m_fd);
    }

    Deadlines(const Deadlines&) = delete;
    Deadlines& operator=(const Deadlines&) = delete;

    void add(Timer::Impl* timer, std::int64_t deadline)
    {
        timer->at = m_queue.emplace(deadline, timer);
        timer->queued = true;
        if (timer->at == m_queue.begin())
            arm();
    }

    // A stopped timer leaves the queue; the descriptor may still wake once for it, to no effect.
    void remove(Timer::Impl* timer)
    {
        if (!timer->queued)
            return;
        m_queue.erase(timer->at);
        timer->queued = false;
        if (m_queue.empty())
            disarm();
    }

private:
    // Arms the descriptor for the earliest deadline queued, or disarms it when none is.
    void arm()
    {
        if (m_queue.empty()) {
            disarm();
            return;
        }
        const std::int64_t deadline = m_queue.begin()->first;
        if (m_armedFor == deadline && m_notifier->isEnabled())
            return;
        itimerspec setting{};
        setting.it_value.tv_sec = time_t(deadline / 1000000000);
        setting.it_value.tv_nsec = long(deadline % 1000000000);
        // A zero it_value disarms a timerfd; boot time is never zero, but be sure.
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
            setting.it_value.tv_nsec = 1;
        timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &setting, nullptr);
        m_armedFor = deadline;
        m_notifier->setEnabled(true);
    }

    void disarm()
    {
        if (m_armedFor < 0 && !m_notifier->isEnabled())
            return;
        const itimerspec off{};
        timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &off, nullptr);
        m_armedFor = -1;
        m_notifier->setEnabled(false);
    }

    // Fires, in deadline order, the timers due when the descriptor woke. A timer made by one of
    // them waits for a later turn of the event loop, even one of no time. The descriptor is armed
    // for the rest before each callback, so that one running an event loop of its own doesn't
    // hold back the timers after it.
    void due()
    {
        // A callback may stop the thread's last timer; this outlives it.
        const std::shared_ptr<Deadlines> keep = shared_from_this();
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_fd, &expirations, sizeof expirations);
        m_armedFor = -1;
        const std::int64_t now = nowNanoseconds();
        while (!m_queue.empty() && m_queue.begin()->first <= now) {
            Timer::Impl* timer = m_queue.begin()->second;
            m_queue.erase(m_queue.begin());
            timer->queued = false;
            arm();
            // Taken out first: the callback may destroy its own timer.
            const std::function<void()> fired = std::move(timer->fired);
            timer->fired = nullptr;
            if (fired)
                fired();
        }
        arm();
    }

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::multimap<std::int64_t, Timer::Impl*> m_queue; // equal deadlines in the order made
    std::int64_t m_armedFor = -1;
};

} // namespace

Timer::Timer(double seconds, std::function<void()> fired) : m_impl(std::make_unique<Impl>())
{
    m_impl->fired = std::move(fired);
    m_impl->deadlines = Deadlines::ofThisThread();
    // The shortest wait is one nanosecond, so that even a wait of none goes through the loop.
    const double wait = std::isfinite(seconds) ? std::clamp(seconds, 1e-9, 1e9) : 1e9;
    const auto nanoseconds = std::max<std::int64_t>(std::int64_t(std::ceil(wait * 1e9)), 1);
    m_impl->deadlines->add(m_impl.get(), nowNanoseconds() + nanoseconds);
}

Timer::~Timer()
{
    m_impl->deadlines->remove(m_impl.get());
}

QCoro::Task<void> sleep(double seconds, CancelToken cancel)
{
    cancel.throwIfCancelled();
    Wakeup wakeup;
    Timer timer(seconds, [wakeup] { wakeup.fire(); });
    auto registration = cancel.onCancel([wakeup] { wakeup.fire(); });
    co_await wakeup;
    cancel.throwIfCancelled();
}

} // namespace BootClock
} // namespace merrowby
