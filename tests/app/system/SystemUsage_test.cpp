// The usage reading: what the kernel's files say of the processor, memory and graphics, the root
// file system's figures, the kept processor sample and its window, and the machine's own reading.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemUsage.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using SystemUsage::Ticks;

TEST(SystemUsage, TheKernelsFiguresAreRead)
{
    const struct {
        const char* stat;
        std::optional<Ticks> ticks;
    } stats[] = {
        // user nice system idle iowait irq softirq steal: the counters of a machine up for long.
        {"cpu  5000000000 20 300 9000000000 50 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n",
         Ticks{5000000000u, 321, 9000000050u, 20}},
        {"cpu 10 0 5 100\n", Ticks{10, 5, 100, 0}},
        {"cpu0 1 2 3 4 5 6 7 8\n", std::nullopt},
        {"cpu 1 2 x 4 5\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& s : stats) {
        SCOPED_TRACE(s.stat);
        EXPECT_EQ(SystemUsage::ticks(s.stat), s.ticks);
    }

    const QByteArray meminfo = "MemTotal:       16000 kB\nMemFree:         4000 kB\nAnonPages:       6000 kB\n"
                               "SUnreclaim:       300 kB\nKernelStack:       20 kB\nPageTables:        80 kB\n"
                               "Unevictable:      100 kB\nZswap:            250 kB\n";
    const std::optional<SystemControls::Memory> figures = SystemUsage::memory(meminfo, 0.5);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->total, 16000u * 1024);
    EXPECT_EQ(figures->app, 6000u * 1024);
    EXPECT_EQ(figures->wired, 500u * 1024);
    EXPECT_EQ(figures->compressed, 250u * 1024);
    EXPECT_FALSE(SystemUsage::memory("MemFree: 10 kB\n", 0));
    const struct {
        std::optional<double> stalled;
        int pressure;
    } levels[] = {{std::nullopt, 1}, {0, 1}, {9.99, 1}, {10, 2}, {39, 2}, {40, 4}, {100, 4}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.stalled.value_or(-1));
        EXPECT_EQ(SystemUsage::memory(meminfo, l.stalled)->pressure, l.pressure);
    }
    EXPECT_EQ(SystemUsage::stalled("some avg10=12.50 avg60=3.00 avg300=1.00 total=5\n"
                                   "full avg10=50.00 avg60=0.00 avg300=0.00 total=1\n"),
              12.5);
    EXPECT_EQ(SystemUsage::stalled("full avg10=50.00\n"), std::nullopt);
}

TEST(SystemUsage, TheBusiestGraphicsCardCounts)
{
    QTemporaryDir drm;
    const auto card = [&](const QString& name, const QByteArray& busy) {
        QDir(drm.path()).mkpath(name + "/device");
        if (busy.isEmpty())
            return;
        QFile file(drm.filePath(name + "/device/gpu_busy_percent"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(busy);
    };
    EXPECT_EQ(SystemUsage::gpuBusy(drm.path()), std::nullopt);
    card("card0", {}); // a card whose driver tells nothing
    EXPECT_EQ(SystemUsage::gpuBusy(drm.path()), std::nullopt);
    card("card1", "35\n");
    card("card2", "80\n");
    card("card2-HDMI-A-1", {});
    EXPECT_EQ(SystemUsage::gpuBusy(drm.path()), 0.8);
    EXPECT_EQ(SystemUsage::gpuBusy(drm.filePath("missing")), std::nullopt);
}

TEST(SystemUsage, TheDiskIsTheFileSystemOfThePath)
{
    QTemporaryDir dir;
    const std::optional<SystemControls::Disk> found = SystemUsage::disk(dir.path());
    ASSERT_TRUE(found);
    EXPECT_GT(found->total, 0);
    EXPECT_GE(found->free, 0);
    EXPECT_LE(found->free, found->total);
    EXPECT_EQ(SystemUsage::disk(dir.filePath("missing/folder")), std::nullopt);
}

TEST(SystemUsage, AKeptSampleInItsWindowSavesTheWait)
{
    TestLoop::ensureApp();
    double clock = 100;
    std::vector<std::optional<Ticks>> samples;
    int taken = 0;
    SystemUsage::CpuShare share(
        [&]() -> std::optional<Ticks> {
            return taken < int(samples.size()) ? samples[taken++] : std::optional<Ticks>();
        },
        [&] { return clock; });
    const auto reading = [&](double at, std::vector<std::optional<Ticks>> next) {
        clock = at;
        samples = std::move(next);
        taken = 0;
        return TestLoop::wait(share.read());
    };
    // The first reading measures a quarter second of its own.
    EXPECT_EQ(reading(100, {Ticks{0, 0, 0, 0}, Ticks{10, 0, 30, 0}}), 0.25);
    EXPECT_EQ(taken, 2);
    // Five seconds on: one sample, measured from the kept one.
    EXPECT_EQ(reading(105, {Ticks{30, 0, 50, 0}}), 0.5);
    EXPECT_EQ(taken, 1);
    // Too soon and too late take a fresh quarter second.
    EXPECT_EQ(reading(105.5, {Ticks{40, 0, 60, 0}, Ticks{50, 0, 60, 0}}), 1);
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(reading(225.5, {Ticks{60, 0, 60, 0}, Ticks{60, 0, 70, 0}}), 0);
    EXPECT_EQ(taken, 2);
    // A failed sample in the window measures nothing and leaves the kept one.
    EXPECT_EQ(reading(230, {std::nullopt}), std::nullopt);
    EXPECT_EQ(reading(231, {Ticks{70, 0, 80, 0}}), 0.5);
    // A failed second sample stores nothing: the next reading waits again.
    EXPECT_EQ(reading(300, {Ticks{0, 0, 0, 0}, std::nullopt}), std::nullopt);
    EXPECT_EQ(reading(305, {Ticks{80, 0, 80, 0}, Ticks{90, 0, 90, 0}}), 0.5);
    EXPECT_EQ(taken, 2);
}

TEST(SystemUsage, TheMachineIsRead)
{
    TestLoop::ensureApp();
    LinuxSystem system;
    const JSONValue usage = TestLoop::wait(system.read("usage"));
    const std::optional<double> cpu = usage["cpu"].numberValue();
    ASSERT_TRUE(cpu);
    EXPECT_GE(*cpu, 0);
    EXPECT_LE(*cpu, 1);
    EXPECT_GE(usage["cores"].numberValue().value_or(0), 1);
    EXPECT_TRUE(usage["gpu"].isNull() || usage["gpu"].isNumber());
    EXPECT_GT(usage["memory"]["total"].numberValue().value_or(0), 0);
    EXPECT_LE(usage["memory"]["share"].numberValue().value_or(2), 1);
    EXPECT_GT(usage["disk"]["total"].numberValue().value_or(0), 0);
    // A second reading soon after the first measures afresh, within its own short wait.
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(TestLoop::wait(system.read("usage"))["cpu"].isNumber());
    EXPECT_LT(waited.elapsed(), 5000);
}

} // namespace
} // namespace merrowby
