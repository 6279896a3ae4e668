#pragma once

// Change notices come in bursts (a volume slider dragged, a run of network updates, a player
// sending several notices). The watchers tell their subscribers of a burst once: a fixed time
// after its first notice, on the thread that owns the bursts, counted on the boot clock so a
// suspend in between doesn't stretch it. A notice after the delivery has begun starts a new
// burst.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace merrowby {

namespace BootClock {
class Timer;
}

// Hands notices from any thread to the thread of the watcher that owns it, through that thread's
// event loop. Once the owner has closed it (as it goes), notices are dropped.
class NoticeRelay {
public:
    explicit NoticeRelay(QObject* context) : m_context(context) {}
    // Queues `call` to run on the owner's thread; callable from any thread.
    void post(std::function<void()> call) const;
    // Drops every later notice; the owner calls it before it goes.
    void close();

private:
    mutable std::mutex m_mutex;
    QObject* m_context;
};

class NoticeBursts {
public:
    static constexpr double delay = 0.5; // seconds from a burst's first notice to its delivery

    using Deliver = std::function<void(const QString& key)>;

    explicit NoticeBursts(Deliver deliver, double seconds = delay);
    ~NoticeBursts();
    NoticeBursts(const NoticeBursts&) = delete;
    NoticeBursts& operator=(const NoticeBursts&) = delete;

    // Records a notice of `key`: true when it scheduled a delivery, false when one was already
    // pending and covers it.
    bool notice(const QString& key);
    // Whether a delivery of `key` is scheduled and has not begun.
    bool pending(const QString& key) const;

private:
    void deliver(const QString& key);

    Deliver m_deliver;
    double m_seconds;
    std::map<QString, std::unique_ptr<BootClock::Timer>> m_timers;
    QObject m_context; // queued deliveries die with the bursts
};

} // namespace merrowby
