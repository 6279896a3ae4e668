#pragma once

// What a running app remembers between launches apart from its state: values bindings read
// under `meta`, the last value each on-change source watched, the entity tags of its fetches,
// when timers and alarms were last checked, and the stamps of its synced keys. Stored as the
// app's "runtime.json".

#include "core/json/JSONValue.h"
#include "core/store/SyncedStamp.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

namespace merrowby {

struct SourceMemory {
    JSONObject meta;                                         // values under the `meta` root, by name
    JSONObject watched;                                      // the last value each on-change source watched, by source
    QMap<QString, QString> etags;                            // the last entity tag each fetching source received
    std::optional<double> timersCheckedAt;                   // unix seconds
    std::optional<double> alarmsCheckedAt;                   // unix seconds
    std::optional<QMap<QString, SyncedState::Stamp>> synced; // by state key
    std::optional<QStringList> unsent;                       // synced keys changed here and not yet sent
    std::optional<bool> joined;                              // whether the app takes part in state sync here

    // The empty memory: three empty maps, every optional absent.
    SourceMemory() = default;

    // The stored form: one compact JSON object with the keys "meta", "watched", "etags",
    // "timersCheckedAt", "alarmsCheckedAt", "synced", "unsent", "joined" in that order; absent
    // fields are left out. A non-finite number is written as null where it stands (a stamp
    // whose time is not finite is left out, since a stamp needs a time).
    QByteArray encoded() const;
    // Reads the stored form. "meta", "watched" and "etags" are required with their types; the
    // other five may be missing or null; other keys are ignored. Any fault gives none.
    static std::optional<SourceMemory> decode(const QByteArray& bytes);

    // Field by field; absent equals absent.
    friend bool operator==(const SourceMemory& a, const SourceMemory& b);
    size_t hash() const;
};
} // namespace merrowby

template <>
struct std::hash<merrowby::SourceMemory> {
    size_t operator()(const merrowby::SourceMemory& m) const { return m.hash(); }
};
