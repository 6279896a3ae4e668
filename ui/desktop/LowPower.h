#pragma once

// Whether the desktop's power saver is on: power-profiles-daemon's active profile is
// "power-saver". Read from the system bus once, when first asked, then followed through the
// daemon's PropertiesChanged; `changed` is told only when the answer really turns. No daemon:
// off. The program keeps one, `shared()`; windows hand it to their cards with
// Appearance::follow.
//
//   connect(&LowPower::shared(), &LowPower::changed, host, [] { ... LowPower::shared().isOn() ... });

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace merrowby {

class DBusSignal;

class LowPower : public QObject {
    Q_OBJECT
public:
    // The daemon answers under its newer name, and older versions under the other.
    struct Service {
        const char* name;
        const char* path;
    };
    static constexpr Service services[] = {
        {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
        {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
    };
    static constexpr const char* powerSaver = "power-saver";
    // The longest wait for the first answer, which the first drawing waits for.
    static constexpr int readWaitMs = 1000;

    // The program's one, on the system bus: made on first use and kept for the process's life.
    static LowPower& shared();

    // Reads the active profile on `bus` now (the newer name first) and follows its changes.
    explicit LowPower(QDBusConnection bus);
    ~LowPower() override;

    bool isOn() const { return m_on; }

Q_SIGNALS:
    // isOn turned.
    void changed();

private:
    void read(const Service& service);
    void set(bool on);

    QDBusConnection m_bus;
    std::vector<std::unique_ptr<DBusSignal>> m_signals;
    bool m_on = false;
};

} // namespace merrowby
