#pragma once

// Work asked for several times within one turn of the event loop, done once on the next turn:
// the redraw of a window or tray item after a burst of changes.

#include <QObject>

#include <functional>

namespace merrowby {

class NextTurn {
public:
    // `owner` ends the wait with itself; `work` runs on the owner's thread.
    NextTurn(QObject* owner, std::function<void()> work) : m_owner(owner), m_work(std::move(work)) {}
    NextTurn(const NextTurn&) = delete;
    NextTurn& operator=(const NextTurn&) = delete;

    // Runs the work on the next turn unless it is waiting already.
    void ask();
    // The work was done now: a waiting turn does nothing.
    void done() { m_waiting = false; }

private:
    QObject* m_owner;
    std::function<void()> m_work;
    bool m_waiting = false;
};

} // namespace merrowby
