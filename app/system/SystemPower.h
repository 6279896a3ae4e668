#pragma once

// The `power` reading of the Linux desktop, from UPower on the system bus: the batteries that
// power the machine, whether it runs on an adapter, the battery's health, cycles and temperature
// where UPower knows them, and whether the power saver is on; the thermal pressure and the
// adapter's rating from the kernel's thermal and power supply classes. The reading never fails: a
// missing, slow or odd UPower or kernel file leaves every figure at its default. And the
// display.sleep step, through the X server's DPMS extension.
//
// On battery is UPower's `OnBattery`, or no adapter listed; health comes from the full and design
// energies. `condition` is null: UPower tells no condition.

#include "core/json/JSONValue.h"
#include "core/platform/SystemControls.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

struct xcb_connection_t;

namespace merrowby {

class LinuxSystem;

namespace SystemPower {

// The longest one call to UPower may take before the reading goes on without it.
constexpr int callTimeoutMs = 2000;

// What the kernel tells beside UPower, under a sysfs root ("/sys" on the machine).
struct Kernel {
    QString thermal = QStringLiteral("nominal"); // "nominal", "fair", "serious" or "critical"
    std::optional<double> adapterWatts;          // the rating of an adapter that is online
};

// The thermal pressure of the zones in <root>/class/thermal: "critical" when any zone is at or
// above its critical trip point, "serious" at or above a hot one, "fair" at or above a passive
// one, else "nominal"; zones without trip points count for nothing.
QString thermal(const QString& sysfs);
// The rating in whole watts of an adapter in <root>/class/power_supply that is online and gives
// its largest voltage and current; none when no adapter tells it.
std::optional<double> adapterWatts(const QString& sysfs);
Kernel kernel(const QString& sysfs);

// The reading from the properties of UPower's devices (org.freedesktop.UPower.Device), its
// OnBattery flag (none when unread), the power saver's state and the kernel's figures.
JSONValue reading(const QList<QVariantMap>& devices, std::optional<bool> onBattery, bool lowPower,
                  const Kernel& kernel = {});

// Reads UPower on `bus` and the kernel's files under `sysfs` now.
QCoro::Task<JSONValue> read(QDBusConnection bus, bool lowPower, QString sysfs = QStringLiteral("/sys"));

// The display.sleep step on one X display, through its DPMS extension: the screens are forced
// off ("force off"), DPMS turned on first where it was off, since a level is forced only while it
// is on. Such a DPMS is put back off once the display wakes again (its power level is looked at
// every `wakeCheckMs` on a connection kept for it), so the server is left as it was found; one
// that someone turns off meanwhile is left alone. Main thread only.
class DisplaySleep {
public:
    static constexpr int wakeCheckMs = 1000;

    explicit DisplaySleep(QString display);
    ~DisplaySleep();
    DisplaySleep(const DisplaySleep&) = delete;
    DisplaySleep& operator=(const DisplaySleep&) = delete;

    // Fails with sleepUnavailable where the display has no DPMS (Xvfb, XWayland) or can't be
    // reached, and with "The display didn't go to sleep" when the server refuses.
    SystemControls::Change sleep();
    // DPMS was turned on for a sleep and goes back off when the display wakes.
    bool restoring() const { return m_restoring != nullptr; }

private:
    void checkWake();
    void stopRestoring();

    QString m_display;
    xcb_connection_t* m_restoring = nullptr; // the connection DPMS is put back off through
    QTimer m_wake;
};
inline const QString sleepUnavailable = QStringLiteral("Putting the display to sleep isn't available here");

// Fills the `power` word of `system` from `bus`, the power saver's state from `lowPower` and the
// kernel's files under `sysfs`, and the display.sleep step on $DISPLAY (one DisplaySleep for the
// program's life).
void add(LinuxSystem& system, QDBusConnection bus, std::function<bool()> lowPower,
         QString sysfs = QStringLiteral("/sys"));

} // namespace SystemPower
} // namespace merrowby
