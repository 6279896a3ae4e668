// The pairing flows and turning encryption on over the real site caller, against the fake
// relay's devices/e2e/* (tests/peers/fake-relay-e2e.mjs) with simulated devices on the Node
// peer's code playing the other side. Runs in ctest relay_fake.

#include "core/async/BootClock.h"
#include "core/messaging/E2EPairing.h"
#include "core/messaging/E2ERoster.h"
#include "core/messaging/E2ETurnOn.h"
#include "core/sealing/PairingCodes.h"
#include "tests/app/relay/FakeRelay.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace merrowby {
namespace {

using E2ESync::Keys;

// A device of ours on the fake: its token's caller, its profile and its keys.
struct Device {
    QString publicID;
    E2ESync::SiteCaller site;
    Keys keys;
};

class RelayFakeE2E : public FakeRelayE2ETest {
protected:
    void SetUp() override
    {
        FakeRelayE2ETest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
    }

    Device ours(const QString& name)
    {
        const JSONValue added = relay->addDevice(name);
        Device device;
        device.publicID = added["device"]["public_id"].stringValue().value_or(QString());
        device.site = E2ESync::httpAPI(session, QUrl(relay->origin() + u'/'), added["token"].stringValue());
        device.keys = Keys::make(device.publicID, std::nullopt, {});
        return device;
    }
    E2ESync::Me me(const Device& device)
    {
        const E2ESync::SiteAnswer answer =
            TestLoop::wait(device.site(QStringLiteral("devices/me"), QStringLiteral("GET"), std::nullopt), 15000);
        return E2ESync::me(answer.json).value();
    }

    // Each wait lets 20 ms of real time pass for the simulated side, and counts the seconds
    // asked on a clock of its own, so the 600-second bound holds without taking that long.
    E2ESync::Wait wait()
    {
        return [seconds = seconds](double asked) -> QCoro::Task<void> {
            *seconds += asked;
            co_await BootClock::sleep(0.02, CancelToken());
        };
    }
    E2ESync::Clock clock()
    {
        return [seconds = seconds] { return *seconds; };
    }
    E2ESync::SaveKeys saver()
    {
        return [this](const Keys& keys) {
            if (refuseSaves > 0) {
                --refuseSaves;
                throw Error(QStringLiteral("The keyring is locked"));
            }
            saved.append(keys);
        };
    }
    template <typename T>
    std::optional<E2ESync::Failure> failureOf(QCoro::Task<T> task)
    {
        try {
            TestLoop::wait(std::move(task), 30000);
        } catch (const E2ESync::Failure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
    std::shared_ptr<double> seconds = std::make_shared<double>(0);
    QList<Keys> saved;
    int refuseSaves = 0;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

TEST_F(RelayFakeE2E, WeJoinASimulatedDeviceByItsCode)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    ASSERT_EQ(sim(QStringLiteral("turn-on"), tablet)["epoch"].intValue(), 1);
    Device desk = ours(QStringLiteral("Desk"));
    const QString code = sim(QStringLiteral("show"), tablet)["code"].stringValue().value_or(QString());
    ASSERT_EQ(code.size(), 39);

    // Typed in capitals with spaces, as a person might.
    const Keys joined = TestLoop::wait(E2ESync::join(desk.site, me(desk), desk.keys, code.toUpper().replace(u'-', u' '),
                                                     wait(), now, saver(), clock()),
                                       30000);
    const std::optional<E2E::Keyring> theirs = E2E::Keyring::fromJSON(held(tablet)["keyring"].stringValue()->toUtf8());
    ASSERT_TRUE(theirs);
    EXPECT_EQ(joined.keyring, *theirs);
    EXPECT_EQ(saved, QList<Keys>{joined});
    EXPECT_TRUE(me(desk).paired);

    // The tablet wrote us into the roster, which we now open with the keys it gave us.
    const E2ESync::Roster roster = TestLoop::wait(E2ESync::roster(desk.site, joined), 15000);
    EXPECT_EQ(roster.version, 2);
    ASSERT_EQ(roster.devices.size(), 2);
    EXPECT_EQ(roster.devices[1].publicID, desk.publicID);
    EXPECT_EQ(roster.devices[1].x25519, *desk.keys.x25519());
    EXPECT_EQ(roster.devices[1].addedBy, tablet);

    // Now paired, a key write for an epoch the site already has is refused as another device's,
    // and one from a stale roster as a change of the roster.
    const auto postKeys = [&](std::int64_t epoch, std::int64_t rosterVersion) {
        JSONValue body{{QStringLiteral("epoch"), JSONValue((long long)epoch)},
                       {QStringLiteral("keys"), JSONValue(JSONArray())},
                       {QStringLiteral("roster_version"), JSONValue((long long)rosterVersion)},
                       {QStringLiteral("roster"), QStringLiteral("enc1.x")}};
        const E2ESync::SiteAnswer answer =
            TestLoop::wait(desk.site(QStringLiteral("devices/e2e/keys"), QStringLiteral("POST"), body), 15000);
        try {
            E2ESync::checkStatus(answer);
        } catch (const E2ESync::Failure& failure) {
            return std::optional<E2ESync::Failure>(failure);
        }
        return std::optional<E2ESync::Failure>();
    };
    EXPECT_EQ(postKeys(1, 3)->reason, QStringLiteral("epoch_changed"));
    EXPECT_EQ(postKeys(2, 2), E2ESync::Failure(QStringLiteral("The roster changed."), std::nullopt));
}

TEST_F(RelayFakeE2E, WeTurnEncryptionOnAndASimulatedDeviceJoinsUs)
{
    Device desk = ours(QStringLiteral("Desk"));
    const QString tablet = simulated(QStringLiteral("Tablet"));
    // The keyring refuses the first save: turning on keeps the keys all the same.
    refuseSaves = 1;
    desk.keys = TestLoop::wait(E2ESync::turnOn(desk.site, me(desk), desk.keys, now, saver()), 15000);
    EXPECT_EQ(saved, QList<Keys>{desk.keys});
    const E2ESync::Me turnedOn = me(desk);
    EXPECT_TRUE(turnedOn.on);
    EXPECT_TRUE(turnedOn.paired);
    EXPECT_EQ(turnedOn.epoch, 1);

    const E2ESync::Showing showing = TestLoop::wait(E2ESync::show(desk.site, desk.keys), 15000);
    ASSERT_EQ(sim(QStringLiteral("join"), tablet, {{QStringLiteral("code"), showing.code()}})["ok"].boolValue(), true);
    // Two reads of the exchange fail on the way; the wait rides them out.
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/e2e/pairings/*"),
                JSONObject{{QStringLiteral("status"), 503}}, 2);
    const E2ESync::PairRequest request =
        TestLoop::wait(E2ESync::awaitRequest(desk.site, showing, wait(), clock()), 30000);
    EXPECT_EQ(request.publicID, tablet);
    EXPECT_EQ(request.name, QStringLiteral("Tablet"));
    // Another device's roster write crosses ours once: fetched again and written over it.
    relay->fail(QStringLiteral("PUT"), QStringLiteral("devices/e2e/roster"),
                JSONObject{{QStringLiteral("status"), 409}, {QStringLiteral("json"), JSONValue(JSONObject())}});
    relay->clearLog();
    TestLoop::wait(E2ESync::answer(desk.site, showing, request, turnedOn, desk.keys, now), 15000);
    int puts = 0;
    for (const JSONValue& logged : relay->log())
        puts += logged["method"].stringValue() == QStringLiteral("PUT");
    EXPECT_EQ(puts, 2);

    ASSERT_TRUE(TestLoop::spinUntil([&] { return held(tablet)["paired"].boolValue() == true; }, 30000))
        << held(tablet).encoded().toStdString();
    const JSONValue tabletHolds = held(tablet);
    EXPECT_EQ(E2E::Keyring::fromJSON(tabletHolds["keyring"].stringValue()->toUtf8()), desk.keys.keyring);
    // The tablet opens the roster we wrote: us first, then it, added by us.
    const JSONValue roster = tabletHolds["roster"];
    EXPECT_EQ(roster["version"].intValue(), 2);
    const JSONArray* devices = roster["devices"].arrayValue();
    ASSERT_TRUE(devices && devices->size() == 2) << roster.encoded().toStdString();
    EXPECT_EQ((*devices)[0]["public_id"].stringValue(), desk.publicID);
    EXPECT_EQ((*devices)[1]["public_id"].stringValue(), tablet);
    EXPECT_EQ((*devices)[1]["added_by"].stringValue(), desk.publicID);

    // The site saw the pair id and sealed boxes: never the code, its secret, the pairing key or
    // an epoch key.
    const QStringList secrets{showing.code(),
                              QString(showing.code()).remove(u'-'),
                              E2E::b64(showing.secret.bytes()),
                              E2E::b64(showing.pairKey().bytes()),
                              desk.keys.keyring.epochs[0].key,
                              desk.keys.deviceKey};
    for (const JSONValue& logged : relay->log()) {
        const QString body = logged["body"].stringValue().value_or(QString());
        for (const QString& secret : secrets)
            EXPECT_FALSE(body.contains(secret)) << logged["path"].stringValue()->toStdString();
    }
}

TEST_F(RelayFakeE2E, AWrongOrSpentCodeShowsWhatWentWrong)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    sim(QStringLiteral("turn-on"), tablet);
    Device desk = ours(QStringLiteral("Desk"));
    const E2ESync::Me deskMe = me(desk);
    const auto joinWith = [&](const QString& code) {
        return failureOf(E2ESync::join(desk.site, deskMe, desk.keys, code, wait(), now, saver(), clock()));
    };

    EXPECT_EQ(joinWith(QStringLiteral("abcd-efgh-jkmn"))->message,
              QStringLiteral("That isn't a pairing code: it's 8 groups of 4 letters and digits"));
    // A well-formed code nobody showed.
    EXPECT_EQ(joinWith(E2E::code(E2E::newPairingSecret().bytes()))->message,
              QStringLiteral("That code has expired or isn't from one of your devices. Make a new one and try again."));

    // A code another device has already used: the site's own sentence.
    const QString phone = simulated(QStringLiteral("Phone"));
    const QString used = sim(QStringLiteral("show"), tablet)["code"].stringValue().value_or(QString());
    sim(QStringLiteral("join"), phone, {{QStringLiteral("code"), used}});
    EXPECT_EQ(joinWith(used),
              E2ESync::Failure(QStringLiteral("Another device already asked to pair with this code."), std::nullopt));

    // A reply changed on the way.
    const QString tampered =
        sim(QStringLiteral("show"), tablet, {{QStringLiteral("tamper"), true}})["code"].stringValue().value_or(
            QString());
    EXPECT_EQ(joinWith(tampered)->message, QStringLiteral("The answer couldn't be opened with this code (was it "
                                                          "changed on the way?). Pair again with a new code."));

    // A code shown, then gone before it was typed.
    const QString expired = sim(QStringLiteral("show"), tablet)["code"].stringValue().value_or(QString());
    relay->control("POST", QStringLiteral("e2e/expire"), JSONValue(JSONObject()));
    EXPECT_EQ(joinWith(expired)->message,
              QStringLiteral("That code has expired or isn't from one of your devices. Make a new one and try again."));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_FALSE(me(desk).paired);
}

TEST_F(RelayFakeE2E, TheSitesRefusalsReachTheUserAsSentences)
{
    const QString tablet = simulated(QStringLiteral("Tablet"));
    Device desk = ours(QStringLiteral("Desk"));
    const E2ESync::Me before = me(desk);
    sim(QStringLiteral("turn-on"), tablet);

    // Turned on from a profile read before another device did it: the site refuses.
    EXPECT_EQ(
        failureOf(E2ESync::turnOn(desk.site, before, desk.keys, now, saver())),
        E2ESync::Failure(QStringLiteral("Encryption is already on for this account."), QStringLiteral("already_on")));
    EXPECT_TRUE(saved.isEmpty());
    // An unpaired device reads the roster: not paired.
    EXPECT_EQ(failureOf(E2ESync::roster(desk.site, desk.keys)), E2ESync::Failure::notPaired());
    // A device the site forgot: the fixed sentence, whatever the site says.
    relay->revoke(desk.publicID);
    const std::optional<E2ESync::Failure> forgotten = failureOf(E2ESync::roster(desk.site, desk.keys));
    ASSERT_TRUE(forgotten);
    EXPECT_EQ(forgotten->reason, QStringLiteral("unauthorized"));
}

} // namespace
} // namespace merrowby
