// Wi-Fi against python3-dbusmock's NetworkManager on a bus of the test's own: the reading in
// each radio and association state, the radio switch, and joining, which only ever brings up a
// saved Wi-Fi connection.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemWifi.h"
#include "core/async/ActionErrors.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace merrowby {
namespace {

using Settings = QMap<QString, QVariantMap>;

const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

using TestLoop::failureOf;

class SystemWifiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        qDBusRegisterMetaType<Settings>();
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        SystemWifi::add(system, connection);
    }
    void TearDown() override
    {
        manager.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    void startManager(const QString& parameters = {})
    {
        ASSERT_TRUE(manager.start(connection, nm, "networkmanager", parameters)) << "the mocked manager didn't start";
    }
    QVariantList callOn(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(nm, path, interface, method);
        call.setArguments(args);
        const QDBusMessage answer = connection.call(call, QDBus::Block, 5000);
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.errorMessage());
        return answer.arguments();
    }
    QString mock(const QString& method, const QVariantList& args)
    {
        const QVariantList answer = callOn(managerPath, mockInterface, method, args);
        return answer.isEmpty() ? QString() : answer.constFirst().toString();
    }
    // A wireless device "wlan0" with one access point; associated with it when `associated`.
    QString addDevice(const QString& ssid = "Home", uchar strength = 84, bool associated = true)
    {
        device = mock("AddWiFiDevice", {"wlan0", "wlan0", 100});
        point = mock("AddAccessPoint", {device, "ap1", ssid, "aa:bb:cc:dd:ee:ff", 2u, 2437u, 54000u,
                                        QVariant::fromValue(strength), 0x100u});
        const QString active = associated ? point : QStringLiteral("/");
        callOn(device, mockInterface, "AddProperty",
               {"org.freedesktop.NetworkManager.Device.Wireless", "ActiveAccessPoint",
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(active))))});
        return device;
    }
    void setRadio(bool on)
    {
        mock("SetProperty", {managerPath, nm, "WirelessEnabled", QVariant::fromValue(QDBusVariant(on))});
    }
    QStringList connections()
    {
        QStringList found;
        QDBusMessage call =
            QDBusMessage::createMethodCall(nm, managerPath + "/Settings", nm + ".Settings", "ListConnections");
        const QDBusMessage answer = connection.call(call, QDBus::Block, 5000);
        if (!answer.arguments().isEmpty())
            for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().constFirst()))
                found << path.path();
        return found;
    }
    // A saved connection of `type` named `id`, for `ssid` when given.
    void addSaved(const QString& type, const QString& id, const QByteArray& ssid = {})
    {
        Settings settings{{"connection", {{"type", type}, {"id", id}}}};
        if (!ssid.isNull())
            settings.insert("802-11-wireless", {{"ssid", ssid}});
        callOn(managerPath + "/Settings", nm + ".Settings", "AddConnection", {QVariant::fromValue(settings)});
    }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("wifi-test-%1").arg(++count));
    MockService manager{bus.address};
    LinuxSystem system;
    QString device;
    QString point;
    static inline int count = 0;
};

const JSONValue noInterface{{"available", false}, {"on", false},        {"connected", false},  {"network", nullptr},
                            {"signal", nullptr},  {"quality", nullptr}, {"name_hidden", false}};

// NetworkManager's own strength percent of a received level in dBm (its level-to-quality rule,
// written out here so the test doesn't share a misreading with the code): -100 ... -40 dBm over
// 0 ... 100 %, cut toward zero.
int managerPercent(int dBm)
{
    const int below = std::abs(std::clamp(dBm, -100, -40) + 40);
    return 100 - int(100.0 * below / 60.0);
}

TEST_F(SystemWifiTest, SignalAndQualityFollowTheStrength)
{
    // Every level the manager can tell apart reads back as itself.
    for (int dBm = -99; dBm <= -40; ++dBm) {
        SCOPED_TRACE(dBm);
        EXPECT_EQ(SystemWifi::signalOf(managerPercent(dBm)), dBm);
    }
    struct Case {
        int strength;
        int signal;
        int quality;
    };
    // -50 dBm and above is full quality; -60 gives 80, -70 gives 60; 0 % is no strength at all.
    for (const Case& c : {Case{100, -40, 100}, {84, -50, 100}, {67, -60, 80}, {50, -70, 60}, {1, -99, 2}}) {
        SCOPED_TRACE(c.strength);
        EXPECT_EQ(SystemWifi::signalOf(c.strength), c.signal);
        EXPECT_EQ(SystemWifi::quality(c.signal), c.quality);
    }
    EXPECT_EQ(SystemWifi::signalOf(0), 0);
    EXPECT_EQ(SystemWifi::quality(-100), 0);
    EXPECT_EQ(SystemWifi::quality(-130), 0);
}

TEST_F(SystemWifiTest, TheReadingInEachState)
{
    // No NetworkManager at all, and one without a wireless device, read as no interface.
    EXPECT_EQ(TestLoop::wait(system.read("wifi")), noInterface);
    startManager();
    mock("AddEthernetDevice", {"eth0", "eth0", 100});
    EXPECT_EQ(TestLoop::wait(system.read("wifi")), noInterface);

    addDevice("Home", 84);
    EXPECT_EQ(TestLoop::wait(system.read("wifi")), (JSONValue{{"available", true},
                                                              {"on", true},
                                                              {"connected", true},
                                                              {"network", "Home"},
                                                              {"name_hidden", false},
                                                              {"signal", -50},
                                                              {"quality", 100},
                                                              {"interface", "wlan0"}}));

    // The radio off: nothing is associated, the interface is still given.
    setRadio(false);
    EXPECT_EQ(TestLoop::wait(system.read("wifi")), (JSONValue{{"available", true},
                                                              {"on", false},
                                                              {"connected", false},
                                                              {"network", nullptr},
                                                              {"name_hidden", false},
                                                              {"signal", nullptr},
                                                              {"quality", nullptr},
                                                              {"interface", "wlan0"}}));
}

TEST_F(SystemWifiTest, AHiddenNameAndNoAssociation)
{
    startManager();
    // Associated while the network withholds its name, at -60 dBm (67 %).
    addDevice("", 67);
    const JSONValue hidden = TestLoop::wait(system.read("wifi"));
    EXPECT_EQ(hidden["connected"], JSONValue(true));
    EXPECT_EQ(hidden["network"], JSONValue());
    EXPECT_EQ(hidden["name_hidden"], JSONValue(true));
    EXPECT_EQ(hidden["signal"], JSONValue(-60));
    EXPECT_EQ(hidden["quality"], JSONValue(80));

    // Power on, associated with nothing.
    manager.stop();
    startManager();
    addDevice("Home", 80, false);
    EXPECT_EQ(TestLoop::wait(system.read("wifi")), (JSONValue{{"available", true},
                                                              {"on", true},
                                                              {"connected", false},
                                                              {"network", nullptr},
                                                              {"name_hidden", false},
                                                              {"signal", nullptr},
                                                              {"quality", nullptr},
                                                              {"interface", "wlan0"}}));
}

// A manager that is held still answers within the reading's bound, as no interface.
TEST_F(SystemWifiTest, AStalledManagerReadsAsNoInterface)
{
    startManager();
    addDevice();
    manager.pause(true);
    EXPECT_EQ(TestLoop::wait(system.read("wifi")), noInterface);
    manager.pause(false);
}

TEST_F(SystemWifiTest, PowerSwitchesTheRadio)
{
    EXPECT_EQ(failureOf(system.apply("wifi.power", true)), "This computer has no Wi-Fi");
    startManager();
    addDevice();
    EXPECT_EQ(TestLoop::wait(system.apply("wifi.power", "toggle")),
              (SystemControls::Change{"wifi.power", true, false}));
    EXPECT_EQ(TestLoop::wait(system.read("wifi"))["on"], JSONValue(false));
    EXPECT_EQ(TestLoop::wait(system.apply("wifi.power", "ON")), (SystemControls::Change{"wifi.power", false, true}));
    // Already on: nothing is set, and before and after are both on.
    const int sets = manager.logged("Set").size();
    const SystemControls::Change same = TestLoop::wait(system.apply("wifi.power", true));
    EXPECT_EQ(same, (SystemControls::Change{"wifi.power", true, true}));
    EXPECT_FALSE(same.canUndo());
    EXPECT_EQ(manager.logged("Set").size(), sets);

    EXPECT_EQ(failureOf(system.apply("wifi.power", 2)), "wifi.power takes true, false or \"toggle\", not 2");
    EXPECT_EQ(failureOf(system.apply("wifi.power", QString(50, u'x'))),
              "wifi.power takes true, false or \"toggle\", not " + QString(40, u'x'));
}

TEST_F(SystemWifiTest, JoiningBringsUpASavedWifiConnectionOnly)
{
    startManager();
    addDevice("Home");
    mock("AddAccessPoint",
         {device, "ap2", "Cafe", "11:bb:cc:dd:ee:ff", 2u, 2437u, 54000u, QVariant::fromValue(uchar(70)), 0x100u});
    // A VPN and a wired link that carry the name are passed over for the Wi-Fi connection.
    addSaved("vpn", "Cafe");
    addSaved("802-3-ethernet", "Cafe");
    mock("AddWiFiConnection", {device, "cafe", "Cafe", "wpa-psk"});
    const QStringList saved = connections();

    const SystemControls::Change change = TestLoop::wait(system.apply("wifi.join", "Cafe"));
    EXPECT_EQ(change, (SystemControls::Change{"wifi.join", "Home", "Cafe"}));
    EXPECT_FALSE(change.canUndo());
    const QStringList activated = manager.logged("ActivateConnection");
    ASSERT_EQ(activated.size(), 1);
    EXPECT_TRUE(activated[0].contains("/Settings/cafe")) << activated[0].toStdString();
    EXPECT_EQ(connections(), saved);

    // A number names the network of that name; a connection found by its own name serves too.
    addSaved("802-11-wireless", "5", "Five GHz");
    EXPECT_EQ(TestLoop::wait(system.apply("wifi.join", 5)), (SystemControls::Change{"wifi.join", "Home", "5"}));
}

// An app's network name never makes a new connection: a name no saved Wi-Fi connection has fails
// and leaves the saved connections as they were, even when an access point broadcasts it.
TEST_F(SystemWifiTest, AnUnknownNetworkMakesNoConnection)
{
    startManager();
    addDevice("Open Cafe");
    addSaved("vpn", "Open Cafe");
    const QStringList saved = connections();
    EXPECT_EQ(failureOf(system.apply("wifi.join", "Open Cafe")),
              "Couldn't join \"Open Cafe\": no saved Wi-Fi connection has that name. Join it once in Settings › "
              "Wi-Fi so this computer knows its password");
    EXPECT_EQ(connections(), saved);
    EXPECT_TRUE(manager.logged("AddAndActivateConnection").isEmpty());
    EXPECT_TRUE(manager.logged("AddConnection").size() == 1); // the test's own VPN
    EXPECT_TRUE(manager.logged("ActivateConnection").isEmpty());
}

TEST_F(SystemWifiTest, JoiningIsRefusedBeforeAnythingIsBroughtUp)
{
    EXPECT_EQ(failureOf(system.apply("wifi.join", "Home")), "This computer has no Wi-Fi");
    startManager();
    EXPECT_EQ(failureOf(system.apply("wifi.join", "Home")), "This computer has no Wi-Fi");
    addDevice("Home");
    mock("AddWiFiConnection", {device, "home", "Home", "wpa-psk"});
    for (const JSONValue& value : {JSONValue("  "), JSONValue(), JSONValue::array({"Home"})})
        EXPECT_EQ(failureOf(system.apply("wifi.join", value)), "wifi.join takes a network name");
    setRadio(false);
    EXPECT_EQ(failureOf(system.apply("wifi.join", "Home")), "Wi-Fi is off. Turn it on first (wifi.power)");
    EXPECT_TRUE(manager.logged("ActivateConnection").isEmpty());
}

} // namespace
} // namespace merrowby
