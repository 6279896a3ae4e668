#pragma once

// A running app's state: its declared keys with their values, the defaults under what was saved.
// Writes go to the store's background writer at the end of a run or the next turn of the event
// loop, whichever comes first; a key this device changes in a synced app gets a new stamp.
//
// Every write of the state carries the record of the accepted inbox events whose effect it
// holds (the last `appliedPerInbox` of each inbox), in the same file. While such an event runs,
// the state's writes wait, so that its effect and its mark reach the disk in one atomic write at
// its end; a crash in between leaves neither, and the event runs again at the next start. Writes
// never wait longer than `longestHold`: past it they go, and the events still running count as
// applied (a crash then cuts their run short rather than running it twice).
//
// A value a source run brought is written at most once a second (and at quit, or with any other
// write): the next run brings it again, so a kill loses at most that second of it. Every other
// change goes with the run that made it (an action's, `set_state`'s, an inbox event's, and a
// fetched value whose entity tag would keep it from coming again).
//
// Main thread only. `changed` announces a whole new state only when it differs, a key set in
// place always.

#include "core/json/JSONValue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace merrowby {

class RunningApp;

class RunningState : public QObject {
    Q_OBJECT

public:
    // Ids of applied events kept per inbox. An event's stored entry goes right after the write
    // that marks it, and at most 100 of an inbox wait at once, so an entry still on disk always
    // finds its id here.
    static constexpr int appliedPerInbox = 1000;
    static constexpr std::chrono::milliseconds longestHold{2000};

    // `seed`'s "state" object stands in for the saved file of an app without a store.
    RunningState(RunningApp& app, const JSONObject& seed);

    const JSONObject& values() const { return m_values; }
    // How soon a set value is handed to the writer: with the run that set it, or paced, at most
    // once a second (a value a source run brought, which the next run brings again).
    enum class Write { WithRun, Paced };
    static constexpr std::chrono::milliseconds pacedWrite{1000};

    // Sets one top-level key, writes the state file, arms the timers and plans the alarms
    // again. `publish`: a synced key changed here waits to be sent (false for values that
    // arrived from another device).
    void set(const QString& key, JSONValue value, bool publish = true, Write write = Write::WithRun);
    // A card's write: the value placed at the path inside the key's value; only keys the app
    // declares.
    void setAt(const QString& key, const QStringList& path, JSONValue value);
    void replace(JSONObject state);
    // Hands the state to the store's background writer now when a change waits to be written,
    // unless an accepted inbox event is running (then it goes when the last one ends).
    void flush();
    // Hands it over now whatever runs, the events running counted as applied, paced values
    // included: the object is about to be replaced by one loaded from the store, which must find
    // everything.
    void flushAll();
    // Writes the whole state now and returns once it is on disk.
    void writeNow();

    // The run of an accepted inbox event (its id is its stored entry's name) begins: the
    // state's writes wait until it ends.
    void beginInboxEvent(const QString& inbox, const QString& id);
    // It ended, however: it is marked applied, and the write that follows carries the mark with
    // its effect; `written` runs (on the store's writer thread) once that write is on disk.
    void endInboxEvent(const QString& inbox, const QString& id, std::function<void()> written);
    // Whether the state holds the event's effect: not; as it was loaded from the store; or
    // since then (written, or about to be).
    enum class Applied { No, Stored, Since };
    Applied applied(const QString& inbox, const QString& id) const;

Q_SIGNALS:
    void changed();

private:
    struct Running {
        QString inbox;
        QString id;
    };

    void markApplied(const QString& inbox, const QString& id);
    JSONObject appliedRecord() const;
    void write();

    RunningApp& m_app;
    JSONObject m_values;
    bool m_dirty = false;
    QHash<QString, QStringList> m_applied;  // by inbox, oldest first
    QHash<QString, QSet<QString>> m_stored; // by inbox: the marks the store held at the load
    std::vector<Running> m_running;         // inbox events running, not yet counted as applied
    QList<std::function<void()>> m_afterWrite;
    QTimer m_holdEnds; // armed when a write first waits on a running event
    QTimer m_paced;    // armed while a paced value waits for its write
};

} // namespace merrowby
