#pragma once

// The activity source: what the machine is doing (microphone and camera in use, the app in
// front and the running apps, screen lock, idle time, last wake and sleep, display sleep). The
// platform's reader takes one reading; this namespace names the asked items, the permissions
// they need, and turns a reading into the source's value.

#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

namespace Activity {

static constexpr int idleStep = 30;   // idle time is reported in steps of this many seconds
static constexpr int maxRunning = 50; // running apps listed at most

// The nine items, in their fixed order.
const QStringList& items();
// The items that name apps ("front_app", "running"); they need "activity.apps".
const QStringList& appItems();

struct App {
    QString name;
    QString bundleID;
    friend bool operator==(const App&, const App&) = default;
};

// One reading. A reader fills only what it was asked for; anything may be absent.
struct Snapshot {
    std::optional<bool> mic;
    std::optional<bool> camera;
    std::optional<App> frontApp;
    std::optional<std::vector<App>> running;
    std::optional<bool> locked;
    std::optional<double> idle;  // seconds
    std::optional<double> woke;  // seconds since 1970
    std::optional<double> slept; // seconds since 1970
    std::optional<bool> displayAsleep;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The platform's reader: takes the asked item names, returns one reading.
using Reader = std::function<QCoro::Task<Snapshot>(QStringList asked)>;

// The asked items of a declaration's "activity" member: the known names its array holds, once
// each, in the fixed order. Anything but an array asks for nothing.
QStringList asked(const std::optional<JSONValue>& member);
// "activity" when a non-app item is asked, then "activity.apps" when an app item is.
std::vector<Permission> permissions(const QStringList& asked);
// The source's value: one member per asked item, in the asked order.
JSONValue value(const Snapshot& snapshot, const QStringList& asked);
// Idle seconds rounded down to the step; 0 for anything not finite and above 0.
double idleSeconds(double seconds);
// A wake or sleep time as whole seconds, or null when absent or not finite and above 0.
JSONValue time(const std::optional<double>& seconds);

} // namespace Activity
} // namespace merrowby
