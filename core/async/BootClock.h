#pragma once

// Time that keeps counting while the machine sleeps (CLOCK_BOOTTIME): the clock of action time
// budgets and of every wait that must not stretch across a suspend.

#include "core/async/Cancellation.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace merrowby {

namespace BootClock {

// Seconds since boot, suspend included.
double now();

// Waits `seconds` of boot time, then returns. Throws TaskCancelled as soon as `cancel` is
// cancelled (also when it already is). A wait of 0 or less still yields to the event loop once.
QCoro::Task<void> sleep(double seconds, CancelToken cancel);

// A one-shot timer on boot time, delivered through the event loop of the thread that made it (the
// timers of a thread share one descriptor, armed for the earliest; equal deadlines fire in the
// order made).
// Stops when destroyed, on the thread that made it. Throws std::system_error when the system has
// no timer left to give.
class Timer {
public:
    Timer(double seconds, std::function<void()> fired);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace BootClock
} // namespace merrowby
