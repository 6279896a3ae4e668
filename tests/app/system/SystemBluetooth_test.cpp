// Bluetooth against python3-dbusmock's BlueZ on a bus of the test's own: the adapter's power, the
// paired devices with their kinds and batteries, and connecting and disconnecting them by
// address or name.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemBluetooth.h"
#include "core/async/ActionErrors.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

const QString bluez = QStringLiteral("org.bluez");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString deviceInterface = QStringLiteral("org.bluez.Device1");

using TestLoop::failureOf;

// Classes of device: major class in bits 8-12, minor class in bits 2-7.
constexpr std::uint32_t classOf(std::uint32_t major, std::uint32_t minor)
{
    return major << 8 | minor << 2;
}

class SystemBluetoothTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        SystemBluetooth::add(system, connection);
    }
    void TearDown() override
    {
        daemon.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    void startDaemon()
    {
        ASSERT_TRUE(daemon.start(connection, bluez, "bluez5")) << "the mocked BlueZ didn't start";
        mock("/org/bluez", "AddAdapter", {"hci0", "laptop"});
    }
    // A call of the mock: its own methods on every object, the template's on /org/bluez.
    void mock(const QString& path, const QString& method, const QVariantList& args)
    {
        const QString interface = path == u"/org/bluez" ? QStringLiteral("org.bluez.Mock") : mockInterface;
        QDBusMessage call = QDBusMessage::createMethodCall(bluez, path, interface, method);
        call.setArguments(args);
        const QDBusMessage answer = connection.call(call, QDBus::Block, 5000);
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.errorMessage());
    }
    static QString pathOf(const QString& address)
    {
        return "/org/bluez/hci0/dev_" + QString(address).replace(':', '_').toUpper();
    }
    // A paired device of a class, connected or not, with a battery level when given; its
    // Connect and Disconnect change what BlueZ reports, as the real daemon's do.
    void addDevice(const QString& address, const QString& name, std::uint32_t classOfDevice, bool connected,
                   std::optional<uchar> battery = std::nullopt)
    {
        mock("/org/bluez", "AddDevice", {"hci0", address, name});
        mock("/org/bluez", "PairDevice", {"hci0", address, 0});
        const QString path = pathOf(address);
        QVariantMap changed{{"Class", QVariant::fromValue(classOfDevice)}, {"Connected", connected}};
        if (name.isEmpty())
            changed.insert("Name", QString());
        mock(path, "UpdateProperties", {deviceInterface, changed});
        if (battery)
            mock(
                path, "AddProperty",
                {"org.bluez.Battery1", "Percentage", QVariant::fromValue(QDBusVariant(QVariant::fromValue(*battery)))});
        for (const auto& [method, state] : {std::pair{"Connect", "True"}, {"Disconnect", "False"}})
            mock(path, "AddMethod",
                 {deviceInterface, method, "", "",
                  QStringLiteral("self.UpdateProperties('org.bluez.Device1', {'Connected': dbus.Boolean(%1)})")
                      .arg(state)});
    }
    void setPowered(bool powered)
    {
        mock("/org/bluez/hci0", "UpdateProperties", {"org.bluez.Adapter1", QVariantMap{{"Powered", powered}}});
    }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("bluetooth-test-%1").arg(++count));
    MockService daemon{bus.address};
    LinuxSystem system;
    static inline int count = 0;
};

TEST_F(SystemBluetoothTest, KindsFollowTheClassOfDevice)
{
    struct Case {
        std::uint32_t major, minor;
        const char* kind;
    };
    const Case cases[] = {
        {1, 3, "computer"}, {2, 1, "phone"},   {4, 1, "headphones"},  {4, 2, "headphones"},  {4, 6, "headphones"},
        {4, 5, "speaker"},  {4, 0, "speaker"}, {5, 0x10, "keyboard"}, {5, 0x30, "keyboard"}, {5, 0x20, "mouse"},
        {5, 0x01, "input"}, {0, 0, "other"},   {3, 0, "other"},       {31, 0, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << '/' << c.minor);
        // The service bits above the major class don't change the kind.
        EXPECT_EQ(SystemBluetooth::kind(classOf(c.major, c.minor) | 0x240000), c.kind);
    }
}

TEST_F(SystemBluetoothTest, TheReadingListsPairedDevices)
{
    // No BlueZ: off, with nothing paired.
    EXPECT_EQ(TestLoop::wait(system.read("bluetooth")), (JSONValue{{"on", false}, {"devices", JSONArray()}}));

    startDaemon();
    addDevice("AA:BB:CC:DD:EE:01", "Mouse", classOf(5, 0x20), true, uchar(80));
    addDevice("AA:BB:CC:DD:EE:02", "My Headphones", classOf(4, 6), true);
    // Not connected, but it reports a battery: the level shows.
    addDevice("AA:BB:CC:DD:EE:03", "Phone", classOf(2, 3), false, uchar(45));
    // A device without a name is shown by its address; one that is only seen, not paired, isn't shown.
    addDevice("AA:BB:CC:DD:EE:04", "", classOf(1, 3), false);
    mock("/org/bluez", "AddDevice", {"hci0", "AA:BB:CC:DD:EE:05", "Stranger"});

    const auto device = [](const char* id, const char* name, bool connected, const char* kind, JSONValue battery) {
        return JSONValue{{"id", id},           {"name", name},    {"connected", connected}, {"kind", kind},
                         {"battery", battery}, {"left", nullptr}, {"right", nullptr},       {"case", nullptr}};
    };
    const JSONArray paired{device("AA:BB:CC:DD:EE:01", "Mouse", true, "mouse", 80),
                           device("AA:BB:CC:DD:EE:02", "My Headphones", true, "headphones", nullptr),
                           device("AA:BB:CC:DD:EE:03", "Phone", false, "phone", 45),
                           device("AA:BB:CC:DD:EE:04", "AA:BB:CC:DD:EE:04", false, "computer", nullptr)};
    EXPECT_EQ(TestLoop::wait(system.read("bluetooth")), (JSONValue{{"on", true}, {"devices", paired}}));

    // Powered off, the paired devices are still listed as BlueZ reports them.
    setPowered(false);
    EXPECT_EQ(TestLoop::wait(system.read("bluetooth")), (JSONValue{{"on", false}, {"devices", paired}}));

    // Held still, BlueZ reads as absent within the reading's bound.
    daemon.pause(true);
    EXPECT_EQ(TestLoop::wait(system.read("bluetooth")), (JSONValue{{"on", false}, {"devices", JSONArray()}}));
    daemon.pause(false);
}

TEST_F(SystemBluetoothTest, ConnectingFindsTheDeviceByAddressOrName)
{
    startDaemon();
    addDevice("AA:BB:CC:DD:EE:FF", "Speaker", classOf(4, 5), false);
    addDevice("11:22:33:44:55:66", "my headphones", classOf(4, 6), false);

    const auto change = [](const char* step, const char* device, bool before, bool after) {
        return SystemControls::Change(step, JSONValue{{"device", device}, {"connected", before}},
                                      JSONValue{{"device", device}, {"connected", after}});
    };
    // Any separators and letter case of the address find the device.
    for (const char* address : {"aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF", "aabbccddeeff"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(TestLoop::wait(system.apply("bluetooth.connect", address)),
                  change("bluetooth.connect", "Speaker", false, true));
        EXPECT_EQ(TestLoop::wait(system.apply("bluetooth.disconnect", JSONValue{{"id", address}})),
                  change("bluetooth.disconnect", "Speaker", true, false));
    }
    EXPECT_EQ(TestLoop::wait(system.apply("bluetooth.connect", "My Headphones")),
              change("bluetooth.connect", "my headphones", false, true));

    // Already connected: no attempt is made, and it is connected before and after.
    const int attempts = daemon.logged("Connect").size();
    ASSERT_GT(attempts, 0);
    EXPECT_EQ(TestLoop::wait(system.apply("bluetooth.connect", "MY HEADPHONES")),
              change("bluetooth.connect", "my headphones", true, true));
    EXPECT_EQ(daemon.logged("Connect").size(), attempts);
}

TEST_F(SystemBluetoothTest, StepFailures)
{
    EXPECT_EQ(failureOf(system.apply("bluetooth.connect", "Speaker")), "Bluetooth is off");
    startDaemon();
    addDevice("AA:BB:CC:DD:EE:01", "Twin", classOf(4, 6), false);
    addDevice("AA:BB:CC:DD:EE:02", "twin", classOf(4, 6), false);
    addDevice("AA:BB:CC:DD:EE:03", "Far Away", classOf(4, 5), false);
    addDevice("AA:BB:CC:DD:EE:04", "", classOf(4, 5), false);
    // A device that is out of reach: BlueZ's own reason.
    mock(pathOf("AA:BB:CC:DD:EE:03"), "AddMethod",
         {deviceInterface, "Connect", "", "",
          "raise dbus.exceptions.DBusException('Page Timeout', name='org.bluez.Error.Failed')"});

    struct Case {
        const char* step;
        JSONValue value;
        QString failure;
    };
    const Case cases[] = {
        {"bluetooth.connect", "  ", "bluetooth.connect takes a paired device's name or id"},
        {"bluetooth.disconnect", JSONValue(), "bluetooth.disconnect takes a paired device's name or id"},
        {"bluetooth.connect", "twin",
         "No paired device called \"twin\" on this computer (\"Twin\", \"twin\", \"Far Away\")"},
        {"bluetooth.connect", "Nobody",
         "No paired device called \"Nobody\" on this computer (\"Twin\", \"twin\", \"Far Away\")"},
        {"bluetooth.connect", "Far Away",
         "Far Away didn't connect (error Page Timeout). Is it nearby and switched on?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        EXPECT_EQ(failureOf(system.apply(c.step, c.value)), c.failure);
    }
    // An address finds a device among twins.
    EXPECT_EQ(TestLoop::wait(system.apply("bluetooth.connect", "aa:bb:cc:dd:ee:02")).after,
              (JSONValue{{"device", "twin"}, {"connected", true}}));

    setPowered(false);
    EXPECT_EQ(failureOf(system.apply("bluetooth.disconnect", "Twin")), "Bluetooth is off");
}

} // namespace
} // namespace merrowby
