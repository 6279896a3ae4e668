#pragma once

// The `usage` reading of the Linux desktop: the processor's busy share from /proc/stat's 64-bit
// tick counters, the processors online, the graphics processor's busy share where its driver
// tells it (/sys/class/drm/card*/device/gpu_busy_percent), memory from /proc/meminfo with the
// kernel's pressure stall figures, and the root file system's size and room from statvfs. The
// busy share needs two samples: the last one is kept, so a reading 1 to 60 seconds after the
// previous one measures from it without waiting; any other waits a quarter second. The sample is
// kept process-wide by CpuShare, under its lock; of several graphics cards the busiest counts.

#include "core/json/JSONValue.h"
#include "core/system/SystemReadings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace merrowby {

class LinuxSystem;

namespace SystemUsage {

constexpr double sampleWait = 0.25; // seconds between two fresh samples
constexpr double windowStart = 1;   // a kept sample this old or older is used...
constexpr double windowEnd = 60;    // ...up to this age

using Ticks = std::vector<std::uint64_t>; // user, system, idle, nice

// The machine's counters in /proc/stat's "cpu" line: user; system with interrupts and stolen
// time; idle with waiting for input; nice. None when the line isn't there.
std::optional<Ticks> ticks(const QByteArray& stat);
// Memory from /proc/meminfo and the "some avg10" of /proc/pressure/memory (none when unread):
// app is anonymous memory, wired the kernel's own that can't be reclaimed, compressed the zswap
// pool. None without a total.
std::optional<SystemControls::Memory> memory(const QByteArray& meminfo, std::optional<double> stalled);
// The share of the last ten seconds some task stalled on memory, from /proc/pressure/memory.
std::optional<double> stalled(const QByteArray& pressure);
// The highest busy share of the graphics cards under a drm folder (/sys/class/drm).
std::optional<double> gpuBusy(const QString& drm);
// The size and the room of the file system holding `path`.
std::optional<SystemControls::Disk> disk(const QString& path);

// The busy share between the kept sample and a new one, keeping the newer.
class CpuShare {
public:
    CpuShare(std::function<std::optional<Ticks>()> sample, std::function<double()> clock);
    // The machine's, over /proc/stat and the boot clock.
    static CpuShare& shared();

    QCoro::Task<std::optional<double>> read();

private:
    std::function<std::optional<Ticks>()> m_sample;
    std::function<double()> m_clock;
    std::mutex m_lock;
    std::optional<Ticks> m_kept;
    double m_keptAt = 0;
};

QCoro::Task<JSONValue> read();

// Fills the `usage` word of `system`.
void add(LinuxSystem& system);

} // namespace SystemUsage
} // namespace merrowby
