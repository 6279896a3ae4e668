/*
 * Feeds fixed figures to the functions that turn raw power, battery, Bluetooth, processor, memory
 * and disk readings into reported values, and compares the results. No call depends on an earlier
 * one or on the machine the tests run on. A reading that can't be used mostly becomes null or an
 * empty optional, while some that run past their range, such as shares, are held to it.
 */
#include "core/system/SystemReadings.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;
using namespace SystemControls;

TEST(SystemReadingsTest, PowerAndBattery)
{
    // Minutes become seconds: 90 * 60 = 5400. The pair false, true, which powerStatus calls
    // plugged_in, has no time left to report, and neither does a negative figure.
    EXPECT_EQ(timeLeft(90, true, true), JSONValue(5400));
    EXPECT_EQ(timeLeft(90, false, false), JSONValue(5400));
    EXPECT_EQ(timeLeft(90, false, true), JSONValue());
    EXPECT_EQ(timeLeft(-1, false, false), JSONValue());
    EXPECT_EQ(powerStatus(true, false), "charging");
    EXPECT_EQ(powerStatus(false, true), "plugged_in");
    EXPECT_EQ(powerStatus(false, false), "battery");

    // Health is a percentage of the design capacity: 4500 / 5000 gives 90. The full charge figure
    // is used ahead of the nominal one, which would give 92, and the zero is passed over. A result
    // of 104 is held to 100.
    EXPECT_EQ(batteryHealth({{"FullChargeCapacity", 4500},
                             {"NominalChargeCapacity", 4600},
                             {"DesignCapacity", 5000},
                             {"AppleRawMaxCapacity", 0}}),
              90);
    EXPECT_EQ(batteryHealth({{"FullChargeCapacity", 5200}, {"DesignCapacity", 5000}}), 100);
    EXPECT_EQ(batteryHealth({{"FullChargeCapacity", 4500}}), std::nullopt);

    // The raw figure is in hundredths of a degree: 3056 is 30.56, rounded to 30.6. A raw 9500 or 0
    // counts as no reading.
    EXPECT_EQ(batteryTemperature(3056), 30.6);
    EXPECT_EQ(batteryTemperature(9500), std::nullopt);
    EXPECT_EQ(batteryTemperature(0), std::nullopt);
    EXPECT_EQ(batteryTemperature(std::nullopt), std::nullopt);

    // A second text that isn't blank means service even when the first says Good. An unlisted word
    // gives no condition.
    EXPECT_EQ(batteryCondition(QStringLiteral("Good"), std::nullopt), QStringLiteral("good"));
    EXPECT_EQ(batteryCondition(QStringLiteral("Good"), QStringLiteral("Replace Soon")), QStringLiteral("service"));
    EXPECT_EQ(batteryCondition(QStringLiteral("Good"), QStringLiteral(" \t")), QStringLiteral("good"));
    EXPECT_EQ(batteryCondition(QStringLiteral("CHECK battery"), std::nullopt), QStringLiteral("service"));
    EXPECT_EQ(batteryCondition(QStringLiteral("Normal"), std::nullopt), std::nullopt);
    EXPECT_EQ(batteryCondition(std::nullopt, std::nullopt), std::nullopt);
}

TEST(SystemReadingsTest, BluetoothBatteriesFromTheProfilerReport)
{
    EXPECT_EQ(addressKey("AA:bb-0C:12:34:5F"), "aabb0c12345f");
    // Two of the six devices are kept, Buds and Pad. The others drop out for a level above 100, an
    // address that isn't text, a level given as a number, and a level with too many digits.
    const QHash<QString, DeviceBatteries> found = profilerBatteries(R"({"SPBluetoothDataType": [
        {"device_connected": [
            {"Buds": {"device_address": "AA:BB:CC:00:11:22", "device_batteryLevelLeft": "70%",
                      "device_batteryLevelRight": "65 %", "device_batteryLevelCase": "100%"}},
            {"Mouse": {"device_address": "aa-bb-cc-00-11-33", "device_batteryLevelMain": "120%"}},
            {"Pen": {"device_address": 5, "device_batteryLevelMain": "50%"}},
            {"Keys": {"device_address": "01:02:03:04:05:06", "device_batteryLevelMain": 80}},
            {"Pad": {"device_address": "01:02:03:04:05:07", "device_batteryLevelMain": "0000000000042%"}},
            {"Dial": {"device_address": "01:02:03:04:05:08", "device_batteryLevelMain": "99999999999999999999%"}}
        ]},
        {"device_connected": "none"}
    ]})");
    ASSERT_EQ(found.size(), 2);
    // Leading zeros still read; a level too long for any percentage is none.
    EXPECT_EQ(found.value("010203040507"), (DeviceBatteries{42, std::nullopt, std::nullopt, std::nullopt}));
    const DeviceBatteries buds = found.value("aabbcc001122");
    EXPECT_EQ(buds, (DeviceBatteries{std::nullopt, 70, 65, 100}));
    // The main level comes first, then the lower of left and right, here 65 of 70 and 65. The case
    // alone gives no level.
    EXPECT_EQ(buds.level(), 65);
    EXPECT_EQ((DeviceBatteries{40, 10, 5, std::nullopt}.level()), 40);
    EXPECT_EQ((DeviceBatteries{std::nullopt, std::nullopt, std::nullopt, 90}.level()), std::nullopt);
    EXPECT_TRUE(profilerBatteries("not json").isEmpty());
    EXPECT_TRUE(profilerBatteries(R"({"SPBluetoothDataType": {}})").isEmpty());
}

TEST(SystemReadingsTest, ProcessorMemoryAndUsage)
{
    // Counters of a machine up for months are past 2^32 ticks: they count on, in 64 bits.
    EXPECT_EQ(cpuBusy({5000000000u, 10, 9000000000u, 0}, {5000000100u, 10, 9000000300u, 0}), 0.25);
    // The third counter is idle time. The steps are 400, 10, 200 and 190, 800 in all, of which 600
    // are busy: 0.75.
    EXPECT_EQ(cpuBusy({4294967000u, 10, 100, 0}, {4294967400u, 20, 300, 190}), 0.75);
    // A counter that went back (a reset, a counter of another machine) measures nothing.
    EXPECT_EQ(cpuBusy({4294967000u, 10, 100, 0}, {200, 20, 300, 0}), std::nullopt);
    EXPECT_EQ(cpuBusy({0, 0, 0, 0}, {10, 10, 20, 0}), 0.5);
    EXPECT_EQ(cpuBusy({1, 2, 3}, {4, 5, 6}), std::nullopt);
    // No ticks have passed, so there is no total to divide by.
    EXPECT_EQ(cpuBusy({1, 2, 3, 4}, {1, 2, 3, 4}), std::nullopt);

    for (const auto& [level, word] :
         {std::pair{0, "normal"}, {1, "normal"}, {2, "warning"}, {3, "warning"}, {4, "critical"}, {9, "critical"}}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(memoryPressure(level), word);
    }

    EXPECT_EQ(usage(0.25, 8, 1.7, Memory{0, 1, 1, 1, 0}, Disk{100, -5}), json(R"({"cpu": 0.25, "cores": 8, "gpu": 1,
        "memory": null, "disk": {"total": 100, "free": 0, "used": 100, "free_share": 0}})"));
    // Used memory is 300 + 200 + 100 = 600 of 1000, a share of 0.6. A total of 0 makes the whole
    // disk or memory entry null.
    EXPECT_EQ(usage(std::nullopt, 4, -1, Memory{1000, 300, 200, 100, 2}, Disk{0, 0}),
              json(R"({"cpu": null, "cores": 4, "gpu": 0, "disk": null, "memory": {"total": 1000, "used": 600,
                  "app": 300, "wired": 200, "compressed": 100, "share": 0.6, "pressure": "warning"}})"));
    EXPECT_EQ(usage(std::nullopt, 1, std::nullopt, std::nullopt, Disk{300, 1000})["disk"],
              json(R"({"total": 300, "free": 300, "used": 0, "free_share": 1})"));
    EXPECT_EQ(usage(std::nullopt, 1, std::nullopt, std::nullopt, std::nullopt)["gpu"], JSONValue());
}

} // namespace
} // namespace merrowby
