#include "core/async/BootClock.h"

#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace merrowby {

namespace BootClock {

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Timer::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> fired;
};

Timer::Timer(double seconds, std::function<void()> fired) : m_impl(std::make_unique<Impl>())
{
    m_impl->fired = std::move(fired);
    m_impl->fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_impl->fd < 0)
        throw std::system_error(errno, std::generic_category(), "Couldn't start a timer");
    // A zero it_value disarms a timerfd, so the shortest wait is one nanosecond.
    double wait = std::isfinite(seconds) ? std::max(seconds, 1e-9) : 1e9;
    itimerspec setting{};
    setting.it_value.tv_sec = time_t(std::floor(wait));
    setting.it_value.tv_nsec = long((wait - std::floor(wait)) * 1e9);
    if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
        setting.it_value.tv_nsec = 1;
    timerfd_settime(m_impl->fd, 0, &setting, nullptr);
    m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fd, QSocketNotifier::Read);
    Impl* impl = m_impl.get();
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl] {
        std::uint64_t expirations = 0;
        if (::read(impl->fd, &expirations, sizeof expirations) != sizeof expirations)
            return;
        impl->notifier->setEnabled(false);
        if (impl->fired)
            impl->fired();
    });
}

Timer::~Timer()
{
    m_impl->notifier.reset();
    if (m_impl->fd >= 0)
        ::close(m_impl->fd);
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
