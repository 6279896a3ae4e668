// The device reading: its words for each fact, and the desktop's own facts.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemDevice.h"
#include "tests/core/async/TestLoop.h"

#include <QSysInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The facts are handed in as plain values, so the result doesn't depend on the machine; the whole
// object is compared, so an added or dropped key fails too.
TEST(SystemDevice, TheReadingOfItsFacts)
{
    const SystemDevice::Facts dark{"studio", "15.1.0", true, true, "en_GB", "Europe/London"};
    EXPECT_EQ(SystemDevice::reading(dark), (JSONValue{{"name", "studio"},
                                                      {"kind", "mac"},
                                                      {"os", "macos"},
                                                      {"os_version", "15.1"},
                                                      {"appearance", "dark"},
                                                      {"low_power", true},
                                                      {"locale", "en_GB"},
                                                      {"time_zone", "Europe/London"}}));

    // The patch shows only when it isn't 0; a version of one number has minor 0.
    for (const auto& [given, shown] :
         {std::pair{"15.1.1", "15.1.1"}, {"15.1.0", "15.1"}, {"12", "12.0"}, {"24.04.1", "24.4.1"}, {"", "0.0"}}) {
        SCOPED_TRACE(given);
        // Each part is read as a number: 24.04.1 loses its leading zero and shows as 24.4.1, and
        // an empty version counts as 0.0.
        EXPECT_EQ(SystemDevice::reading({.osVersion = given})["os_version"], JSONValue(shown));
    }
    // With no facts given, the name falls back to a fixed word and both flags read as off.
    const JSONValue plain = SystemDevice::reading({});
    EXPECT_EQ(plain["name"], JSONValue("Computer"));
    EXPECT_EQ(plain["appearance"], JSONValue("light"));
    EXPECT_EQ(plain["low_power"], JSONValue(false));
}

TEST(SystemDevice, TheDesktopsOwnFacts)
{
    TestLoop::ensureApp();
    LinuxSystem system;
    const JSONValue device = TestLoop::wait(system.read("device"));
    // Expected values come from Qt at run time, so the test holds on any host and in any zone.
    EXPECT_EQ(device["name"], JSONValue(QSysInfo::machineHostName()));
    EXPECT_EQ(device["time_zone"], JSONValue(QString::fromUtf8(QTimeZone::systemTimeZoneId())));
    EXPECT_EQ(device["kind"], JSONValue("mac"));
    // Stops here if the reading is no object, because the next line dereferences the pointer.
    ASSERT_TRUE(device.objectValue());
    // The same eight keys as in the test above.
    EXPECT_EQ(device.objectValue()->size(), 8);
}

} // namespace
} // namespace merrowby
