// The relay client's end-to-end keys against the fake relay's devices/e2e/* with simulated
// devices (tests/peers/fake-relay-e2e.mjs): pairing and picking up the epoch another device
// made, turning on and adding devices, rotations that wrap for the paired devices and leave a
// removed one out, a lost race, the site's refusals, reset, and the guards against running
// twice. Runs in ctest relay_fake.

#include "core/async/BootClock.h"
#include "core/grants/EventLog.h"
#include "core/messaging/E2EPairing.h"
#include "tests/app/relay/FakeRelay.h"

#include <gtest/gtest.h>

#include <limits>

namespace merrowby {
namespace {

class RelayFakeKeys : public FakeRelayE2ETest {
protected:
    void SetUp() override
    {
        FakeRelayE2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The keyring counts the writes of this device's keys and refuses as many as asked, the
        // way a locked collection does.
        secrets.write = [write = secrets.write, keysName = E2ESync::keychainName(host()), writes = keyWrites,
                         refusals = keyRefusals](const QString& account, const QString& value) {
            if (account == keysName) {
                if (*refusals > 0) {
                    --*refusals;
                    throw ConnectionFailure{QStringLiteral("The keyring is locked.")};
                }
                ++*writes;
            }
            write(account, value);
        };
        signIn();
        if (HasFatalFailure())
            return;
        // Each pause lets a little real time pass for the simulated side, and is counted.
        client().keyWait = [pauses = pauses](double) -> QCoro::Task<void> {
            ++*pauses;
            co_await BootClock::sleep(0.02, CancelToken());
        };
    }

    std::optional<E2E::Keyring> keyringOf(const QString& id)
    {
        return E2E::Keyring::fromJSON(held(id)["keyring"].stringValue().value_or(QString()).toUtf8());
    }
    QString ourID() { return client().e2e() ? client().e2e()->publicID : QString(); }

    // The client pairs by the code a simulated device shows.
    void pairWith(const QString& id)
    {
        const QString code = sim(QStringLiteral("show"), id)["code"].stringValue().value_or(QString());
        TestLoop::wait(client().pair(code), 30000);
    }
    // A simulated device joins by the code the client shows, and the client answers it.
    void addSimulated(const QString& id)
    {
        const E2ESync::Showing showing = TestLoop::wait(client().showPairingCode(), 15000);
        sim(QStringLiteral("join"), id, {{QStringLiteral("code"), showing.code()}});
        const E2ESync::PairRequest request =
            TestLoop::wait(E2ESync::awaitRequest(client().e2eAPI(), showing, client().keyWait), 30000);
        TestLoop::wait(client().addDevice(showing, request), 15000);
        ASSERT_TRUE(TestLoop::spinUntil([&] { return held(id)["paired"].boolValue() == true; }, 30000))
            << held(id).encoded().toStdString();
    }

    std::vector<JSONValue> logged() const
    {
        return EventLog(folder.filePath(QStringLiteral("events"))).read(QDateTime::currentDateTimeUtc());
    }
    QStringList loggedTypes(const QString& prefix = QStringLiteral("e2e.")) const
    {
        QStringList types;
        for (const JSONValue& line : logged())
            if (line["type"].stringValue().value_or(QString()).startsWith(prefix))
                types.append(*line["type"].stringValue());
        return types;
    }
    std::optional<JSONValue> lastLogged(const QString& type) const
    {
        std::optional<JSONValue> found;
        for (const JSONValue& line : logged())
            if (line["type"].stringValue() == type)
                found = line;
        return found;
    }
    std::optional<E2ESync::Keys> storedKeys() { return E2ESync::load(secrets, host(), std::nullopt); }
    std::int64_t storedEpoch()
    {
        const std::optional<E2ESync::Keys> keys = storedKeys();
        return keys && keys->keyring.current() ? keys->keyring.current()->epoch : 0;
    }
    qsizetype requestsTo(const QString& method, const QString& path)
    {
        qsizetype count = 0;
        for (const JSONValue& request : relay->log())
            if (request["method"].stringValue() == method && request["path"].stringValue() == path)
                ++count;
        return count;
    }

    std::shared_ptr<int> pauses = std::make_shared<int>(0);
    std::shared_ptr<int> keyWrites = std::make_shared<int>(0);
    std::shared_ptr<int> keyRefusals = std::make_shared<int>(0);
};

TEST_F(RelayFakeKeys, AfterPairingTheEpochAnotherDeviceMakesIsPickedUp)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    pairWith(tablet);
    EXPECT_TRUE(client().encrypted());
    EXPECT_EQ(storedEpoch(), 1);
    EXPECT_EQ(loggedTypes(), QStringList{"e2e.paired"});

    ASSERT_EQ(sim(QStringLiteral("rotate"), tablet)["epoch"].intValue(), 2);
    TestLoop::wait(client().refreshOtherDevices(), 30000);
    ASSERT_TRUE(client().e2eKeys());
    EXPECT_EQ(client().e2eKeys()->keyring.key(2), keyringOf(tablet)->key(2));
    EXPECT_EQ(storedKeys(), client().e2eKeys());
    EXPECT_EQ(client().e2e()->epoch, 2);
    const std::optional<JSONValue> newKey = lastLogged(QStringLiteral("e2e.new_key"));
    ASSERT_TRUE(newKey);
    EXPECT_EQ((*newKey)["data"], JSONValue({{QStringLiteral("epoch"), 2}}));
    EXPECT_EQ((*newKey)["via"].stringValue(), QStringLiteral("relay"));
    // Nothing more to do: another profile read makes no site call of the keys.
    relay->clearLog();
    TestLoop::wait(client().refreshOtherDevices(), 30000);
    EXPECT_EQ(requestsTo("GET", "devices/e2e/keys"), 0);
}

TEST_F(RelayFakeKeys, ARotationWrapsForThePairedDevicesAndLeavesARemovedOneOut)
{
    TestLoop::wait(client().turnOnEncryption(), 30000);
    EXPECT_FALSE(client().turningOn);
    EXPECT_TRUE(client().encrypted());
    const QString tablet = simulated(QStringLiteral("Tablet"));
    const QString phone = simulated(QStringLiteral("Phone"));
    addSimulated(tablet);
    addSimulated(phone);
    EXPECT_EQ(loggedTypes(), (QStringList{"e2e.turned_on", "e2e.device_added", "e2e.device_added"}));
    EXPECT_EQ(lastLogged(QStringLiteral("e2e.device_added")).value()["name"].stringValue(), phone);

    // The phone leaves the account; the site asks for a new key.
    sim(QStringLiteral("remove"), phone);
    relay->control("POST", QStringLiteral("e2e/ask-rotate"), JSONValue(JSONObject()));
    TestLoop::wait(client().refreshOtherDevices(), 30000);
    EXPECT_EQ(storedEpoch(), 2);
    EXPECT_FALSE(client().maintainingKeys);
    EXPECT_FALSE(client().e2e()->rotate);

    // The tablet picks the new key up and reads a roster without the phone.
    sim(QStringLiteral("pick-up"), tablet);
    EXPECT_EQ(keyringOf(tablet)->key(2), client().e2eKeys()->keyring.key(2));
    const JSONValue tabletHolds = held(tablet);
    const JSONArray* devices = tabletHolds["roster"]["devices"].arrayValue();
    ASSERT_TRUE(devices) << tabletHolds.encoded().toStdString();
    QStringList ids;
    for (const JSONValue& device : *devices)
        ids.append(device["public_id"].stringValue().value_or(QString()));
    EXPECT_EQ(ids, (QStringList{tablet, ourID()}));
    const JSONValue keys = relay->control("GET", QStringLiteral("e2e/state"))["keys"];
    const auto epochsWrappedFor = [&](const QString& id) {
        QList<std::int64_t> epochs;
        if (const JSONArray* wraps = keys[id].arrayValue())
            for (const JSONValue& wrap : *wraps)
                epochs.append(wrap["epoch"].intValue().value_or(0));
        return epochs;
    };
    EXPECT_EQ(epochsWrappedFor(tablet), QList<std::int64_t>{2});
    EXPECT_EQ(epochsWrappedFor(ourID()), QList<std::int64_t>{2});
    EXPECT_TRUE(epochsWrappedFor(phone).isEmpty()) << "the removed phone got the new key";
}

TEST_F(RelayFakeKeys, ARotationThatLosesTheRaceTakesTheWinnersEpoch)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    pairWith(tablet);
    const E2ESync::Me before = *client().e2e();
    const E2ESync::Keys keys = *client().e2eKeys();
    sim(QStringLiteral("rotate"), tablet); // epoch 2 lands first

    E2ESync::Me asked = before;
    asked.rotate = true;
    EXPECT_TRUE(TestLoop::wait(client().maintainKeys(asked, keys), 30000));
    EXPECT_EQ(client().e2eKeys()->keyring.key(2), keyringOf(tablet)->key(2));
    EXPECT_EQ(storedEpoch(), 2);
    EXPECT_EQ(relay->control("GET", QStringLiteral("e2e/state"))["epoch"].intValue(), 2);
}

TEST_F(RelayFakeKeys, RefusalsOfTheSiteAreLoggedAndNeverCostTheKeys)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);

    // Encryption is on and this device isn't paired: a send is refused before anything else.
    TestLoop::wait(client().reloadProfile(), 30000);
    try {
        TestLoop::wait(client().pairedKeys(), 30000);
        ADD_FAILURE() << "an unpaired device may not send";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.reason, QStringLiteral("not_paired"));
    }

    pairWith(tablet);
    const std::optional<E2ESync::Keys> paired = storedKeys();
    ASSERT_TRUE(paired && paired->paired());
    E2ESync::Me asked = *client().e2e();
    asked.rotate = true;

    // 403 from the site while rotating.
    relay->fail(
        QStringLiteral("POST"), QStringLiteral("devices/e2e/keys"),
        {{QStringLiteral("status"), 403}, {QStringLiteral("json"), JSONValue{{QStringLiteral("code"), "not_paired"}}}});
    EXPECT_FALSE(TestLoop::wait(client().maintainKeys(asked, *paired), 30000));
    EXPECT_EQ(lastLogged(QStringLiteral("e2e.keys_failed")).value()["data"]["reason"].stringValue(),
              E2ESync::Failure::notPaired().message);

    // The site no longer knows the device: the failure is logged, the keys stay.
    relay->revoke(ourID());
    EXPECT_FALSE(TestLoop::wait(client().maintainKeys(asked, *paired), 30000));
    EXPECT_EQ(lastLogged(QStringLiteral("e2e.keys_failed")).value()["data"]["reason"].stringValue(),
              QStringLiteral("The site no longer knows this device (removed on its Devices page?). Connect again in "
                             "Settings"));
    EXPECT_EQ(storedKeys(), paired);
    EXPECT_EQ(client().e2eKeys(), paired);
    EXPECT_FALSE(client().maintainingKeys);
    // And when the relay's own request meets the 401, the token goes but the keys stay.
    TestLoop::wait(client().reloadProfile(), 30000);
    EXPECT_TRUE(token().isEmpty());
    EXPECT_EQ(storedKeys(), paired);
}

TEST_F(RelayFakeKeys, AResetStartsTheAccountOverFromThisDevice)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    sim(QStringLiteral("rotate"), tablet);
    client().gaveUpEpochs = {7};

    TestLoop::wait(client().resetEncryption(), 30000);
    EXPECT_EQ(storedEpoch(), 3);
    EXPECT_TRUE(client().encrypted());
    EXPECT_TRUE(client().gaveUpEpochs.isEmpty());
    EXPECT_EQ(loggedTypes(), QStringList{"e2e.reset"});
    const JSONValue state = relay->control("GET", QStringLiteral("e2e/state"));
    EXPECT_EQ(state["paired"], JSONValue(JSONArray{JSONValue(ourID())}));
    EXPECT_EQ(state["roster_version"].intValue(), 1);
    EXPECT_FALSE(held(tablet)["paired"].boolValue().value_or(true));

    // Now encrypted: a second reset is refused before the site hears of it.
    relay->clearLog();
    try {
        TestLoop::wait(client().resetEncryption(), 30000);
        ADD_FAILURE() << "a paired device reset the account";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.message, RelayClient::pairedNowText);
    }
    EXPECT_EQ(requestsTo("POST", "devices/e2e/reset"), 0);
}

TEST_F(RelayFakeKeys, TurningOnAndMaintenanceRunOneAtATime)
{
    // The first turn-on suspends at its profile read; the second is refused at once.
    QCoro::Task<void> first = client().turnOnEncryption();
    EXPECT_TRUE(client().turningOn);
    try {
        TestLoop::wait(client().turnOnEncryption(), 30000);
        ADD_FAILURE() << "a second turn-on ran";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.message, RelayClient::turningOnText);
    }
    TestLoop::wait(std::move(first), 30000);
    EXPECT_FALSE(client().turningOn);
    EXPECT_TRUE(client().encrypted());

    // A maintenance while another runs returns at once and logs nothing; a send waits for the
    // running one only so long, then goes on, sealed.
    const qsizetype lines = logged().size();
    client().maintainingKeys = true;
    E2ESync::Me asked = *client().e2e();
    asked.rotate = true;
    EXPECT_FALSE(TestLoop::wait(client().maintainKeys(asked, *client().e2eKeys()), 1000));
    *pauses = 0;
    EXPECT_TRUE(TestLoop::wait(client().pairedKeys(), 30000));
    EXPECT_EQ(*pauses, RelayClient::maintenancePauses);
    EXPECT_EQ(logged().size(), lines);
    EXPECT_EQ(storedEpoch(), 1);
}

TEST_F(RelayFakeKeys, AResultThatOutlivesItsSignInIsDropped)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    pairWith(tablet);
    sim(QStringLiteral("rotate"), tablet);
    const E2ESync::Keys before = *client().e2eKeys();
    const qsizetype lines = logged().size();
    E2ESync::Me behind = *client().e2e();
    behind.epoch = 2;

    // The run suspends at its first site call; a new sign-in replaces the token meanwhile.
    QCoro::Task<bool> running = client().maintainKeys(behind, before);
    secrets.write(host(), QStringLiteral("another-token"));
    EXPECT_FALSE(TestLoop::wait(std::move(running), 30000));
    EXPECT_EQ(client().e2eKeys(), before);
    EXPECT_EQ(storedEpoch(), 1);
    EXPECT_EQ(logged().size(), lines);
    EXPECT_FALSE(client().maintainingKeys);
}

TEST_F(RelayFakeKeys, AForcedRunKeepsTheIdentityAndLogsNoShortfall)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    pairWith(tablet);
    sim(QStringLiteral("rotate"), tablet);
    const E2ESync::Me before = *client().e2e();
    E2ESync::Me forced = before;
    forced.epoch = std::numeric_limits<std::int64_t>::max();

    EXPECT_TRUE(TestLoop::wait(client().maintainKeys(forced, *client().e2eKeys()), 30000));
    EXPECT_EQ(storedEpoch(), 2);
    EXPECT_EQ(client().e2e(), before);
    EXPECT_EQ(loggedTypes(), (QStringList{"e2e.paired", "e2e.new_key"}));
}

TEST_F(RelayFakeKeys, AShortfallIsLoggedAfterTheNewKeyAndTheIdentityKeepsWhatThisDeviceHolds)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    pairWith(tablet);
    sim(QStringLiteral("rotate"), tablet);
    // The site names an epoch 3 that no device wrapped for this one.
    relay->setProfile({{QStringLiteral("e2e"), JSONValue{{QStringLiteral("epoch"), 3}}}});
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_EQ(client().e2e()->epoch, 3);
    const int writesBefore = *keyWrites;

    EXPECT_TRUE(TestLoop::wait(client().maintainKeys(*client().e2e(), *client().e2eKeys()), 30000));
    EXPECT_EQ(loggedTypes(), (QStringList{"e2e.paired", "e2e.new_key", "e2e.keys_failed"}));
    EXPECT_EQ(lastLogged(QStringLiteral("e2e.keys_failed")).value()["data"], JSONValue(JSONObject()));
    EXPECT_EQ(client().e2e()->epoch, 2);
    EXPECT_EQ(storedEpoch(), 2);
    EXPECT_EQ(*keyWrites, writesBefore + 1);

    // Asked again with nothing new to pick up: the same keys aren't written again, yet the
    // identity is still brought down to what this device holds, and the shortfall logged.
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_EQ(client().e2e()->epoch, 3);
    const std::optional<E2ESync::Keys> held = client().e2eKeys();
    EXPECT_TRUE(TestLoop::wait(client().maintainKeys(*client().e2e(), *held), 30000));
    EXPECT_EQ(*keyWrites, writesBefore + 1);
    EXPECT_EQ(client().e2eKeys(), held);
    EXPECT_EQ(client().e2e()->epoch, 2);
    EXPECT_EQ(loggedTypes(), (QStringList{"e2e.paired", "e2e.new_key", "e2e.keys_failed", "e2e.keys_failed"}));
}

TEST_F(RelayFakeKeys, AKeyringThatRefusesTheKeysIsLoggedAndNeitherEndsASendNorLosesTheKeys)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    pairWith(tablet);
    sim(QStringLiteral("rotate"), tablet);
    const std::optional<E2ESync::Keys> before = client().e2eKeys();

    // A send a minute later reads the profile, which names epoch 2; keeping it is refused once.
    now = now.addSecs(61);
    *keyRefusals = 1;
    EXPECT_TRUE(TestLoop::wait(client().pairedKeys(), 30000));
    EXPECT_EQ(lastLogged(QStringLiteral("e2e.keys_failed")).value()["data"],
              JSONValue({{QStringLiteral("reason"), QStringLiteral("The keyring is locked.")}}));
    EXPECT_EQ(client().e2eKeys(), before);
    EXPECT_EQ(storedEpoch(), 1);
    EXPECT_FALSE(client().maintainingKeys);
    // The next send takes the epoch up again.
    EXPECT_TRUE(TestLoop::wait(client().pairedKeys(), 30000));
    EXPECT_EQ(storedEpoch(), 2);
}

TEST_F(RelayFakeKeys, TurningOnOutlastsAKeyringThatRefusesOnce)
{
    TestLoop::wait(client().reloadProfile(), 30000);
    E2ESync::deviceKeys(secrets, host(), ourID());
    *keyRefusals = 1;
    TestLoop::wait(client().turnOnEncryption(), 30000);
    EXPECT_TRUE(client().encrypted());
    EXPECT_EQ(storedEpoch(), 1);
    EXPECT_EQ(loggedTypes(), QStringList{"e2e.turned_on"});
}

TEST_F(RelayFakeKeys, WithEncryptionOffAndNoKeysASendGoesPlain)
{
    EXPECT_FALSE(TestLoop::wait(client().pairedKeys(), 30000));
    EXPECT_FALSE(storedKeys());
    EXPECT_EQ(requestsTo("GET", "devices/e2e/keys"), 0);
}

TEST_F(RelayFakeKeys, WithoutTheLibraryTheKeyActionsRunAndLogNothing)
{
    RelayClient::Services made = services(folder.filePath(QStringLiteral("early.ini")), Secrets::memory());
    made.eventsFolder = [] { return std::optional<QString>(); };
    RelayClient early(std::move(made));
    early.keyWait = client().keyWait;
    signIn(early);
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    const QString code = sim(QStringLiteral("show"), tablet)["code"].stringValue().value_or(QString());
    TestLoop::wait(early.pair(code), 30000);
    sim(QStringLiteral("rotate"), tablet);
    TestLoop::wait(early.refreshOtherDevices(), 30000);
    EXPECT_TRUE(early.encrypted());
    EXPECT_EQ(early.e2eKeys()->keyring.current()->epoch, 2);
    EXPECT_EQ(loggedTypes(QString()), QStringList{"relay.connected"});
}

} // namespace
} // namespace merrowby
