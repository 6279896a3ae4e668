#pragma once

// Synced values that arrive from another device, gathered and summed up. The keys changed in one
// publish travel as separate events sharing a group id; the gather window holds them until all
// of the group has come (or a short wait ends) so they are applied together, and the arrival
// summary is what the app's on_sync action hears about them. Pure values; the running app owns
// one window and drives it.

#include "core/json/JSONValue.h"
#include "core/store/SyncedStamp.h"
#include "core/store/SyncedState.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace SyncedState {

// One arrived value waiting to be applied.
struct Held {
    QString key;
    JSONValue value;
    Stamp stamp;
    std::optional<QString> from; // the sending device, as the event names it
    bool replay = false;         // delivered again from the relay's store, not live
    friend bool operator==(const Held&, const Held&) = default;
};
using Batch = std::vector<Held>;

class Gather {
public:
    // From a group's first arrival to its release, complete or not.
    static constexpr int waitSeconds = 3;
    // The released group ids remembered, so a straggler isn't held again.
    static constexpr int doneLimit = 50;

    // The values to apply now: the value alone when it has no group or its group was released
    // already, the whole group (by key) when this value completes it; none while it waits.
    std::optional<Batch> add(const Held& held, const std::optional<Group>& group, const QDateTime& now);
    // The groups whose wait has ended, by ascending id, each as one batch.
    std::vector<Batch> due(const QDateTime& now);
    // The earliest release of an open group; none when none waits.
    std::optional<QDateTime> nextDue() const;

    bool isDone(const QString& id) const { return m_done.contains(id); }

private:
    struct Open {
        int count = 0;
        QDateTime due;
        QMap<QString, Held> items; // by key: a second value for a key replaces the first
    };
    Batch release(const QString& id);

    QMap<QString, Open> m_open;
    QStringList m_done; // oldest first
};

// What one or more applied batches changed.
struct Arrived {
    struct Change {
        QString key;
        JSONValue before; // null when the key had no value
        std::optional<QString> from;
        bool replay = false;
    };
    Arrived() = default;
    // The changes in the order they were applied: each key's value before its first change, the
    // device of the last change that names one, a replay only when every change was one.
    explicit Arrived(const std::vector<Change>& changes);

    QSet<QString> keys;
    QMap<QString, JSONValue> previous;
    std::optional<QString> from;
    bool replay = true;

    // This summary followed by a later one.
    Arrived adding(const Arrived& later) const;
    // The on_sync arguments: {"keys" ascending, "previous", "from" or null, "replay"}.
    JSONObject args() const;
    friend bool operator==(const Arrived&, const Arrived&) = default;
};

JSONObject args(const QStringList& keys, const QMap<QString, JSONValue>& previous, const std::optional<QString>& from,
                bool replay);

} // namespace SyncedState
} // namespace merrowby
