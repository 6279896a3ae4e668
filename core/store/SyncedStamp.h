#pragma once

// The last-writer-wins stamp of one synced state key. Kept in an app's runtime memory, one per
// synced key; the rules that make and order stamps live with synced state.

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>

namespace merrowby {

namespace SyncedState {

struct Stamp {
    double at = 1; // milliseconds since 1970
    QString by;    // the device id that made the stamp, or empty when none is known

    friend bool operator==(const Stamp& a, const Stamp& b) { return a.at == b.at && a.by == b.by; }
    size_t hash() const { return qHash(by, qHash(at)); }
};

} // namespace SyncedState
} // namespace merrowby

template <>
struct std::hash<merrowby::SyncedState::Stamp> {
    size_t operator()(const merrowby::SyncedState::Stamp& s) const { return s.hash(); }
};
