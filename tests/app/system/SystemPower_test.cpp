// The power reading against python3-dbusmock's UPower on a bus of the test's own: the batteries
// and adapters it lists, the figures it knows and the defaults when it says nothing, is missing or
// holds still.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemPower.h"

#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace merrowby {
namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");

} // namespace

// A value in a failed expectation as its JSON text.
static void PrintTo(const JSONValue& value, std::ostream* out)
{
    *out << value.encoded().toStdString();
}

namespace {

// The reading with no battery and no word from UPower.
JSONValue defaults()
{
    return JSONValue{{"battery", JSONValue()},      {"charging", false},        {"on_ac", true},
                     {"status", "plugged_in"},      {"time_left", JSONValue()}, {"has_battery", false},
                     {"low_power", false},          {"thermal", "nominal"},     {"cycles", JSONValue()},
                     {"health", JSONValue()},       {"condition", JSONValue()}, {"temperature", JSONValue()},
                     {"adapter_watts", JSONValue()}};
}

JSONValue with(const JSONValue& reading, const JSONValue& changes)
{
    JSONObject members = *reading.objectValue();
    for (const JSONObject::Member& member : *changes.objectValue())
        members.insert(member.key, member.value);
    return JSONValue(std::move(members));
}

struct SystemPowerTest : ::testing::Test {
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    }
    void TearDown() override
    {
        service.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }
    void start(const QString& parameters = {})
    {
        ASSERT_TRUE(service.start(connection, upower, "upower", parameters)) << "the mocked UPower didn't start";
    }
    // A method of the mock's own, which fails the test when it doesn't answer.
    QString mock(const QString& method, const QList<QVariant>& arguments)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(upower, "/org/freedesktop/UPower", "org.freedesktop.DBus.Mock", method);
        call.setArguments(arguments);
        const QDBusMessage answer = connection.call(call, QDBus::Block, 5000);
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.errorMessage());
        return answer.arguments().isEmpty() ? QString() : answer.arguments().constFirst().toString();
    }
    // Sets properties of a device, adding those the mock's device doesn't have yet.
    void set(const QString& path, const QVariantMap& properties)
    {
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(upower, path, "org.freedesktop.DBus.Mock", "AddProperty");
            call.setArguments(
                {"org.freedesktop.UPower.Device", it.key(), QVariant::fromValue(QDBusVariant(it.value()))});
            if (connection.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
                continue;
            call = QDBusMessage::createMethodCall(upower, path, "org.freedesktop.DBus.Properties", "Set");
            call.setArguments(
                {"org.freedesktop.UPower.Device", it.key(), QVariant::fromValue(QDBusVariant(it.value()))});
            const QDBusMessage answer = connection.call(call, QDBus::Block, 5000);
            EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.errorMessage());
        }
    }
    JSONValue read(bool lowPower = false) { return TestLoop::wait(SystemPower::read(connection, lowPower)); }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("system-power-test-%1").arg(++count));
    MockService service{bus.address};
    static inline int count = 0;
};

TEST_F(SystemPowerTest, BatteriesAndAdaptersAreRead)
{
    struct Case {
        const char* name;
        QString parameters;
        std::function<void(SystemPowerTest&)> setUp;
        JSONValue changes;
    };
    const std::vector<Case> cases{
        {"nothing listed", {}, [](SystemPowerTest&) {}, JSONValue(JSONObject())},
        {"a desktop on its adapter",
         {},
         [](SystemPowerTest& t) {
             t.mock("AddAC", {"ac", "Adapter"});
         },
         JSONValue(JSONObject())},
        {"charging on the adapter",
         {},
         [](SystemPowerTest& t) {
             t.mock("AddAC", {"ac", "Adapter"});
             t.mock("AddChargingBattery", {"bat", "Battery", 44.6, qint64(2700)});
         },
         JSONValue{
             {"battery", 45}, {"charging", true}, {"status", "charging"}, {"time_left", 2700}, {"has_battery", true}}},
        {"on battery, UPower's summary alone saying so", R"({"OnBattery": true})",
         [](SystemPowerTest& t) {
             t.mock("AddDischargingBattery", {"bat", "Battery", 80.0, qint64(3600)});
         },
         JSONValue{
             {"battery", 80}, {"on_ac", false}, {"status", "battery"}, {"time_left", 3600}, {"has_battery", true}}},
        {"UPower's seconds stand as they are, not rounded to minutes", R"({"OnBattery": true})",
         [](SystemPowerTest& t) {
             t.mock("AddDischargingBattery", {"bat", "Battery", 80.0, qint64(5430)});
         },
         JSONValue{
             {"battery", 80}, {"on_ac", false}, {"status", "battery"}, {"time_left", 5430}, {"has_battery", true}}},
        {"seconds short of a minute to full",
         {},
         [](SystemPowerTest& t) {
             t.mock("AddAC", {"ac", "Adapter"});
             t.mock("AddChargingBattery", {"bat", "Battery", 99.0, qint64(20)});
         },
         JSONValue{
             {"battery", 99}, {"charging", true}, {"status", "charging"}, {"time_left", 20}, {"has_battery", true}}},
        {"full on the adapter: no time left, whatever the summary says", R"({"OnBattery": true})",
         [](SystemPowerTest& t) {
             t.mock("AddAC", {"ac", "Adapter"});
             t.mock("AddDischargingBattery", {"bat", "Battery", 100.0, qint64(9000)});
         },
         JSONValue{{"battery", 100}, {"has_battery", true}}},
        {"an unplugged adapter",
         {},
         [](SystemPowerTest& t) {
             t.set(t.mock("AddAC", {"ac", "Adapter"}), {{"Online", false}});
             t.mock("AddDischargingBattery", {"bat", "Battery", 50.0, qint64(0)});
         },
         JSONValue{{"battery", 50}, {"on_ac", false}, {"status", "battery"}, {"has_battery", true}}},
        {"health, cycles and temperature",
         {},
         [](SystemPowerTest& t) {
             const QString path = t.mock("AddChargingBattery", {"bat", "Battery", 60.0, qint64(0)});
             t.set(path,
                   {{"EnergyFull", 45.0}, {"EnergyFullDesign", 50.0}, {"ChargeCycles", 120}, {"Temperature", 30.55}});
         },
         JSONValue{{"battery", 60},
                   {"charging", true},
                   {"status", "charging"},
                   {"has_battery", true},
                   {"cycles", 120},
                   {"health", 90},
                   {"temperature", 30.6}}},
        {"figures UPower can't give",
         {},
         [](SystemPowerTest& t) {
             const QString path = t.mock("AddChargingBattery", {"bat", "Battery", 60.0, qint64(0)});
             t.set(path, {{"EnergyFullDesign", 0.0}, {"ChargeCycles", -1}, {"Temperature", 95.0}});
         },
         JSONValue{{"battery", 60}, {"charging", true}, {"status", "charging"}, {"has_battery", true}}},
        {"figures of the wrong type",
         {},
         [](SystemPowerTest& t) {
             const QString path = t.mock("AddChargingBattery", {"bat", "Battery", 60.0, qint64(600)});
             t.set(path, {{"Percentage", "lots"}, {"State", "charging"}, {"Temperature", true}});
         },
         JSONValue{{"has_battery", true}}},
        {"a mouse's battery powers nothing",
         {},
         [](SystemPowerTest& t) {
             t.set(t.mock("AddDischargingBattery", {"mouse", "Mouse", 5.0, qint64(60)}), {{"PowerSupply", false}});
         },
         JSONValue(JSONObject())},
        {"a battery bay that is empty",
         {},
         [](SystemPowerTest& t) {
             t.set(t.mock("AddDischargingBattery", {"bat", "Battery", 0.0, qint64(0)}), {{"IsPresent", false}});
         },
         JSONValue(JSONObject())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.parameters);
        c.setUp(*this);
        EXPECT_EQ(read(), with(defaults(), c.changes));
        service.stop();
    }
}

TEST_F(SystemPowerTest, NoUPowerOrAStillOneLeavesTheDefaults)
{
    // No service at all, and the power saver's state still reaches the reading.
    EXPECT_EQ(read(true), with(defaults(), JSONValue{{"low_power", true}}));

    start();
    mock("AddChargingBattery", {"bat", "Battery", 60.0, qint64(0)});
    service.pause(true);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(read(), defaults());
    // One call's time limit, not one per device or a hang.
    EXPECT_LT(waited.elapsed(), 2 * SystemPower::callTimeoutMs);
    service.pause(false);
}

TEST_F(SystemPowerTest, TheBackendReadsPowerThroughUPower)
{
    start(R"({"OnBattery": true})");
    mock("AddDischargingBattery", {"bat", "Battery", 30.0, qint64(600)});
    LinuxSystem system;
    SystemPower::add(system, connection, [] { return true; });
    EXPECT_EQ(TestLoop::wait(system.read("power")), with(defaults(), JSONValue{{"battery", 30},
                                                                               {"on_ac", false},
                                                                               {"status", "battery"},
                                                                               {"time_left", 600},
                                                                               {"has_battery", true},
                                                                               {"low_power", true}}));
}

} // namespace
} // namespace merrowby
