#pragma once

// Wi-Fi through NetworkManager on the system bus: the "wifi" reading, the wifi.power step (the
// radio switch) and the wifi.join step, which brings up only a Wi-Fi connection the person
// already saved, so a password is never passed and an app's network name never makes a new
// connection.
//
// The reading takes the first wireless device, its radio (software and hardware switch) and the
// access point it is associated with. wifi.power sets `WirelessEnabled`. wifi.join brings up a
// saved Wi-Fi connection whose network (else whose own name) is the one asked for, by
// `ActivateConnection`, waiting up to `joinWaitMs` for it to come up; it never brings up a VPN
// or a wired link.

#include <QDBusConnection>

namespace merrowby {

class LinuxSystem;

namespace SystemWifi {

// Fills the reading and the two steps of `system` with NetworkManager on `bus`.
void add(LinuxSystem& system, QDBusConnection bus);

// The received signal in dBm that NetworkManager's strength percent stands for (none for 0,
// which it gives when it has no figure).
int signalOf(int strength);
// Twice (signal + 100), held to 0...100.
int quality(int signal);

// The longest a join waits for NetworkManager to bring the connection up.
constexpr int joinWaitMs = 30000;

} // namespace SystemWifi
} // namespace merrowby
