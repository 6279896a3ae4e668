// The network reading: the path table, and NetworkManager's state, connections and metering as
// python3-dbusmock's NetworkManager reports them on a bus of the test's own.

#include "app/system/LinuxSystem.h"
#include "app/system/NetworkPath.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using Settings = QMap<QString, QVariantMap>;

const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");

JSONValue offline(bool expensive = false)
{
    return JSONValue{{"online", false}, {"interface", nullptr}, {"expensive", expensive}, {"constrained", false}};
}

TEST(NetworkPathReading, InterfacesAreTestedInOrder)
{
    using Path = NetworkPath::Path;
    struct Case {
        Path path;
        JSONValue interface;
    };
    const Case cases[] = {
        {{.satisfied = true, .wifi = true, .ethernet = true}, "wifi"},
        {{.satisfied = true, .ethernet = true, .cellular = true}, "ethernet"},
        {{.satisfied = true, .cellular = true}, "cellular"},
        {{.satisfied = true}, "other"},
        {{.satisfied = false, .wifi = true}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interface.plainText().toStdString());
        EXPECT_EQ(NetworkPath::reading(c.path)["interface"], c.interface);
        EXPECT_EQ(NetworkPath::reading(c.path)["online"], JSONValue(c.path.satisfied));
    }
    // The flags are copied whatever the state.
    EXPECT_EQ(NetworkPath::reading({.expensive = true, .constrained = true}),
              (JSONValue{{"online", false}, {"interface", nullptr}, {"expensive", true}, {"constrained", true}}));
}

class NetworkPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        qDBusRegisterMetaType<Settings>();
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        NetworkPath::add(system, connection);
    }
    void TearDown() override
    {
        manager.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }
    QVariantList call(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(nm, path, interface, method);
        message.setArguments(args);
        const QDBusMessage answer = connection.call(message, QDBus::Block, 5000);
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.errorMessage());
        return answer.arguments();
    }
    QString mock(const QString& method, const QVariantList& args)
    {
        const QVariantList answer = call(managerPath, "org.freedesktop.DBus.Mock", method, args);
        return answer.isEmpty() ? QString() : answer.constFirst().toString();
    }
    // A device of `type` brought up on a saved connection of that type, activated or not.
    void bringUp(const QString& device, const QString& type, uint state = 2)
    {
        const QString path = type == u"802-3-ethernet" ? mock("AddEthernetDevice", {device, device, 100})
                                                       : mock("AddWiFiDevice", {device, device, 100});
        const Settings settings{{"connection", {{"type", type}, {"id", device}}}};
        const QVariantList saved =
            call(managerPath + "/Settings", nm + ".Settings", "AddConnection", {QVariant::fromValue(settings)});
        ASSERT_FALSE(saved.isEmpty());
        mock("AddActiveConnection", {QStringList{path}, saved[0].value<QDBusObjectPath>().path(), "/", device, state});
    }
    void setManager(const QString& name, const QVariant& value)
    {
        mock("SetProperty", {managerPath, nm, name, QVariant::fromValue(QDBusVariant(value))});
    }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("network-path-test-%1").arg(++count));
    MockService manager{bus.address};
    LinuxSystem system;
    static inline int count = 0;
};

TEST_F(NetworkPathTest, TheManagersStateAndConnections)
{
    EXPECT_EQ(TestLoop::wait(system.read("network")), offline());
    ASSERT_TRUE(manager.start(connection, nm, "networkmanager"));
    // Connected with nothing active that says how.
    EXPECT_EQ(TestLoop::wait(system.read("network"))["interface"], JSONValue("other"));

    bringUp("eth0", "802-3-ethernet");
    EXPECT_EQ(TestLoop::wait(system.read("network")),
              (JSONValue{{"online", true}, {"interface", "ethernet"}, {"expensive", false}, {"constrained", false}}));
    // A Wi-Fi connection still coming up doesn't count; once up, Wi-Fi comes before the wire.
    bringUp("wlan0", "802-11-wireless", 1);
    EXPECT_EQ(TestLoop::wait(system.read("network"))["interface"], JSONValue("ethernet"));
    bringUp("wlan1", "802-11-wireless");
    EXPECT_EQ(TestLoop::wait(system.read("network"))["interface"], JSONValue("wifi"));

    // A metered connection is expensive, also while the route is only local.
    mock("AddProperty", {nm, "Metered", QVariant::fromValue(QDBusVariant(3u))});
    EXPECT_EQ(TestLoop::wait(system.read("network"))["expensive"], JSONValue(true));
    mock("SetGlobalConnectionState", {50u});
    EXPECT_EQ(TestLoop::wait(system.read("network")), offline(true));
}

// A manager that is held still reads as offline within the limit, not when it answers.
TEST_F(NetworkPathTest, AStalledManagerReadsAsOfflineInTime)
{
    ASSERT_TRUE(manager.start(connection, nm, "networkmanager"));
    bringUp("eth0", "802-3-ethernet");
    manager.pause(true);
    // The manager answers only once the reading is over: a reading that waited for it would not
    // end at all.
    EXPECT_EQ(TestLoop::wait(system.read("network"), 6 * NetworkPath::readLimitMs), offline());
    manager.pause(false);
}

} // namespace
} // namespace merrowby
