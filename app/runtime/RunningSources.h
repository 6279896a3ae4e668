#pragma once

// A running app's sources: the loop that runs them, each source's status under `meta`, and the
// runtime memory ("runtime.json": `meta`, what on-change sources watched, entity tags, when
// timers and alarms were last looked at, synced stamps).
//
// Main thread only. `metaChanged` announces every status noted or put back.
//
// The memory is written only when it differs from what the file holds, at most once a second
// (a kill loses at most the last second of statuses and entity tags), and on stop, on quit and
// when the app goes. A change of nothing but the times sources last ran ("updated"), which the
// next run brings again, waits for another change, or a minute. What must survive a kill before
// the program acts on it (a watched value before its on-change action, a timer check before its
// actions) is written at once.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"
#include "core/store/SourceMemory.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

class RunningApp;

// What an app's sources do while it is started; the source loop implements it. The running app
// owns it and calls it on the main thread.
class AppSources {
public:
    virtual ~AppSources() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Runs the named source now; ends when that run has ended.
    virtual QCoro::Task<void> runNow(QString source) = 0;
    // A state change: plan the alarms again when an alarm wait is pending.
    virtual void replanAlarms() = 0;
    // The person saved the app's settings: what depends on them is read again.
    virtual void settingsChanged() {}
};

class RunningSources : public QObject {
    Q_OBJECT

public:
    // Reads the memory from the store (`seed`'s "meta" object stands in without one), priming
    // the stamps of synced keys from the state.
    RunningSources(RunningApp& app, const JSONObject& seed);
    ~RunningSources() override;

    // The source loop; none when the program gave no maker.
    AppSources* loop() const { return m_loop.get(); }
    // This platform's sources other than inboxes, in ascending key order.
    std::vector<std::pair<QString, JSONValue>> list() const;
    // Runs each of them now, independently of the others.
    void refresh();

    const JSONObject& meta() const { return m_meta; }
    // Records a source's status ("running", "ok", "error"), with the failure of an error.
    void note(const QString& key, const QString& status, const std::optional<Failed>& error = std::nullopt);
    // Puts back a source's entry as it was before a run the app's stop cut short (none: the
    // source had no entry).
    void restore(const QString& key, const JSONValue& entry);

    SourceMemory& memory() { return m_memory; }
    const SourceMemory& memory() const { return m_memory; }
    // Copies `meta` into the memory and writes it to the store within a second, with whatever
    // else changes meanwhile; nothing when it is what the file holds.
    void saveMemory();
    // The same, written before the call returns.
    void saveMemoryNow();
    // A write `saveMemory` still holds, handed to the store now.
    void flushMemory();

    // The longest a change of the memory waits for its write.
    static constexpr int memoryWriteMilliseconds = 1000;
    // The longest a change of nothing but the sources' run times waits.
    static constexpr int runTimesWriteMilliseconds = 60000;

Q_SIGNALS:
    void metaChanged();

private:
    friend class RunningApp; // makes, starts and ends the loop

    RunningApp& m_app;
    void writeMemory(bool wait);
    // Whether the memory differs from what the file holds only in the sources' run times.
    bool onlyRunTimesMoved() const;

    JSONObject m_meta;
    SourceMemory m_memory;
    std::optional<SourceMemory> m_saved; // what the file holds, as far as this app knows
    QTimer m_memoryWrite;
    std::unique_ptr<AppSources> m_loop;
};

} // namespace merrowby
