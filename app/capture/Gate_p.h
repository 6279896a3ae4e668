#pragma once

// A one-time gate a coroutine waits at, with a bound: opened by whichever of the device's
// signals comes first, so a start or a finish waits for its answer and never longer than told.
// The wait is the bound's timer, which an opening cuts short.

#include <QCoroSignal>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace merrowby {

class Gate : public QObject {
public:
    bool isOpen() const { return m_open; }
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        if (m_timer.isActive())
            m_timer.start(0);
    }

    // Resumes once the gate is open or the time is up; true when it opened.
    QCoro::Task<bool> wait(std::chrono::milliseconds bound)
    {
        if (!m_open) {
            m_timer.setSingleShot(true);
            m_timer.start(bound);
            co_await qCoro(&m_timer, &QTimer::timeout);
        }
        co_return m_open;
    }

private:
    QTimer m_timer;
    bool m_open = false;
};

} // namespace merrowby
