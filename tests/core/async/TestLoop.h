#pragma once

// An application object for tests that run coroutines: QCoro resumes them through the event
// loop, which needs one. Made once, on first use, and kept for the whole test run.

#include "core/base/Error.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace merrowby {

namespace TestLoop {

inline void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Thrown by wait when the task hasn't ended within its time.
struct TimedOut : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a task to its end on a local event loop and gives its result or throws its error.
// (QCoro::waitFor never returns when the task throws, so tests use this instead.) With
// `milliseconds`, a task still running after that long throws TimedOut instead: a wait on
// something that never answers fails the test rather than hanging it. The task is then left
// to end by itself, reaching nothing of this call.
template <typename T>
T wait(QCoro::Task<T> task, int milliseconds = -1)
{
    ensureApp();
    struct Outcome {
        QEventLoop loop;
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    };
    const auto outcome = std::make_shared<Outcome>();
    auto runner = [](std::shared_ptr<Outcome> outcome, QCoro::Task<T> task) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                outcome->result = true;
            } else {
                outcome->result.emplace(co_await std::move(task));
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
        outcome->loop.quit();
    };
    QCoro::Task<void> running = runner(outcome, std::move(task));
    if (!outcome->done) {
        if (milliseconds >= 0)
            QTimer::singleShot(milliseconds, &outcome->loop, &QEventLoop::quit);
        outcome->loop.exec();
    }
    if (!outcome->done)
        throw TimedOut("the task didn't end within " + std::to_string(milliseconds) + " ms");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->result);
}

// Starts the task that `start` makes (after the application exists: tasks start at once) and
// runs it to its end.
template <typename Start>
auto run(Start start)
{
    ensureApp();
    return wait(start());
}

// Runs an already started task to its end. Only for tasks made after ensureApp(): a task made
// before the application exists has already run up to its first wait without an event loop.
template <typename T>
T run(QCoro::Task<T> task)
{
    return wait(std::move(task));
}

// Spins the event loop until the condition holds or the time runs out; whether it held. The
// default bound only guards against a hang: a condition that holds ends the wait at once, on
// however loaded a machine.
inline bool spinUntil(const std::function<bool()>& condition, int milliseconds = 30000)
{
    ensureApp();
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The sentence a task fails with (waiting at most `milliseconds` when given); empty when it
// finishes.
template <typename T>
QString failureOf(QCoro::Task<T> task, int milliseconds = -1)
{
    try {
        wait(std::move(task), milliseconds);
    } catch (const Error& error) {
        return error.message;
    }
    return QString();
}

// The sentence a call fails with; empty when it returns.
inline QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.message;
    }
    return QString();
}

} // namespace TestLoop
} // namespace merrowby
