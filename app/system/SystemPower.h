#pragma once

// The `power` reading of the Linux desktop, from UPower on the system bus: the batteries that
// power the machine, whether it runs on an adapter, the battery's health, cycles and temperature
// where UPower knows them, and whether the power saver is on. The reading never fails: a missing,
// slow or odd UPower leaves every figure at its default.

#include "core/json/JSONValue.h"

#include <QDBusConnection>
#include <QList>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace merrowby {

class LinuxSystem;

namespace SystemPower {

// The longest one call to UPower may take before the reading goes on without it.
constexpr int callTimeoutMs = 2000;

// The reading from the properties of UPower's devices (org.freedesktop.UPower.Device), its
// OnBattery flag (none when unread) and the power saver's state.
JSONValue reading(const QList<QVariantMap>& devices, std::optional<bool> onBattery, bool lowPower);

// Reads UPower on `bus` now.
QCoro::Task<JSONValue> read(QDBusConnection bus, bool lowPower);

// Fills the `power` word of `system` from `bus`, the power saver's state from `lowPower`.
void add(LinuxSystem& system, QDBusConnection bus, std::function<bool()> lowPower);

} // namespace SystemPower
} // namespace merrowby
