#pragma once

// The one watcher of system change notices for the "system" sources of running apps: audio,
// network, power, Wi-Fi, displays, media and Bluetooth (SystemControls::watched()). A source
// loop subscribes once per system source with its kind and a handler, which stays while the
// subscription lives; the watcher has the
// desktop observe a kind the first time someone asks for it, keeps that for the life of the
// process, and calls every handler of the kind once per burst of notices, NoticeBursts::delay
// after its first notice. Handlers get no value: the source reads the system again itself.
//
// The observing is the desktop's (`Observer`, set by the program); without one nothing is
// observed and subscriptions only wait. Everything but `report` runs on the thread that made
// the watcher (the main thread for `shared()`).

#include "core/base/Observers.h"
#include "core/json/JSONValue.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace merrowby {

class NoticeBursts;
class NoticeRelay;

class SystemWatch {
public:
    using Handler = std::function<void()>;

    // Tells the watcher that a kind changed; callable from any thread, any number of times.
    class Report {
    public:
        void operator()() const;

    private:
        friend class SystemWatch;
        std::shared_ptr<NoticeRelay> m_relay;
        SystemWatch* m_watch = nullptr;
        QString m_kind;
    };

    // How this desktop observes a kind.
    class Observer {
    public:
        virtual ~Observer() = default;
        // Sets up the observation of `kind` for the life of the process; each change calls
        // `changed`. False when the kind can't be observed yet: a later subscription or
        // startPending() asks again.
        virtual bool start(const QString& kind, Report changed) = 0;
    };

    // The process's watcher, made on first use (on the main thread) and never destroyed.
    static SystemWatch& shared();

    explicit SystemWatch(double delay = 0.5);
    ~SystemWatch();
    SystemWatch(const SystemWatch&) = delete;
    SystemWatch& operator=(const SystemWatch&) = delete;

    // The desktop's observer; the kinds subscribers wait for start with it.
    void setObserver(std::shared_ptr<Observer> observer);

    // Adds a handler of `kind` and starts observing the kind when it isn't yet. Any text is
    // taken; a word that is not a watched kind is kept but never observed. When the subscription
    // ends nothing stops: the kind stays observed, and a delivery already pending still reaches
    // the handlers that remain.
    Subscription subscribe(const QString& kind, Handler handler);
    // Starts every kind that has a handler and isn't observed yet (after an access was allowed).
    void startPending();

    // A notice of `kind` on the watcher's thread: schedules one delivery per burst.
    void changed(const QString& kind);

    bool isStarted(const QString& kind) const;
    bool isPending(const QString& kind) const;
    int subscriberCount(const QString& kind) const;

    // The kind a "system" source is re-run on: its `system` text when that is a watched kind;
    // none for the polled words and anything else.
    static std::optional<QString> kind(const JSONValue& source);

private:
    void start(const QString& kind);
    void deliver(const QString& kind);

    std::map<QString, Observers<>> m_subscribers;
    QSet<QString> m_started;
    std::shared_ptr<Observer> m_observer;
    QObject m_context;
    std::shared_ptr<NoticeRelay> m_relay;
    std::unique_ptr<NoticeBursts> m_bursts;
};

} // namespace merrowby
