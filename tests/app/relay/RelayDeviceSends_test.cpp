// An app's sends to the user's other devices through the relay client and the fake relay:
// plain while nothing asks for sealing, sealed once the device holds paired keys, refused when
// the account seals and this device can't.

#include "app/relay/RelayClient.h"
#include "app/relay/RelayDeviceSends.h"
#include "app/relay/RelayStateSync.h"
#include "core/messaging/RelayRecords.h"
#include "core/store/SyncedState.h"
#include "tests/app/relay/FakeRelay.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Sends go out from a signed-in client to a fake relay where the account also has a Phone and a
// Tablet, and each test reads back what the relay holds for a device using that device's own
// token. This checks the content that arrived as well as the number of devices a send reports.
// Refused sends are turned into text and compared with the expected sentence, and the relay's
// request log then shows that devices/send was never called. App sends and synced-state records
// are both put through this.
class RelayFakeDeviceSends : public FakeRelayTest {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be
        // checked here before the relay is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        signIn();
        phone = relay->addDevice(QStringLiteral("Phone"));
        tablet = relay->addDevice(QStringLiteral("Tablet"));
    }
    std::vector<Relay::Event> eventsOf(const JSONValue& device)
    {
        // Reading after 0 gives the device's events from the start. The token is dereferenced
        // unchecked, so device must be an answer from addDevice.
        return Relay::events(
            relay->request("GET", QStringLiteral("devices/events?after=0"), *device["token"].stringValue()).body);
    }
    QString idOf(const JSONValue& device) { return *device["device"]["public_id"].stringValue(); }
    // Waits for the task and gives its error text. A task that succeeds gives "no failure", so an
    // unexpected success shows up as a plain mismatch in the comparison.
    template <typename Task>
    QString failure(Task task)
    {
        try {
            TestLoop::wait(std::move(task), 30000);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("no failure");
    }

    JSONValue phone;
    JSONValue tablet;
};

TEST_F(RelayFakeDeviceSends, PlainSendsReachEveryOtherDeviceOrTheOneNamed)
{
    RelayDeviceSends sends(&client(), QStringLiteral("notes"));
    // With no device named, the send goes to both others, hence 2; the one below names the tablet
    // and reports 1.
    EXPECT_EQ(TestLoop::wait(
                  sends.send(QStringLiteral("inbox"), JSONValue{{"n", 1}}, std::nullopt, QStringLiteral("One")), 30000),
              2);
    EXPECT_EQ(TestLoop::wait(sends.sendApp(QStringLiteral("tasks"), QStringLiteral("in"), JSONValue{{"n", 2}},
                                           idOf(tablet), std::nullopt, 1),
                             30000),
              1);

    const std::vector<Relay::Event> atPhone = eventsOf(phone);
    ASSERT_EQ(atPhone.size(), 1u);
    EXPECT_EQ(atPhone[0].appID, QStringLiteral("notes"));
    EXPECT_EQ(atPhone[0].alert, QStringLiteral("One"));
    EXPECT_EQ(atPhone[0].fromID, client().deviceID());
    EXPECT_EQ(JSONValue::parse(atPhone[0].payload), JSONValue({{"n", 1}}));
    const std::vector<Relay::Event> atTablet = eventsOf(tablet);
    ASSERT_EQ(atTablet.size(), 2u);
    EXPECT_EQ(atTablet[1].appID, QStringLiteral("tasks"));
    // The event is addressed to tasks, but its sender remains the app the sends object was made
    // for. The hops value is the last argument, passed on as given.
    EXPECT_EQ(atTablet[1].fromApp, QStringLiteral("notes"));
    EXPECT_EQ(atTablet[1].hops, 1);
}

TEST_F(RelayFakeDeviceSends, PairedKeysSealWhatGoesOut)
{
    const QDateTime at = QDateTime::currentDateTimeUtc();
    E2E::Keyring keyring;
    keyring = keyring.adding(keyring.next(at));
    // The keyring goes into the store under the host, where the client looks for it. The profile
    // isn't switched to encryption here: holding the keys is enough to seal.
    E2ESync::save(E2ESync::Keys::make(*client().deviceID(), std::nullopt, keyring), secrets, host());
    // The phone has its own identity but the same keyring, which is what lets it open the event
    // below.
    const E2ESync::Keys phoneKeys = E2ESync::Keys::make(idOf(phone), std::nullopt, keyring);

    RelayDeviceSends sends(&client(), QStringLiteral("notes"));
    TestLoop::wait(
        sends.send(QStringLiteral("inbox"), JSONValue{{"secret", "plans"}}, idOf(phone), QStringLiteral("Private")),
        30000);
    const std::vector<Relay::Event> events = eventsOf(phone);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].payload.contains("plans"));
    // The alert is missing from the outer event because it travels inside the sealed payload;
    // opening the event brings "Private" back.
    EXPECT_FALSE(events[0].alert);
    const E2ESync::Opened opened = E2ESync::open(events[0], phoneKeys, {}, at, true, false);
    ASSERT_TRUE(opened.value) << opened.dropped.toStdString();
    EXPECT_EQ(JSONValue::parse(opened.value->payload), JSONValue({{"secret", "plans"}}));
    EXPECT_EQ(opened.value->alert, QStringLiteral("Private"));
}

TEST_F(RelayFakeDeviceSends, NothingGoesOutThatMayNot)
{
    RelayDeviceSends sends(&client(), QStringLiteral("notes"));
    relay->setProfile({{"e2e", JSONValue{{"on", true}, {"paired", false}}}});
    // The profile changed after sign-in, so the clock moves on before the send, which must then
    // answer to the new profile.
    now = now.addSecs(61);
    relay->clearLog();
    EXPECT_EQ(failure(sends.send(QStringLiteral("inbox"), JSONValue(1), std::nullopt, std::nullopt)),
              E2ESync::Failure::notPaired().message);
    // Without a token, and once the client is gone.
    client().disconnect();
    EXPECT_EQ(failure(sends.send(QStringLiteral("inbox"), JSONValue(1), std::nullopt, std::nullopt)),
              RelayClient::notConnectedText);
    // The sends object was built on the client that restart() replaces, so it has to notice that
    // its client is gone. The path "/nowhere" is not what gets reported: the connection is checked
    // first.
    restart();
    EXPECT_EQ(failure(sends.sendFile(QStringLiteral("inbox"), JSONValue(1), QStringLiteral("/nowhere"), std::nullopt,
                                     std::nullopt)),
              RelayClient::notConnectedText);
    for (const JSONValue& request : relay->log())
        EXPECT_NE(request["path"].stringValue(), QStringLiteral("devices/send"));
}

// A synced-state record takes the same door: while the account seals and this device holds no
// keys it fails, and nothing reaches the site in the clear.
TEST_F(RelayFakeDeviceSends, SyncedStateRecordsAreSealedOrNotSentAtAll)
{
    // The lookup gives null for every name; the sends below do without it.
    const StateSyncLink link = relayStateSync(&client(), [](const QString&) { return nullptr; });
    EXPECT_TRUE(link.connected());
    EXPECT_FALSE(link.sealed());
    const QString inbox = SyncedState::inbox(QStringLiteral("mood"));
    const JSONValue record = SyncedState::body(JSONValue("calm"), {5, QString()}, std::nullopt, 1);
    // The same record first goes out plainly to both devices, so the refusal below comes from the
    // changed profile and not from the record.
    EXPECT_EQ(TestLoop::wait(link.send(QStringLiteral("notes"), inbox, record), 30000), 2);

    relay->setProfile({{"e2e", JSONValue{{"on", true}, {"paired", false}}}});
    now = now.addSecs(61);
    relay->clearLog();
    EXPECT_EQ(failure(link.send(QStringLiteral("notes"), inbox, record)), E2ESync::Failure::notPaired().message);
    for (const JSONValue& request : relay->log())
        EXPECT_NE(request["path"].stringValue(), QStringLiteral("devices/send"));
}

} // namespace
} // namespace merrowby
