#pragma once

// Racing a piece of work against a deadline on boot time. The work gets a child token of the
// caller's; when the deadline comes first the child is cancelled, the work is awaited until it
// has noticed and come back, and then the caller's timeout error is thrown in its place. When
// the work ends first its result or error is the outcome and the timer is dropped.

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"

#include <QCoroTask>

#include <exception>
#include <functional>

namespace merrowby {

namespace Budget {

template <typename T>
QCoro::Task<T> race(double seconds, CancelToken cancel, std::function<QCoro::Task<T>(CancelToken)> work,
                    std::function<std::exception_ptr()> timedOutError)
{
    CancelToken child = cancel.child();
    bool timedOut = false;
    BootClock::Timer timer(seconds, [&timedOut, child] {
        timedOut = true;
        child.cancel();
    });
    std::exception_ptr failure;
    try {
        T result = co_await work(child);
        if (!timedOut)
            co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    if (timedOut)
        std::rethrow_exception(timedOutError());
    std::rethrow_exception(failure);
}

} // namespace Budget
} // namespace merrowby
