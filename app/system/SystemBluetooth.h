#pragma once

// Bluetooth through BlueZ on the system bus: the "bluetooth" reading (the adapter's power and the
// paired devices with their connection, kind and battery) and the bluetooth.connect and
// bluetooth.disconnect steps.
//
// Read through `GetManagedObjects` on `org.bluez`: on is the first adapter's `Powered`; the
// devices are the paired `Device1` objects in path order, the kind from their class of device,
// the battery from `Battery1`'s percentage (BlueZ has no earbud or case levels, so left, right
// and case are null). A step finds its device by address in any form, then by address text,
// then by the one name matching in any case, and calls `Connect` (within the wait below) or
// `Disconnect`.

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
