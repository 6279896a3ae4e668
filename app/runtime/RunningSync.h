#pragma once

// A running app's synced state with the user's other devices: local changes of synced keys
// stamped and queued, the queue sent through the relay (after the kept files the values point
// to), arriving values gathered by group and applied when their stamp wins, the app's on_sync
// action told what arrived, and its kept files brought in line after such an arrival.
//
// Main thread only. Work that waits holds the part through a QPointer and checks after every
// wait that the app is still the library's object for its id (a reload replaces the objects;
// one no longer current publishes nothing and hands arrivals to its successor).

#include "core/async/BootClock.h"
#include "core/json/JSONValue.h"
#include "core/store/KeptFiles.h"
#include "core/store/SyncedGather.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class RunningApp;

// What the program lends running apps for syncing their state; an empty member: synced state
// stays on this device (nothing is current, connected or sealed, nothing is sent).
struct StateSyncLink {
    // The library's object for an app id; none without a library or such an app.
    std::function<RunningApp*(const QString& id)> app;
    std::function<bool()> connected; // the relay client is connected
    std::function<bool()> sealed;    // its sends are sealed end to end
    // This device's id with the relay, read at each change: it has one only once signed in.
    std::function<std::optional<QString>()> deviceID;
    // Sends one record to the app's inbox on the user's other devices (sealed whenever this
    // device must seal, and failing when it must and can't); the devices reached. Throws.
    std::function<QCoro::Task<int>(QString app, QString inbox, JSONValue value)> send;
    // The transport of kept-file passes.
    std::function<KeptSync::Transport()> files;
};

class RunningSync : public QObject {
    Q_OBJECT

public:
    explicit RunningSync(RunningApp& app);

    // The wait from the first change of a burst to its publish.
    static constexpr int publishDelayMilliseconds = 400;
    // A cycle with a failed send tries again after this, doubling up to the longest.
    static constexpr int firstRetryMilliseconds = 5000;
    static constexpr int longestRetryMilliseconds = 300000;
    // Added to a record's encoded body before it is held against the largest body.
    static constexpr qsizetype headroom = 64;
    static constexpr int shortestGatherMilliseconds = 50;
    static constexpr int onSyncDelayMilliseconds = 300;
    static constexpr int onSyncPollMilliseconds = 100;

    // The library holds this very app under its id.
    bool isCurrent() const;

    // ==== Publishing ====

    // A local change of a key stored with its publish flag on: stamped and queued when the key
    // syncs, and a publish planned.
    void noteChange(const QString& key, const std::optional<JSONValue>& from, const JSONValue& to);
    // Publishes after the burst's delay (one wait for all changes that come meanwhile).
    void schedulePublish();
    // Drains the queue of unsent keys; never throws. A call during a run makes it go through one
    // more cycle.
    QCoro::Task<void> publishState();
    bool isPublishing() const { return m_publishing; }
    // The value a queued key had when it was stamped.
    const QHash<QString, JSONValue>& stampedValues() const { return m_stampedValues; }
    // When the next retry after a failed cycle is due to wait, in milliseconds (0: none failed).
    int retryMilliseconds() const { return m_retryMilliseconds; }

    // ==== Arrivals ====

    // One record that arrived on a sync inbox (the inbox door checked it came from one of the
    // person's other devices): matched, gathered by group, applied when its stamp wins.
    QCoro::Task<void> receiveState(QString inbox, QByteArray body, std::optional<QString> from, bool replay);
    QCoro::Task<void> applyArrived(SyncedState::Batch batch);
    // Hands an arrival to on_sync; returns once the runner is idle again.
    QCoro::Task<void> runOnSync(SyncedState::Arrived arrival);
    const SyncedState::Gather& gather() const { return m_gather; }

    // ==== Kept files ====

    // Uploads the kept files the values (about to be published) point to.
    QCoro::Task<void> uploadKeptFiles(QList<JSONValue> values);
    // A full upload-and-download pass over the synced values; a call during one buys one more.
    QCoro::Task<void> syncKeptFiles();
    void notePass(const KeptSync::Pass& pass);
    // Raised when a pass brought files in, so views of the app's files redraw.
    int filesVersion() const { return m_filesVersion; }
    bool isSyncingFiles() const { return m_syncingFiles; }

Q_SIGNALS:
    void filesVersionChanged();

private:
    const StateSyncLink& link() const;
    bool syncAllowed() const;
    bool connected() const;
    bool keptGuards() const;
    QString keptFolder() const;
    void logEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data) const;
    void scheduleGather();
    QCoro::Task<void> gatherDue();
    QCoro::Task<void> onSyncRunner(QString action);
    void scheduleRetry();

    RunningApp& m_app;
    bool m_publishing = false;
    bool m_publishAgain = false;
    QHash<QString, JSONValue> m_stampedValues;
    QTimer m_publishTimer;
    QTimer m_retryTimer;
    int m_retryMilliseconds = 0;

    SyncedState::Gather m_gather;
    std::unique_ptr<BootClock::Timer> m_gatherTimer; // exists while a group waits
    std::optional<SyncedState::Arrived> m_arrived;
    bool m_onSyncBusy = false;

    bool m_syncingFiles = false;
    bool m_syncFilesAgain = false;
    int m_filesVersion = 0;
};

} // namespace merrowby
