// The power saver flag against python3-dbusmock's power-profiles-daemon on a bus of the test's
// own: read when made, told once per real turn, off with no daemon at all, and handed to the
// cards of a host that follows it.

#include "core/cards/CardEnvironment.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/async/TestLoop.h"
#include "ui/desktop/Appearance.h"
#include "ui/desktop/LowPower.h"
#include "ui/view/ViewHost.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <vector>

namespace merrowby {
namespace {

const QString daemon = QStringLiteral("net.hadess.PowerProfiles");
const QString newerName = QStringLiteral("org.freedesktop.UPower.PowerProfiles");

class LowPowerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start"; }
    void TearDown() override
    {
        profiles.stop();
        newer.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    void startDaemon(const QString& profile)
    {
        ASSERT_TRUE(profiles.start(connection, daemon, "power_profiles_daemon",
                                   QStringLiteral(R"({"ActiveProfile": "%1"})").arg(profile)))
            << "the mocked daemon didn't start";
    }
    // The daemon under its newer name, as a second service on the bus.
    void startNewerDaemon(const QString& profile)
    {
        ASSERT_TRUE(newer.start(connection, newerName, MERROWBY_SOURCE_DIR "/tests/scripts/power_profiles_upower.py",
                                QStringLiteral(R"({"ActiveProfile": "%1"})").arg(profile)))
            << "the mocked daemon under its newer name didn't start";
    }
    // Sets the active profile of the daemon under `name`, which sends its PropertiesChanged.
    void setProfile(const QString& profile, const QString& name = daemon)
    {
        const QString path = name == daemon ? "/net/hadess/PowerProfiles" : "/org/freedesktop/UPower/PowerProfiles";
        QDBusMessage call = QDBusMessage::createMethodCall(name, path, "org.freedesktop.DBus.Properties", "Set");
        call.setArguments({name, QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(profile))});
        const QDBusMessage answer = connection.call(call, QDBus::Block, 5000);
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(answer.errorMessage());
    }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("low-power-test-%1").arg(++count));
    MockService profiles{bus.address};
    MockService newer{bus.address};
    static inline int count = 0;
};

TEST_F(LowPowerTest, TheProfileIsReadWhenMade)
{
    for (const auto& [profile, on] : {std::pair{"power-saver", true}, {"balanced", false}, {"performance", false}}) {
        SCOPED_TRACE(profile);
        startDaemon(profile);
        EXPECT_EQ(LowPower(connection).isOn(), on);
        profiles.stop();
    }
}

// A daemon that answers under both names is read under the newer one, and heard under it.
TEST_F(LowPowerTest, TheNewerNameIsAskedFirst)
{
    startDaemon("balanced");
    startNewerDaemon("power-saver");
    LowPower power(connection);
    EXPECT_TRUE(power.isOn());
    setProfile("balanced", newerName);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !power.isOn(); }));
}

TEST_F(LowPowerTest, ObserversAreToldOnlyWhenTheFlagTurns)
{
    startDaemon("balanced");
    LowPower power(connection);
    ASSERT_FALSE(power.isOn());
    std::vector<bool> told; // what the flag was at each telling
    QObject::connect(&power, &LowPower::changed, [&] { told.push_back(power.isOn()); });

    // Answers that don't turn the flag (the same again, another profile that is no power
    // saver) tell no one; the turns after them are heard in order, so the list shows it.
    for (const char* profile : {"power-saver", "power-saver", "balanced", "performance", "power-saver", "balanced"})
        setProfile(profile);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return told.size() >= 4; }));
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(power.isOn());
}

TEST_F(LowPowerTest, NoDaemonIsOffAndOneThatStartsLaterIsHeard)
{
    LowPower power(connection);
    EXPECT_FALSE(power.isOn());
    int told = 0;
    QObject::connect(&power, &LowPower::changed, [&] { ++told; });

    startDaemon("balanced");
    setProfile("power-saver");
    ASSERT_TRUE(TestLoop::spinUntil([&] { return told == 1; }));
    EXPECT_TRUE(power.isOn());
}

// The cards of a window read the flag from their host's environment, which follows it.
TEST_F(LowPowerTest, AFollowingHostGivesItsCardsTheFlag)
{
    startDaemon("power-saver");
    LowPower power(connection);
    QQuickItem root;
    ui::ViewHost host(&root);
    Appearance::follow(nullptr, nullptr, &host, std::nullopt, power);
    const auto flag = [&] { return host.environment().valueOr<bool>(CardEnvironment::lowPower, false); };
    EXPECT_TRUE(flag());

    setProfile("balanced");
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !flag(); }));
    setProfile("power-saver");
    ASSERT_TRUE(TestLoop::spinUntil(flag));
}

} // namespace
} // namespace merrowby
