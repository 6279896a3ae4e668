#pragma once

// The platform-free pieces the system backend builds its readings from: power status and time
// left, battery health, temperature and condition, the batteries of Bluetooth devices, processor
// load, memory pressure and the `usage` reading. Each takes the raw figures as the platform gives
// them and answers the JSON an app sees; none fails.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrowby {

namespace SystemControls {

// The batteries of one Bluetooth device, in percent.
struct DeviceBatteries {
    std::optional<int> main;
    std::optional<int> left;
    std::optional<int> right;
    std::optional<int> caseLevel; // the charging case's

    // The device's single battery, else the lower earbud; the case never counts.
    std::optional<int> level() const;

    friend bool operator==(const DeviceBatteries&, const DeviceBatteries&) = default;
};

// The memory figures of the machine, in bytes, and the pressure level the platform reports.
struct Memory {
    std::uint64_t total = 0;
    std::uint64_t app = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressed = 0;
    int pressure = 0;
};

// The free and total bytes of the start-up disk.
struct Disk {
    std::int64_t total = 0;
    std::int64_t free = 0;
};

// The battery registry keys read for health, full capacities first.
const QStringList& healthKeys();

// Seconds of battery time left (or to full): the estimate while charging or on battery; null when
// plugged in without charging or when the estimate is negative.
JSONValue timeLeft(int minutes, bool charging, bool onAC);
// "charging", "plugged_in" or "battery".
QString powerStatus(bool charging, bool onAC);
// The full capacity as a whole percentage of the design capacity, at most 100.
std::optional<int> batteryHealth(const QMap<QString, std::int64_t>& values);
// Degrees Celsius with one decimal from hundredths of a degree; none outside -20...90.
std::optional<double> batteryTemperature(std::optional<std::int64_t> raw);
// "good", "fair", "poor" or "service"; none when nothing tells.
std::optional<QString> batteryCondition(const std::optional<QString>& health, const std::optional<QString>& condition);

// The hexadecimal digits of an address, lower-cased: one key whatever the separators and case.
QString addressKey(const QString& address);
// The batteries of each connected device in the system profiler's JSON report, by addressKey.
QHash<QString, DeviceBatteries> profilerBatteries(const QByteArray& data);

// The busy share (0...1, four places) between two samples of the processor's 64-bit tick
// counters (user, system, idle, nice); none for other counts, no elapsed ticks or a counter
// that went back.
std::optional<double> cpuBusy(const std::vector<std::uint64_t>& from, const std::vector<std::uint64_t>& to);
// "normal", "warning" or "critical".
QString memoryPressure(int level);
// The `usage` reading.
JSONValue usage(std::optional<double> cpu, int cores, std::optional<double> gpu, const std::optional<Memory>& memory,
                const std::optional<Disk>& disk);

} // namespace SystemControls
} // namespace merrowby
