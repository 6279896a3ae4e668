/*
 * Turns the text the Linux kernel exposes under /proc and /sys, and one statvfs call, into the
 * figures of the usage reading. The parsers take bytes and touch no files, so an unreadable file
 * reaches them as empty text and comes out as no value. The processor share differs from the rest:
 * it needs two tick samples, so CpuShare keeps the latest one, under a lock, for the next reading.
 * read() waits for that share first and then gathers the other figures.
 */
#include "app/system/SystemUsage.h"

#include "app/system/LinuxSystem.h"
#include "core/async/BootClock.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

namespace merrowby {

namespace SystemUsage {

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whole numbers in the fields of a "name: value kB" line file, in bytes.
QHash<QByteArray, std::uint64_t> kilobytes(const QByteArray& text)
{
    QHash<QByteArray, std::uint64_t> values;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no colon and lines with nothing before it. "MemTotal: 2048 kB" is
        // stored as 2097152; a number without the unit is stored as it stands.
        if (colon <= 0)
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qulonglong value = parts.value(0).toULongLong(&ok);
        if (ok)
            values.insert(line.left(colon), value * (parts.value(1) == "kB" ? 1024 : 1));
    }
    return values;
}

} // namespace

std::optional<Ticks> ticks(const QByteArray& stat)
{
    for (const QByteArray& line : stat.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The exact match passes over the per-core lines (cpu0, cpu1), and idle, the fourth count,
        // must be present.
        if (fields.value(0) != "cpu" || fields.size() < 5)
            continue;
        // Columns an older kernel doesn't print stay zero. Reading stops after steal because the
        // guest columns that follow are already counted in user and nice. "cpu 10 2 5 80 3 1 1 0"
        // gives user 10, system 7, idle 83, nice 2.
        std::uint64_t counts[8] = {};
        for (qsizetype i = 1; i < std::min<qsizetype>(fields.size(), 9); ++i) {
            bool ok = false;
            counts[i - 1] = fields[i].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        // user nice system idle iowait irq softirq steal
        return Ticks{counts[0], counts[2] + counts[5] + counts[6] + counts[7], counts[3] + counts[4], counts[1]};
    }
    return std::nullopt;
}

std::optional<double> stalled(const QByteArray& pressure)
{
    for (const QByteArray& line : pressure.split('\n')) {
        // The "full" line, time when all tasks stalled at once, is passed over. "avg10=1.50" gives
        // 1.5, a percentage and not a fraction.
        if (!line.startsWith("some "))
            continue;
        for (const QByteArray& field : line.split(' '))
            if (field.startsWith("avg10=")) {
                bool ok = false;
                const double share = field.mid(6).toDouble(&ok);
                if (ok)
                    return share;
            }
    }
    return std::nullopt;
}

std::optional<SystemControls::Memory> memory(const QByteArray& meminfo, std::optional<double> stalledShare)
{
    const QHash<QByteArray, std::uint64_t> values = kilobytes(meminfo);
    const std::uint64_t total = values.value("MemTotal");
    // A missing name reads as zero, so this also covers empty or foreign text.
    if (total == 0)
        return std::nullopt;
    SystemControls::Memory figures;
    figures.total = total;
    figures.app = values.value("AnonPages");
    figures.wired = values.value("SUnreclaim") + values.value("KernelStack") + values.value("PageTables")
                    + values.value("Unevictable");
    figures.compressed = values.value("Zswap");
    // Stalls in a tenth or more of the last ten seconds are a warning, two fifths critical; a
    // kernel without the figures reads as normal.
    figures.pressure = !stalledShare ? 1 : *stalledShare >= 40 ? 4 : *stalledShare >= 10 ? 2 : 1;
    return figures;
}

std::optional<double> gpuBusy(const QString& drm)
{
    std::optional<double> busiest;
    const QDir folder(drm);
    // The pattern also matches connectors such as card0-DP-1; an entry without a readable figure
    // fails to parse and is skipped.
    for (const QString& card : folder.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const double percent =
            contents(folder.filePath(card + QStringLiteral("/device/gpu_busy_percent"))).trimmed().toDouble(&ok);
        // 37 becomes 0.37. An idle card gives 0, which stays distinct from no card reporting.
        if (ok)
            busiest = std::max(busiest.value_or(0), percent / 100);
    }
    return busiest;
}

std::optional<SystemControls::Disk> disk(const QString& path)
{
    struct statvfs figures {};
    if (::statvfs(QFile::encodeName(path).constData(), &figures) != 0)
        return std::nullopt;
    // The room a program of the person's may use, not the blocks kept for the system.
    return SystemControls::Disk{std::int64_t(figures.f_blocks) * std::int64_t(figures.f_frsize),
                                std::int64_t(figures.f_bavail) * std::int64_t(figures.f_frsize)};
}

// The sample function is called outside the lock, so two readings may run it at once; the clock is
// called only under it.
CpuShare::CpuShare(std::function<std::optional<Ticks>()> sample, std::function<double()> clock)
    : m_sample(std::move(sample)),
      m_clock(std::move(clock))
{}

CpuShare& CpuShare::shared()
{
    static CpuShare machine([] { return ticks(contents(QStringLiteral("/proc/stat"))); }, &BootClock::now);
    return machine;
}

QCoro::Task<std::optional<double>> CpuShare::read()
{
    std::optional<Ticks> kept;
    double age = 0;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        kept = m_kept;
        age = m_clock() - m_keptAt;
    }
    // Under a second the tick difference is too coarse, and past the window it would describe old
    // load. A negative age fails too and takes fresh samples.
    if (kept && age >= windowStart && age <= windowEnd) {
        const std::optional<Ticks> now = m_sample();
        if (!now)
            co_return std::nullopt;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_kept = now;
            m_keptAt = m_clock();
        }
        co_return SystemControls::cpuBusy(*kept, *now);
    }
    const std::optional<Ticks> first = m_sample();
    // Never across the wait: two readings at once both sleep, and the later store wins.
    try {
        co_await BootClock::sleep(sampleWait, CancelToken());
    } catch (const TaskCancelled&) {
    }
    const std::optional<Ticks> second = m_sample();
    if (!second)
        co_return std::nullopt;
    {
        // Stored even when the first sample failed, so the next reading can still measure from it.
        const std::lock_guard<std::mutex> hold(m_lock);
        m_kept = second;
        m_keptAt = m_clock();
    }
    if (!first)
        co_return std::nullopt;
    co_return SystemControls::cpuBusy(*first, *second);
}

QCoro::Task<JSONValue> read()
{
    const std::optional<double> cpu = co_await CpuShare::shared().read();
    // sysconf gives -1 on failure, which the lower bound below turns into one core.
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    co_return SystemControls::usage(
        cpu, int(std::max(1L, cores)), gpuBusy(QStringLiteral("/sys/class/drm")),
        memory(contents(QStringLiteral("/proc/meminfo")), stalled(contents(QStringLiteral("/proc/pressure/memory")))),
        disk(QStringLiteral("/")));
}

void add(LinuxSystem& system)
{
    system.setReading(QStringLiteral("usage"), [] { return read(); });
}

} // namespace SystemUsage
} // namespace merrowby
