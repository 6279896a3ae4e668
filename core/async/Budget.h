#pragma once

// Racing a piece of work against a deadline on boot time. The work gets a child token of the
// caller's; when the deadline comes first the child is cancelled, the work is awaited until it
// has noticed and come back, and then the caller's timeout error is thrown in its place. When
// the work ends first its result or error is the outcome and the timer is dropped.
// And a wait on a peer that can't be told to stop (a D-Bus call, say) given up when its token is.

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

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

// Awaits `work` (already started) until it ends or `cancel` is cancelled, whichever comes first.
// Cancelled first: throws TaskCancelled at once and leaves the work to end by itself, its outcome
// dropped; `keep` (what the work runs on) lives until then.
inline QCoro::Task<void> unlessCancelled(QCoro::Task<void> work, CancelToken cancel, std::shared_ptr<const void> keep)
{
    struct Shared {
        Wakeup done;
        bool ended = false;
        std::exception_ptr failure;
    };
    auto shared = std::make_shared<Shared>();
    [](QCoro::Task<void> work, std::shared_ptr<Shared> shared, std::shared_ptr<const void>) -> QCoro::Task<void> {
        try {
            co_await std::move(work);
        } catch (...) {
            shared->failure = std::current_exception();
        }
        shared->ended = true;
        shared->done.fire();
    }(std::move(work), shared, std::move(keep));
    const CancelToken::Registration woken = cancel.onCancel([shared] { shared->done.fire(); });
    co_await shared->done;
    if (!shared->ended)
        throw TaskCancelled();
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

} // namespace Budget
} // namespace merrowby
