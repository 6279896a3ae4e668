#pragma once

// The "network" reading: whether the computer is online, through which kind of interface, and
// whether the connection is metered. Read from NetworkManager on the system bus, bounded: a
// manager that is absent or stalled reads as offline, and no reading waits much past
// `readLimitMs`. Online while the manager's state has a route (connected site or global); the
// interface comes from the activated connections; expensive when metered; never constrained
// (Linux has no low-data mode).

#include "core/json/JSONValue.h"

#include <QDBusConnection>

namespace merrowby {

class LinuxSystem;

namespace NetworkPath {

// What the reading is made of: the path's state, the kinds of interface it uses and its flags.
struct Path {
    bool satisfied = false;
    bool wifi = false;
    bool ethernet = false;
    bool cellular = false;
    bool expensive = false;
    bool constrained = false;
};

// {online, interface, expensive, constrained}: the interface is "wifi", else "ethernet", else
// "cellular", else "other" when online, null when not.
JSONValue reading(const Path& path);

// The longest the reading waits for the manager, whatever it has told by then.
constexpr int readLimitMs = 5000;

// Fills the reading of `system` with NetworkManager on `bus`.
void add(LinuxSystem& system, QDBusConnection bus);

} // namespace NetworkPath
} // namespace merrowby
