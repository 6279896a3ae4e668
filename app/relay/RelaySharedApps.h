#pragma once

// The device library from this computer's side: on every pass it tells the site which of its
// installed apps the user's other devices may add (an entry per eligible app: not scratch, valid,
// with the hash of its bundle; apps beyond the first 100 are left out of the report and said so
// once in the log), uploads the bundles the site asks for (sealed whenever the device must seal)
// and turns sync on, without a question or a registration, for the apps another device added,
// then marks them. Entries are made again only for apps whose live object changed since the last
// pass, so the relay loop may run one every cycle. One pass at a time; asks that come while one
// runs make exactly one more. The client's `reportApps` (which also replaces its `directory`),
// `uploadApp` and `markSynced` live in RelaySharedApps.cpp; the loop and the socket's
// "app.added" start a pass through the client's `syncSharedApps`, which the launch sets. Main
// thread only.

#include "core/async/Cancellation.h"
#include "core/messaging/DeviceApps.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class Library;
class RelayClient;
class RunningApp;

class SharedApps : public QObject {
    Q_OBJECT

public:
    // How long the library's changes are let settle before a pass.
    static constexpr double settleSeconds = 2;

    // `library` answers the library while it exists, null before and after.
    SharedApps(RelayClient& relay, std::function<Library*()> library, QObject* parent = nullptr);
    ~SharedApps() override;

    // A pass two seconds after the last of calls that come faster than that; nothing while
    // not connected.
    void scheduleSync();
    // A pass now, or one more after the pass under way; nothing while not connected or
    // without a library.
    QCoro::Task<void> syncNow();
    // One pass over the library's installed apps; never throws.
    QCoro::Task<void> sync(Library& library);

    // The waits of the schedule (tests shorten them).
    std::function<QCoro::Task<void>(double seconds, CancelToken cancel)> sleep;

    struct Cached {
        QPointer<RunningApp> app;
        DeviceApps::Entry entry;
    };
    const QHash<QString, Cached>& cache() const { return m_cache; }
    bool syncing() const { return m_syncing; }
    // How many entries were made from an app's files (not taken from the cache) so far.
    int entriesMade() const { return m_made; }

private:
    std::optional<DeviceApps::Entry> entryOf(RunningApp& app);

    QPointer<RelayClient> m_relay;
    std::function<Library*()> m_library;
    QHash<QString, Cached> m_cache;
    std::optional<CancelToken> m_pending;
    bool m_syncing = false;
    bool m_syncAgain = false;
    bool m_toldBeyond = false;
    int m_made = 0;
};

} // namespace merrowby
