// The power reading against python3-dbusmock's UPower on a bus of the test's own: the batteries
// and adapters it lists, the figures it knows and the defaults when it says nothing, is missing or
// holds still.

#include "app/system/LinuxSystem.h"
#include "app/system/SystemPower.h"
#include "core/async/ActionErrors.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"
#include "ui/desktop/LowPower.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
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
    JSONValue read(bool lowPower = false)
    {
        return TestLoop::wait(SystemPower::read(connection, lowPower, sysfs.path()));
    }

    QTemporaryDir sysfs; // no thermal zones and no adapters of the machine's own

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
    SystemPower::add(
        system, connection, [] { return true; }, sysfs.path());
    EXPECT_EQ(TestLoop::wait(system.read("power")), with(defaults(), JSONValue{{"battery", 30},
                                                                               {"on_ac", false},
                                                                               {"status", "battery"},
                                                                               {"time_left", 600},
                                                                               {"has_battery", true},
                                                                               {"low_power", true}}));
}

// The kernel's thermal zones and power supplies, as files in a folder of the test's own.
struct Sysfs {
    QTemporaryDir root;
    void write(const QString& path, const QByteArray& text)
    {
        const QString file = root.filePath(path);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text + '\n');
    }
    // A zone at `temperature` millidegrees with trip points of the given types and temperatures.
    void zone(int number, int temperature, const std::vector<std::pair<const char*, int>>& trips)
    {
        const QString folder = QStringLiteral("class/thermal/thermal_zone%1/").arg(number);
        write(folder + "temp", QByteArray::number(temperature));
        for (size_t i = 0; i < trips.size(); ++i) {
            write(folder + QStringLiteral("trip_point_%1_type").arg(i), trips[i].first);
            write(folder + QStringLiteral("trip_point_%1_temp").arg(i), QByteArray::number(trips[i].second));
        }
    }
};

TEST(SystemPowerKernel, ThermalPressureFollowsTheHighestTripPointReached)
{
    const std::vector<std::pair<const char*, int>> laptop{
        {"active", 50000}, {"passive", 80000}, {"hot", 95000}, {"critical", 105000}};
    struct Case {
        const char* name;
        std::function<void(Sysfs&)> zones;
        QString thermal;
    };
    const std::vector<Case> cases{
        {"no zones", [](Sysfs&) {}, "nominal"},
        {"cool, above an active trip only", [&](Sysfs& s) { s.zone(0, 60000, laptop); }, "nominal"},
        {"at the passive trip", [&](Sysfs& s) { s.zone(0, 80000, laptop); }, "fair"},
        {"above the hot trip", [&](Sysfs& s) { s.zone(0, 99000, laptop); }, "serious"},
        {"at the critical trip", [&](Sysfs& s) { s.zone(0, 105000, laptop); }, "critical"},
        {"the hottest zone counts",
         [&](Sysfs& s) {
             s.zone(0, 40000, laptop);
             s.zone(1, 91000, {{"hot", 90000}});
         },
         "serious"},
        {"a zone without trips, and one with an unset trip, count for nothing",
         [&](Sysfs& s) {
             s.zone(0, 120000, {});
             s.zone(1, 30000, {{"critical", 0}});
         },
         "nominal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sysfs sysfs;
        c.zones(sysfs);
        EXPECT_EQ(SystemPower::thermal(sysfs.root.path()), c.thermal);
    }
}

TEST(SystemPowerKernel, AnOnlineAdapterGivesItsRating)
{
    Sysfs sysfs;
    EXPECT_EQ(SystemPower::adapterWatts(sysfs.root.path()), std::nullopt);
    // A plain adapter tells no rating; a USB-C one that is online tells 20 V at 3.25 A.
    sysfs.write("class/power_supply/AC/type", "Mains");
    sysfs.write("class/power_supply/AC/online", "1");
    EXPECT_EQ(SystemPower::adapterWatts(sysfs.root.path()), std::nullopt);
    sysfs.write("class/power_supply/ucsi-source-psy-USBC000:001/type", "USB");
    sysfs.write("class/power_supply/ucsi-source-psy-USBC000:001/online", "1");
    sysfs.write("class/power_supply/ucsi-source-psy-USBC000:001/voltage_max", "20000000");
    sysfs.write("class/power_supply/ucsi-source-psy-USBC000:001/current_max", "3250000");
    EXPECT_EQ(SystemPower::adapterWatts(sysfs.root.path()), 65);
    // Unplugged, and a battery's figures, count for nothing.
    sysfs.write("class/power_supply/ucsi-source-psy-USBC000:001/online", "0");
    sysfs.write("class/power_supply/BAT0/type", "Battery");
    sysfs.write("class/power_supply/BAT0/online", "1");
    sysfs.write("class/power_supply/BAT0/voltage_max", "17000000");
    sysfs.write("class/power_supply/BAT0/current_max", "5000000");
    EXPECT_EQ(SystemPower::adapterWatts(sysfs.root.path()), std::nullopt);
}

TEST_F(SystemPowerTest, TheKernelsFiguresAndThePowerSaverReachTheReading)
{
    // A hot machine on a 65 W adapter whose power-profiles-daemon saves power.
    Sysfs kernel;
    kernel.zone(0, 99000, {{"hot", 95000}, {"critical", 105000}});
    kernel.write("class/power_supply/USB/type", "USB");
    kernel.write("class/power_supply/USB/online", "1");
    kernel.write("class/power_supply/USB/voltage_max", "20000000");
    kernel.write("class/power_supply/USB/current_max", "3250000");
    start();
    mock("AddAC", {"ac", "Adapter"});
    MockService profiles{bus.address};
    ASSERT_TRUE(profiles.start(connection, "net.hadess.PowerProfiles", "power_profiles_daemon",
                               R"({"ActiveProfile": "power-saver"})"));
    LowPower lowPower(connection);
    LinuxSystem system;
    SystemPower::add(
        system, connection, [&] { return lowPower.isOn(); }, kernel.root.path());
    EXPECT_EQ(TestLoop::wait(system.read("power")),
              with(defaults(), JSONValue{{"thermal", "serious"}, {"adapter_watts", 65}, {"low_power", true}}));
    // The rating is the adapter's that powers the machine: on battery there is none.
    service.stop();
    start(R"({"OnBattery": true})");
    EXPECT_EQ(TestLoop::wait(system.read("power"))["adapter_watts"], JSONValue());
}

// The display.sleep step against an X server of the test's own that offers DPMS
// (tests/scripts/x11_dpms_server.py): the requests it sends, in order.
struct DpmsServer {
    QProcess process;
    QString display;
    QStringList said; // the lines after the display's number
    explicit DpmsServer(const QStringList& options)
    {
        process.start("/usr/bin/python3",
                      QStringList{MERROWBY_SOURCE_DIR "/tests/scripts/x11_dpms_server.py"} + options);
        if (process.waitForStarted(5000) && process.waitForReadyRead(5000))
            display = u':' + QString::fromUtf8(process.readLine()).trimmed();
    }
    ~DpmsServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    // The requests so far; the server has printed a request's line before it answers it.
    QStringList requests()
    {
        said += QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return said;
    }
    // Waits for the server to print `count` lines in all.
    QStringList requests(qsizetype count)
    {
        TestLoop::spinUntil([&] { return requests().size() >= count; }, 10000);
        return said;
    }
    // Waits for the server to print `line`.
    QStringList requestsUntil(const QString& line)
    {
        TestLoop::spinUntil([&] { return requests().contains(line); }, 10000);
        return said;
    }
    // A person touches the keyboard: the screen wakes.
    void wake() { ::kill(pid_t(process.processId()), SIGUSR1); }
};

TEST(SystemPowerDisplaySleep, DpmsIsTurnedOnAndTheLevelForcedOff)
{
    TestLoop::ensureApp();
    const SystemControls::Change asleep{"display.sleep", "on", "asleep"};
    struct Case {
        QStringList options;
        QStringList requests;
        QString failure; // empty when the display goes to sleep
    };
    for (const Case& c : {
             Case{{}, {"Capable", "Info", "Enable", "ForceLevel 3"}, {}},
             {{"--enabled"}, {"Capable", "Info", "ForceLevel 3"}, {}},
             {{"--incapable"}, {"Capable"}, "Putting the display to sleep isn't available here"},
             {{"--enabled", "--refuse-force"}, {"Capable", "Info", "ForceLevel 3"}, "The display didn't go to sleep"},
             // A DPMS turned on for a sleep that didn't happen goes back off at once.
             {{"--refuse-force"},
              {"Capable", "Info", "Enable", "ForceLevel 3", "Disable"},
              "The display didn't go to sleep"},
         }) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        DpmsServer server(c.options);
        ASSERT_FALSE(server.display.isEmpty()) << "the test's X server didn't start";
        SystemPower::DisplaySleep displays(server.display);
        try {
            EXPECT_EQ(displays.sleep(), asleep);
            EXPECT_TRUE(c.failure.isEmpty());
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, c.failure);
        }
        EXPECT_EQ(server.requests(c.requests.size()), c.requests);
        // Only a DPMS it turned on is to be put back.
        EXPECT_EQ(displays.restoring(), !c.options.contains("--enabled") && c.failure.isEmpty());
    }
    // No display, or one that isn't there.
    for (const char* display : {"", ":999"}) {
        try {
            SystemPower::DisplaySleep(display).sleep();
            ADD_FAILURE() << display << " went to sleep";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, "Putting the display to sleep isn't available here") << display;
        }
    }
}

// DPMS turned on to put the display to sleep goes back off once the display wakes, and only then.
TEST(SystemPowerDisplaySleep, ADpmsThatWasOffIsPutBackOffWhenTheDisplayWakes)
{
    TestLoop::ensureApp();
    DpmsServer server({});
    ASSERT_FALSE(server.display.isEmpty()) << "the test's X server didn't start";
    SystemPower::DisplaySleep displays(server.display);
    displays.sleep();
    ASSERT_EQ(server.requests(4), (QStringList{"Capable", "Info", "Enable", "ForceLevel 3"}));
    // While it sleeps, its level is looked at and DPMS is left on.
    EXPECT_EQ(server.requests(5).mid(4), QStringList{"Info"});
    // Put to sleep again meanwhile: the sleep goes on, still knowing that DPMS was off before.
    displays.sleep();
    server.wake();
    const QStringList said = server.requestsUntil("Disable");
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !displays.restoring(); }, 10000));
    const std::string all = said.join(", ").toStdString();
    EXPECT_EQ(said.count("Enable"), 1) << all;
    EXPECT_EQ(said.count("ForceLevel 3"), 2) << all;
    EXPECT_EQ(said.count("Disable"), 1) << all;
    EXPECT_LT(said.indexOf("woken"), said.indexOf("Disable")) << all;

    // A DPMS someone else turns off while the display sleeps is left off, not turned off again.
    SystemPower::DisplaySleep again(server.display);
    again.sleep();
    ASSERT_TRUE(again.restoring());
    xcb_connection_t* other = xcb_connect(server.display.toLocal8Bit().constData(), nullptr);
    std::free(xcb_request_check(other, xcb_dpms_disable_checked(other)));
    xcb_disconnect(other);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !again.restoring(); }, 10000));
    EXPECT_EQ(server.requests().count("Disable"), 2) << server.requests().join(", ").toStdString();
}

// Xvfb has no DPMS: the step says so, through the backend as an app's step reaches it.
TEST(SystemPowerDesktop, AVirtualDisplayCantSleep)
{
    if (qEnvironmentVariable("MERROWBY_DESKTOP_TEST") != QLatin1String("1"))
        GTEST_SKIP() << "runs under tests/scripts/watch-session.sh --windows";
    TestLoop::ensureApp();
    QProcess probe;
    probe.start("xdpyinfo", {"-queryExtensions"});
    ASSERT_TRUE(probe.waitForFinished(10000));
    ASSERT_FALSE(probe.readAllStandardOutput().contains("DPMS")) << "this display has DPMS";
    LinuxSystem system;
    EXPECT_EQ(TestLoop::failureOf(system.apply("display.sleep", JSONValue())),
              "Putting the display to sleep isn't available here");
}

} // namespace
} // namespace merrowby
