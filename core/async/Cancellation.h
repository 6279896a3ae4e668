#pragma once

// One cancellation token type for every waiting step, sleep and child process. A token is a
// shared handle: copies observe and cancel the same state. Cancelling is sticky and reaches
// every child token made from it; a child cancelled on its own leaves its parent alone.

#include "core/base/Error.h"

#include <QByteArray>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace merrowby {

// The run's task was stopped (a job cancelled, a time budget ran out); not the user giving up.
class TaskCancelled : public Error {
public:
    TaskCancelled() : Error(QStringLiteral("The run was stopped")) {}
};

class CancelToken {
public:
    // A fresh token that nobody has cancelled.
    CancelToken();

    // Cancels this token and every child; runs the registered callbacks once, on the calling
    // thread. Later calls do nothing.
    void cancel() const;
    bool isCancelled() const;
    // Throws TaskCancelled when the token is cancelled.
    void throwIfCancelled() const;

    // A token that is cancelled with this one, and may also be cancelled by itself.
    CancelToken child() const;

    // Keeps a callback registered while it lives; destroying it unregisters the callback.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&&) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        friend class CancelToken;
        std::shared_ptr<void> m_state;
        quint64 m_id = 0;
        void reset();
    };

    // Calls `callback` when the token is cancelled (at once, when it already is). A child
    // process kills itself here; a wait wakes itself up.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    struct State;

private:
    explicit CancelToken(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// A one-shot wake-up that a coroutine awaits: `co_await wakeup;` suspends until fire() is
// called (from any thread) and then resumes on the event loop of the thread that awaited.
// Awaiting an already fired wake-up does not suspend. Copies share the same wake-up.
class Wakeup {
public:
    Wakeup();
    void fire() const;
    bool fired() const;

    bool await_ready() const noexcept;
    bool await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept {}

    struct State;

private:
    std::shared_ptr<State> m_state;
};
} // namespace merrowby
