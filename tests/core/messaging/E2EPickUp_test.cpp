/*
 * Runs the key pick-up against a fake site and checks which listed entries end up in a device's
 * keyring, what is saved, and which failures come out. A test leaves wraps or canned answers on
 * the site, runs the pick-up on the test loop at a given time, then compares the returned keys
 * with what the store received. Site and store belong to one test, so wraps left there add up
 * until it ends. The last test needs neither: it checks how a profile decides whether held keys
 * may open what arrives.
 */
#include "core/messaging/E2EPickUp.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/messaging/KeySite.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using KeyTest::Device;
using KeyTest::epoch;
using KeyTest::noon;
using KeyTest::Saves;
using KeyTest::Site;

// Waits on the test loop until the pick-up ends and lets its exception through, so a test can
// catch a failure as if the call were synchronous.
E2ESync::Keys pickUp(const Site& site, const E2ESync::Keys& keys, const QDateTime& now, const Saves& saves)
{
    return TestLoop::run([&] { return E2ESync::pickUpKeys(site.caller(), keys, now, saves.save()); });
}

struct PickUp : ::testing::Test {
    Device me{QStringLiteral("dev_aaaaaa")};
    Device other{QStringLiteral("dev_bbbbbb")};
    Site site;
    Saves saves;
    // With epoch 4 in the starting keyring, a wrap for 5 brings something new and one for 4 does
    // not.
    E2E::Epoch held = epoch(4, '\x04', noon.addDays(-2));
};

TEST_F(PickUp, AnswersWithoutUsableEntriesLeaveTheKeysAndSaveNothing)
{
    const E2ESync::Keys keys = me.keys(E2E::Keyring({held}));
    // An empty list, no list, an object or text in its place and a bare null all count as nothing
    // to pick up, not as failures.
    for (const char* answer : {R"({"keys":[]})", R"({})", R"({"keys":{"epoch":5}})", R"({"keys":"none"})", "null"}) {
        site.answerNext(QStringLiteral("GET devices/e2e/keys"), 200, TestJson::json(answer));
        EXPECT_EQ(pickUp(site, keys, noon, saves), keys) << answer;
    }
    // Checked once after the loop, so a save made for any of the answers would show here.
    EXPECT_TRUE(saves.saved->empty());
}

TEST_F(PickUp, OnlyWholeEpochsWithAWrapThatOpensForThisDeviceAreTaken)
{
    const E2E::Epoch five = epoch(5, '\x05', noon.addDays(-1));
    site.leaveWrap(five, other);                     // made for another device
    // A wrap is tied to the number it was made for. Going by the listing would add a 7 and going
    // by the wrap a 6; the size check below rules out both.
    site.leaveWrap(epoch(6, '\x06', noon), me, 7.0); // made for epoch 6, listed as 7
    // Wraps that would open, listed under numbers that aren't epochs.
    site.leaveWrap(epoch(0, '\x10', noon), me);
    site.leaveWrap(epoch(-1, '\x11', noon), me);
    // Cutting the fraction off would turn 2.5 into a believable epoch 2, so the number has to be
    // refused rather than rounded.
    site.leaveWrap(epoch(3, '\x12', noon), me, 2.5);
    site.leaveWrap(epoch(3, '\x13', noon), me, QStringLiteral("3"));
    // A missing wrap, a wrap that isn't text, and two entries that aren't objects: each is passed
    // over without ending the pick-up.
    for (const char* entry : {R"({"epoch":8})", R"({"epoch":9,"wrapped":42})", R"("wrap1.a.b.c")", "12"})
        site.wraps().push_back(TestJson::json(entry));
    // The one usable entry comes last, after another for epoch 5 that doesn't open. A bad entry
    // must therefore neither stop the search nor use up its number.
    site.leaveWrap(five, me);

    const E2ESync::Keys picked = pickUp(site, me.keys(E2E::Keyring({held})), noon, saves);
    ASSERT_EQ(picked.keyring.epochs.size(), 2);
    EXPECT_EQ(picked.keyring.epochs[1].epoch, 5);
    // Keys are compared by number instead of whole epochs, because the picked epoch carries the
    // date of the pick-up (noon), not the date of the day before that five has.
    EXPECT_EQ(picked.keyring.key(5), E2E::Keyring({five}).key(5));
    ASSERT_EQ(saves.saved->size(), 1u);
    EXPECT_EQ(saves.saved->front(), picked);
}

TEST_F(PickUp, AHeldEpochIsSkippedAndADamagedOneReplaced)
{
    // The number is there but its text yields no key, so epoch 5 counts as not held and the site's
    // wrap may fill it.
    const E2E::Epoch damaged{5, QStringLiteral("not-a-key"), noon.addDays(-1)};
    site.leaveWrap(epoch(4, '\x44', noon), me); // another key for the epoch already held
    site.leaveWrap(epoch(5, '\x05', noon), me);
    const E2ESync::Keys picked = pickUp(site, me.keys(E2E::Keyring({held, damaged})), noon, saves);
    // Still two epochs: the good 5 takes the place of the damaged one instead of standing beside
    // it.
    ASSERT_EQ(picked.keyring.epochs.size(), 2);
    EXPECT_EQ(picked.keyring.epochs[0], held);
    EXPECT_EQ(picked.keyring.key(5), E2E::Keyring({epoch(5, '\x05', noon)}).key(5));
}

TEST_F(PickUp, OfTwoEntriesForOneEpochTheFirstThatOpensIsTaken)
{
    // The first entry is for another device and is passed over, the second opens and settles epoch
    // 5, and the third would open too but must not overwrite it. That leaves the key made from 2.
    site.leaveWrap(epoch(5, '\x01', noon), other);
    site.leaveWrap(epoch(5, '\x02', noon), me);
    site.leaveWrap(epoch(5, '\x03', noon), me);
    const E2ESync::Keys picked = pickUp(site, me.keys(E2E::Keyring({held})), noon, saves);
    EXPECT_EQ(picked.keyring.key(5), E2E::Keyring({epoch(5, '\x02', noon)}).key(5));
}

TEST_F(PickUp, AnEpochIsDatedAtThePickUpToTheSecondAndOldEpochsArePruned)
{
    const E2E::Epoch three = epoch(3, '\x03', noon.addDays(-60));
    const E2E::Epoch four = epoch(4, '\x04', noon.addDays(-31));
    // The ten-day-old date given here doesn't reach the keyring, which records when this device
    // got the key.
    site.leaveWrap(epoch(5, '\x05', noon.addDays(-10)), me);
    // The 900 ms are cut off, so the new epoch is dated exactly noon.
    const QDateTime late = noon.addMSecs(900);
    const E2ESync::Keys picked = pickUp(site, me.keys(E2E::Keyring({three, four})), late, saves);
    ASSERT_EQ(picked.keyring.epochs.size(), 2);
    // The 60-day-old epoch 3 is dropped while the 31-day-old epoch 4 stays, so two remain once 5
    // is added.
    EXPECT_EQ(picked.keyring.epochs[0], four);
    EXPECT_EQ(picked.keyring.epochs[1].epoch, 5);
    EXPECT_EQ(picked.keyring.epochs[1].createdAt, noon);
    EXPECT_EQ(picked.publicID, me.publicID);
    EXPECT_EQ(picked.deviceKey, me.deviceKey());
}

TEST_F(PickUp, ADeviceKeyThatIsNoX25519KeyFailsWhateverTheSiteHolds)
{
    // No wraps are left on the site here, so the failure comes from the device key itself and not
    // from an attempt to open something.
    for (const QString& deviceKey : {QStringLiteral("short"), QStringLiteral("a+b/c="), QString()}) {
        E2ESync::Keys keys = me.keys(E2E::Keyring({held}));
        keys.deviceKey = deviceKey;
        try {
            pickUp(site, keys, noon, saves);
            ADD_FAILURE() << "no failure for " << deviceKey.toStdString();
        } catch (const E2E::Failure& failure) {
            EXPECT_EQ(failure.kind, E2E::Failure::Kind::Malformed);
        }
    }
}

TEST_F(PickUp, TheSiteAndTheStoreFailuresReachTheCallerAndNothingIsSaved)
{
    const E2ESync::Keys keys = me.keys(E2E::Keyring({held}));
    // For 401 and 403 a fixed sentence replaces the site's own text and the code tells the caller
    // which case it is. A 500 without a usable body names the status and carries no code.
    struct Case {
        int status;
        const char* json;
        QString message;
        std::optional<QString> code;
    } cases[] = {
        {401, R"({"message":"nope"})",
         QStringLiteral(
             "The site no longer knows this device (removed on its Devices page?). Connect again in Settings"),
         QStringLiteral("unauthorized")},
        {403, R"({"code":"not_paired","message":"site text"})", E2ESync::Failure::notPaired().message,
         QStringLiteral("not_paired")},
        {500, "null", QStringLiteral("The site said HTTP 500"), std::nullopt},
    };
    for (const Case& c : cases) {
        site.answerNext(QStringLiteral("GET devices/e2e/keys"), c.status, TestJson::json(c.json));
        try {
            pickUp(site, keys, noon, saves);
            ADD_FAILURE() << "no failure for " << c.status;
        } catch (const E2ESync::Failure& failure) {
            EXPECT_EQ(failure.message, c.message);
            EXPECT_EQ(failure.reason, c.code);
        }
    }
    site.dropNext(QStringLiteral("GET devices/e2e/keys"));
    EXPECT_THROW(pickUp(site, keys, noon, saves), std::runtime_error);

    // A wrap that opens is needed to get as far as the store, since a pick-up that finds nothing
    // new doesn't save.
    site.leaveWrap(epoch(5, '\x05', noon), me);
    *saves.failures = 1;
    EXPECT_THROW(pickUp(site, keys, noon, saves), std::runtime_error);
    EXPECT_TRUE(saves.saved->empty());
}

TEST(ReceivingKeys, TheProfileDecidesWhetherTheKeysOpenWhatArrives)
{
    // These keys hold no epochs, so the answers below depend on the profile and not on what the
    // keyring could open.
    const E2ESync::Keys keys = E2ESync::Keys::make(QStringLiteral("dev_aaaaaa"), std::nullopt, {});
    const auto profile = [](const char* id, bool on, bool paired) {
        E2ESync::Me me;
        me.publicID = QString::fromLatin1(id);
        me.on = on;
        me.paired = paired;
        return me;
    };
    // Without a profile the keys are used as they are. With one, the public ID has to match, and
    // an account that is on must also list the device as paired; an account that is off doesn't
    // ask for that.
    struct Case {
        std::optional<E2ESync::Me> me;
        bool opens;
    } cases[] = {
        {std::nullopt, true},
        {profile("dev_aaaaaa", true, true), true},
        {profile("dev_aaaaaa", false, false), true},
        {profile("dev_aaaaaa", true, false), false},
        {profile("dev_bbbbbb", false, true), false},
        {profile("dev_bbbbbb", true, true), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(E2ESync::receivingKeys(c.me, keys).has_value(), c.opens)
            << (c.me ? c.me->publicID.toStdString() + " on " + std::to_string(c.me->on) : "no profile");
    }
    // A profile that would allow opening still gives nothing when there are no keys to hand out.
    EXPECT_FALSE(E2ESync::receivingKeys(profile("dev_aaaaaa", false, false), std::nullopt));
}

} // namespace

} // namespace merrowby
