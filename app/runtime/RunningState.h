#pragma once

// A running app's state: its declared keys with their values, the defaults under what was saved.
// Writes go to the store's background writer at the end of a run or the next turn of the event
// loop, whichever comes first; a key this device changes in a synced app gets a new stamp.
//
// Main thread only. `changed` announces a whole new state only when it differs, a key set in
// place always.

#include "core/json/JSONValue.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace merrowby {

class RunningApp;

class RunningState : public QObject {
    Q_OBJECT

public:
    // `seed`'s "state" object stands in for the saved file of an app without a store.
    RunningState(RunningApp& app, const JSONObject& seed);

    const JSONObject& values() const { return m_values; }
    // Sets one top-level key, writes the state file, arms the timers and plans the alarms
    // again. `publish`: a synced key changed here waits to be sent (false for values that
    // arrived from another device).
    void set(const QString& key, JSONValue value, bool publish = true);
    // A card's write: the value placed at the path inside the key's value; only keys the app
    // declares.
    void setAt(const QString& key, const QStringList& path, JSONValue value);
    void replace(JSONObject state);
    // Hands the state to the store's background writer now when a change waits to be written.
    void flush();

Q_SIGNALS:
    void changed();

private:
    RunningApp& m_app;
    JSONObject m_values;
    bool m_dirty = false;
};

} // namespace merrowby
