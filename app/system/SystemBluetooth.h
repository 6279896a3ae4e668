#pragma once

// Bluetooth through BlueZ on the system bus: the "bluetooth" reading (the adapter's power and the
// paired devices with their connection, kind and battery) and the bluetooth.connect and
// bluetooth.disconnect steps.

#include <QDBusConnection>
#include <QString>

#include <cstdint>

namespace merrowby {

class LinuxSystem;

namespace SystemBluetooth {

// Fills the reading and the two steps of `system` with BlueZ on `bus`.
void add(LinuxSystem& system, QDBusConnection bus);

// The kind word of a class of device: "computer", "phone", "headphones", "speaker", "keyboard",
// "mouse", "input" or "other".
QString kind(std::uint32_t classOfDevice);

// The longest a connection attempt waits for the device.
constexpr int connectWaitMs = 20000;

} // namespace SystemBluetooth
} // namespace merrowby
