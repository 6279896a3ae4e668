#pragma once

// The one watcher of what the user is doing, for the "activity" sources of running apps. It
// serves the nine items of Activity::items() on two sides:
//  - notices: a source loop subscribes once per activity source with the items the source asks
//    for and a handler, which stays while the subscription lives; each item is observed from the
//    first subscription that asks for it on (the 30-second idle tick alone stops when nobody asks
//    for "idle"), and every change calls
//    the handler of each subscriber whose items hold the item, once per burst, NoticeBursts::delay
//    after its first notice. Items are delivered independently.
//  - readings: snapshot() reads the asked items now, for the source's run.
// The desktop supplies the observing and the readings (`Observer`); what it can't tell stays
// absent. The watcher keeps the rules: the front app is the last one that was not this
// program, and the wake and sleep times are read once per wake. Everything but the Reports
// runs on the thread that made the watcher (the main thread for `shared()`).

#include "core/base/Observers.h"
#include "core/sources/Activity.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class NoticeBursts;
class NoticeRelay;

class ActivityWatch {
public:
    using Handler = std::function<void()>;

    static constexpr double idleEvery = 30; // seconds between the notices of "idle"

    // The application in front, with its process, so this program itself can be told apart.
    struct Front {
        Activity::App app;
        qint64 pid = 0;
    };
    // The machine's last wake and sleep, in seconds since 1970; absent when unknown.
    struct SleepTimes {
        std::optional<double> woke;
        std::optional<double> slept;
    };

    // How the desktop tells the watcher of changes; callable from any thread.
    class Reports {
    public:
        // A change of one item.
        void changed(const QString& item) const;
        // The machine woke: the kept wake and sleep times are stale, and both items changed.
        void woke() const;

    private:
        friend class ActivityWatch;
        std::shared_ptr<NoticeRelay> m_relay;
        ActivityWatch* m_watch = nullptr;
    };

    class Observer {
    public:
        virtual ~Observer() = default;
        // Sets up the observation of one item for the life of the process: "mic", "camera",
        // "front_app", "running", "locked", "display_asleep", or "woke", which stands for the
        // pair "woke" and "slept". False when this desktop can't observe it (yet).
        virtual bool start(const QString& item, Reports reports) = 0;
        // The current values of the asked items among "mic", "camera", "running", "locked",
        // "idle" and "display_asleep"; what this desktop can't tell stays absent.
        virtual QCoro::Task<Activity::Snapshot> read(QStringList items) = 0;
        // The application in front now, when the desktop can tell.
        virtual QCoro::Task<std::optional<Front>> front() = 0;
        // The last wake and sleep of the machine.
        virtual QCoro::Task<SleepTimes> sleepTimes() = 0;
    };

    // The process's watcher, made on first use (on the main thread) and never destroyed.
    static ActivityWatch& shared();

    explicit ActivityWatch(double delay = 0.5, double idleSeconds = idleEvery);
    ~ActivityWatch();
    ActivityWatch(const ActivityWatch&) = delete;
    ActivityWatch& operator=(const ActivityWatch&) = delete;

    void setObserver(std::shared_ptr<Observer> observer);
    // This program's own process id, never taken for the front app (the running process's by
    // default).
    void setOwnPid(qint64 pid);

    // Keeps the handler for the items and starts each of them, in their order. When the
    // subscription ends, the idle tick stops if no one left asks for "idle".
    Subscription subscribe(const QStringList& items, Handler handler);
    // Starts the items subscribers wait for that aren't observed yet.
    void startPending();

    // The asked items read now. Only asked items are filled.
    QCoro::Task<Activity::Snapshot> snapshot(QStringList items);
    // snapshot() as the activity source's reader (Sources::Inputs::activity).
    Activity::Reader reader();

    // A notice of one item on the watcher's thread: schedules one delivery per burst.
    void changed(const QString& item);
    // The machine woke (on the watcher's thread).
    void woke();

    bool isStarted(const QString& item) const;

private:
    void start(const QString& item);
    void deliver(const QString& item);
    QCoro::Task<void> rememberFront();
    void stopIdleWhenUnasked();

    // Each handler tagged with the items it asks for.
    Observers<QSet<QString>> m_subscribers{[this] { stopIdleWhenUnasked(); }};
    QSet<QString> m_started;
    std::unique_ptr<QTimer> m_idleTimer;
    std::optional<Activity::App> m_lastFront;
    std::optional<SleepTimes> m_sleepTimes;
    std::shared_ptr<Observer> m_observer;
    qint64 m_ownPid;
    double m_idleSeconds;
    QObject m_context;
    std::shared_ptr<NoticeRelay> m_relay;
    std::unique_ptr<NoticeBursts> m_bursts;
};

} // namespace merrowby
