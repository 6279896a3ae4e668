#pragma once

// This desktop's observing for the system and activity watchers:
//  audio     the sound server's device, default and volume events (PulseAudio or PipeWire)
//  network   NetworkManager's state, device and connection signals
//  wifi      NetworkManager's Wi-Fi signals (radio on/off, access point, wireless devices)
//  power     UPower's and the power-profiles service's property and device signals
//  bluetooth BlueZ: a device connecting or disconnecting, an adapter's power, a device removed
//  displays  screens added, removed or changed, when the program has a display
//  media     MPRIS players starting, quitting or changing what they play
//  mic       streams that take input from the sound server
//  camera    video device nodes opened and closed
//  front_app, running, display_asleep   X11 (none in a Wayland session)
//  locked    logind's session lock and the desktop's screen saver
//  woke      logind's sleep signal
// Services that are absent just send nothing; one that starts later is heard.

#include "core/sources/ActivityWatch.h"
#include "core/sources/SystemWatch.h"

#include <QDBusConnection>

#include <memory>
#include <vector>

namespace merrowby {

class DBusSignal;

class DesktopSystemObserver : public SystemWatch::Observer {
public:
    // The buses the services are on (the system bus and the session bus on a desktop).
    DesktopSystemObserver(QDBusConnection system, QDBusConnection session);
    ~DesktopSystemObserver() override;
    bool start(const QString& kind, SystemWatch::Report changed) override;

private:
    QDBusConnection m_system;
    QDBusConnection m_session;
    std::vector<std::unique_ptr<DBusSignal>> m_signals;
};

class DesktopActivityObserver : public ActivityWatch::Observer {
public:
    static constexpr double callTimeout = 2; // seconds a reading waits for a service

    DesktopActivityObserver(QDBusConnection system, QDBusConnection session);
    ~DesktopActivityObserver() override;
    bool start(const QString& item, ActivityWatch::Reports reports) override;
    QCoro::Task<Activity::Snapshot> read(QStringList items) override;
    QCoro::Task<std::optional<ActivityWatch::Front>> front() override;
    QCoro::Task<ActivityWatch::SleepTimes> sleepTimes() override;

private:
    QCoro::Task<std::optional<bool>> locked();

    QDBusConnection m_system;
    QDBusConnection m_session;
    std::vector<std::unique_ptr<DBusSignal>> m_signals;
    // Seen while this program runs: Linux keeps no record of the last sleep and wake.
    std::shared_ptr<ActivityWatch::SleepTimes> m_sleep = std::make_shared<ActivityWatch::SleepTimes>();
};

namespace DesktopWatches {
// Gives the process's system and activity watchers this desktop's observers. Once, at launch.
void install();
} // namespace DesktopWatches

} // namespace merrowby
