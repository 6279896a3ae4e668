#pragma once

// The shared limit on child processes that command sources run (steps take none): a waiter
// takes a slot first come first served, and a released slot goes straight to the next waiter.

#include "core/async/Cancellation.h"

#include <QCoroTask>

#include <deque>
#include <mutex>

namespace merrowby {

class ProcessSlots {
public:
    static constexpr int count = 4;

    explicit ProcessSlots(int slots = count);

    // The one instance every app shares.
    static ProcessSlots& shared();

    // Waits until a slot is free and takes it.
    QCoro::Task<void> acquire();
    // Frees a slot, handing it to the longest waiter when there is one.
    void release();

    int freeSlots() const;
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    int m_free;
    std::deque<Wakeup> m_waiters;
};
} // namespace merrowby
