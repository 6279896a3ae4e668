/*
 * Runs E2ESync::rotate against an in-memory site and checks what it sends, returns and saves. The
 * fixture gives the profile, the keyring and the site the same epoch, 4, and stores a roster at
 * version 7; a test then moves one of these out of step or queues a refusal. A rotation that goes
 * through reads the roster, posts the next epoch's wraps with a resealed roster, and hands the new
 * keys to the save callback. The tests read the site's list of calls and the saved keys
 * afterwards, so both the order and the number of requests count.
 */
#include "core/async/Cancellation.h"
#include "core/messaging/E2ERoster.h"
#include "core/messaging/E2ERotation.h"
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

// The user's devices: this one, a paired one, a signed-in one not yet paired, one that left
// the signed-in devices but is still on the roster, and one whose roster key is damaged.
struct Rotation : ::testing::Test {
    Device me{QStringLiteral("dev_aaaaaa")};
    Device paired{QStringLiteral("dev_bbbbbb")};
    Device unpaired{QStringLiteral("dev_cccccc")};
    Device gone{QStringLiteral("dev_dddddd")};
    Device damaged{QStringLiteral("dev_eeeeee")};
    Site site;
    Saves saves;
    // The ages matter to the clean-up of old epochs. Epoch 3 was replaced 40 days before noon,
    // when epoch 4 was made, while epoch 4 is replaced only by the rotation itself.
    E2E::Epoch old = epoch(3, '\x03', noon.addDays(-90));
    E2E::Epoch four = epoch(4, '\x04', noon.addDays(-40));
    E2E::Keyring keyring{{old, four}};

    E2ESync::Me profile() const
    {
        E2ESync::Me profile;
        profile.publicID = me.publicID;
        profile.name = QStringLiteral("Desk");
        profile.on = true;
        profile.paired = true;
        profile.epoch = 4;
        // The device that left is missing here, which is the one thing that takes its healthy
        // roster entry off the new roster.
        profile.others = {{paired.publicID, "Phone"}, {unpaired.publicID, "Tablet"}, {damaged.publicID, "Laptop"}};
        // The damaged device counts as paired, so its unusable roster key is the one reason it
        // gets no wrap.
        profile.pairedOthers = {paired.publicID, damaged.publicID};
        return profile;
    }

    void SetUp() override
    {
        // Must equal the profile's epoch for a plain rotation to go through: the site then takes 5
        // as the next number. Tests of a device that is behind, or that loses a race, raise it.
        site.memory->epoch = 4;
        E2ESync::RosterDevice bad = damaged.entry("Laptop");
        // A 32-byte key takes 43 base64url characters. Keeping 42 and ending in '=' leaves the
        // length as it was, but the text no longer reads as a key.
        bad.x25519 = bad.x25519.left(42) + u'=';
        // This device comes first on the site's roster, added by the phone long ago.
        E2ESync::RosterDevice own = me.entry("Old name", paired.publicID);
        // The old name, this time and the adding device are all set apart from what a fresh entry
        // would hold, so the first test can tell which fields are renewed and which carry over.
        own.addedAt = QStringLiteral("2025-06-01T08:00:00Z");
        site.storeRoster({7, {own, unpaired.entry("Tablet"), gone.entry("Old phone"), bad, paired.entry("Phone")}},
                         keyring);
    }

    E2ESync::Keys rotate(const E2ESync::Me& me_, const E2ESync::Keys& keys) const
    {
        // Noon is passed as the current time, so epoch ages and creation times come out exact. The
        // run returns the finished keys or lets the rotation's exception through.
        return TestLoop::run([&] { return E2ESync::rotate(site.caller(), me_, keys, noon, saves.save()); });
    }

    template <typename Failure>
    Failure rotateFailing(const E2ESync::Me& me_, const E2ESync::Keys& keys) const
    {
        // Only the named failure type is caught. An exception of another type leaves the helper
        // and fails the test, so the template argument is itself part of the check.
        try {
            rotate(me_, keys);
        } catch (const Failure& failure) {
            return failure;
        }
        // Reached when the rotation went through. Marking the failure doesn't leave the function,
        // and there is no failure to return, so the throw ends the test.
        ADD_FAILURE() << "the rotation didn't fail as expected";
        throw std::logic_error("no failure");
    }
};

TEST_F(Rotation, TheNewEpochIsWrappedForEveryPairedDeviceAndTheRosterKeepsTheSignedInOnes)
{
    const E2ESync::Keys rotated = rotate(profile(), me.keys(keyring));

    const std::vector<MemorySite::Call> posts = site.callsTo("POST", "devices/e2e/keys");
    ASSERT_EQ(posts.size(), 1u);
    const JSONValue& body = *posts[0].body;
    // The new epoch is 4 + 1 and the new roster version 7 + 1; the two numbers count separately.
    EXPECT_EQ(body["epoch"].intValue(), 5);
    EXPECT_EQ(body["roster_version"].intValue(), 8);
    const JSONArray* wraps = body["keys"].arrayValue();
    ASSERT_TRUE(wraps);
    // Of the five devices two get a wrap: the unpaired one isn't among the paired, the one that
    // left isn't signed in, and the damaged one has no usable key. This device's own wrap comes
    // last, which a later test relies on.
    ASSERT_EQ(wraps->size(), 2u);
    EXPECT_EQ((*wraps)[0]["public_id"].stringValue(), paired.publicID);
    EXPECT_EQ((*wraps)[1]["public_id"].stringValue(), me.publicID);

    // What the paired device unwraps is the key this device now seals with.
    const std::optional<E2E::Key> newKey = rotated.keyring.key(5);
    ASSERT_TRUE(newKey);
    EXPECT_EQ(E2E::unwrap(*(*wraps)[0]["wrapped"].stringValue(), paired.pair.privateKey, paired.publicID, 5), *newKey);
    // The same wrap with the same private key fails for epoch 4, so a wrap can't be passed off as
    // the key of another epoch.
    EXPECT_THROW(E2E::unwrap(*(*wraps)[0]["wrapped"].stringValue(), paired.pair.privateKey, paired.publicID, 4),
                 E2E::Failure);

    // Opening with the returned keyring and version 8 shows that the posted roster fits the posted
    // epoch and version.
    const E2ESync::Roster roster = E2ESync::openRoster(*body["roster"].stringValue(), 8, rotated.keyring);
    QStringList ids;
    for (const E2ESync::RosterDevice& device : roster.devices)
        ids.append(device.publicID);
    // The stored order was this device, unpaired, gone, damaged, paired. The gone and damaged
    // entries fall out, the others keep their order, and this device's renewed entry moves to the
    // end. The unpaired device stays listed although it got no wrap.
    EXPECT_EQ(ids, QStringList({unpaired.publicID, paired.publicID, me.publicID}));
    const E2ESync::RosterDevice& own = roster.devices.back();
    // The name follows the profile, while the time and the adding device come from the old entry.
    // Building the entry anew would lose who first added this device.
    EXPECT_EQ(own.name, QStringLiteral("Desk"));
    EXPECT_EQ(own.x25519, me.x25519());
    EXPECT_EQ(own.addedAt, QStringLiteral("2025-06-01T08:00:00Z"));
    EXPECT_EQ(own.addedBy, paired.publicID);

    // Epoch 3's successor is older than 30 days: it goes with the rotation.
    ASSERT_EQ(rotated.keyring.epochs.size(), 2);
    // Epoch 4 is itself 40 days old and still stays, because the age of its successor decides, and
    // that one was made at noon.
    EXPECT_EQ(rotated.keyring.epochs[0], four);
    EXPECT_EQ(rotated.keyring.epochs[1].createdAt, noon);
    ASSERT_EQ(saves.saved->size(), 1u);
    EXPECT_EQ(saves.saved->back(), rotated);
}

TEST_F(Rotation, ADeviceMissingFromTheRosterAddsItselfAndAnEmptyRosterStartsAtOne)
{
    // Version 0 with an empty blob is a site that has no roster yet. There is nothing to open, and
    // the first version written is 0 + 1.
    site.memory->rosterVersion = 0;
    site.memory->rosterBlob.clear();
    E2ESync::Me alone = profile();
    alone.others.clear();
    alone.pairedOthers.clear();
    const E2ESync::Keys rotated = rotate(alone, me.keys(keyring));
    const std::vector<MemorySite::Call> posts = site.callsTo("POST", "devices/e2e/keys");
    ASSERT_EQ(posts.size(), 1u);
    const JSONValue& body = *posts[0].body;
    EXPECT_EQ(body["roster_version"].intValue(), 1);
    // With no other devices the one wrap is for this device itself.
    EXPECT_EQ(body["keys"].arrayValue()->size(), 1u);
    const E2ESync::Roster roster = E2ESync::openRoster(*body["roster"].stringValue(), 1, rotated.keyring);
    ASSERT_EQ(roster.devices.size(), 1);
    // No earlier entry exists to carry over, so the whole entry equals a fresh one stamped with
    // noon.
    EXPECT_EQ(roster.devices[0], E2ESync::ownRosterDevice(alone, me.deviceKey(), noon));
}

TEST_F(Rotation, ADeviceBehindTheSiteCatchesUpFirst)
{
    const E2E::Epoch five = epoch(5, '\x05', noon.addDays(-1));
    // The keyring ends at epoch 4, while the site and the profile are at 5. The waiting wrap is
    // the way for this device to get the key it lacks.
    site.leaveWrap(five, me);
    site.memory->epoch = 5;
    // Sealed under epoch 5 alone, so the roster can't be opened until the wrap has been picked up.
    site.storeRoster({7, {me.entry("Desk"), paired.entry("Phone")}}, E2E::Keyring({five}));
    E2ESync::Me ahead = profile();
    ahead.epoch = 5;

    const E2ESync::Keys rotated = rotate(ahead, me.keys(keyring));
    EXPECT_EQ(rotated.keyring.current()->epoch, 6);
    // The keys are fetched before the roster is read; the other way round the roster wouldn't
    // open.
    EXPECT_EQ(site.callList().first(), QStringLiteral("GET devices/e2e/keys"));
    // Two saves: the picked-up epoch 5 is stored on its own before the new epoch 6 is.
    ASSERT_EQ(saves.saved->size(), 2u);
    EXPECT_EQ(saves.saved->front().keyring.current()->epoch, 5);
}

TEST_F(Rotation, AnUnpairedDeviceSendsNothing)
{
    // These keys hold no epoch, though the profile says the device is paired. The keys decide, and
    // the rotation stops before its first request.
    const E2ESync::Failure failure = rotateFailing<E2ESync::Failure>(profile(), me.keys());
    EXPECT_EQ(failure, E2ESync::Failure::notPaired());
    EXPECT_TRUE(site.calls().empty());
}

TEST_F(Rotation, ARosterThatDoesNotOpenEndsInAPickUpOrItsFailure)
{
    // Sealed under epoch 7, which another device made and wrapped for this one.
    const E2E::Epoch seven = epoch(7, '\x07', noon);
    site.storeRoster({8, {me.entry("Desk")}}, E2E::Keyring({seven}));
    const E2ESync::Keys atSix = me.keys(E2E::Keyring({epoch(6, '\x06', noon.addDays(-1))}));
    // Profile and keyring agree on epoch 6, so no catching up happens at the start. The missing
    // epoch 7 shows only when the roster is opened.
    E2ESync::Me sixth = profile();
    sixth.epoch = 6;

    // No wrap waits yet, so the pick-up finds nothing and the roster's own failure is what the
    // caller sees.
    const E2ESync::Failure failure = rotateFailing<E2ESync::Failure>(sixth, atSix);
    EXPECT_EQ(failure.message, QStringLiteral("Couldn't open your devices' keys (unknown_epoch)"));
    EXPECT_TRUE(saves.saved->empty());

    site.leaveWrap(seven, me);
    // The same call now ends with epoch 7 picked up and returned. No new epoch is made, hence no
    // POST.
    const E2ESync::Keys picked = rotate(sixth, atSix);
    EXPECT_EQ(picked.keyring.current()->epoch, 7);
    EXPECT_TRUE(site.callsTo("POST", "devices/e2e/keys").empty());
    // One save over both runs: the failed one left the stored keys alone.
    ASSERT_EQ(saves.saved->size(), 1u);
    EXPECT_EQ(saves.saved->back(), picked);
}

TEST_F(Rotation, AStoppedRosterReadStopsTheRotation)
{
    // A newer epoch waits for this device, so a pick-up in its place would succeed.
    site.leaveWrap(epoch(5, '\x05', noon), me);
    const E2ESync::SiteCaller inner = site.caller();
    // The capture lives in the function object and not in the coroutine's frame, so the caller
    // must stay alive while a call is suspended. The parameters are taken by value and so are kept
    // in the frame.
    const E2ESync::SiteCaller stopped = [inner](QString path, QString method,
                                                std::optional<JSONValue> body) -> QCoro::Task<E2ESync::SiteAnswer> {
        if (path == QStringLiteral("devices/e2e/roster"))
            throw TaskCancelled();
        co_return co_await inner(std::move(path), std::move(method), std::move(body));
    };
    EXPECT_THROW(
        TestLoop::run([&] { return E2ESync::rotate(stopped, profile(), me.keys(keyring), noon, saves.save()); }),
        TaskCancelled);
    // An unreadable roster leads to a pick-up, but a cancelled read must not: the exception goes
    // straight out, with no request for keys and no save.
    EXPECT_TRUE(site.callsTo("GET", "devices/e2e/keys").empty());
    EXPECT_TRUE(saves.saved->empty());
}

TEST_F(Rotation, LosingTheRaceTakesTheWinnersEpoch)
{
    // The key bytes are the winner's own, so the test can tell its epoch 5 from the epoch 5 this
    // device makes for its lost attempt.
    const E2E::Epoch winner = epoch(5, '\x55', noon);
    site.memory->epoch = 5; // the other device's rotation landed after this one read the profile
    site.leaveWrap(winner, me);
    const E2ESync::Keys picked = rotate(profile(), me.keys(keyring));
    EXPECT_EQ(picked.keyring.key(5), E2E::Keyring({winner}).key(5));
    // One attempt is enough: the site is already at epoch 5 and a wrap is waiting, so the rotation
    // takes that instead of posting again.
    EXPECT_EQ(site.callsTo("POST", "devices/e2e/keys").size(), 1u);
    // The key made for the refused attempt never reaches the store. Saving it would leave this
    // device with an epoch 5 no other device has.
    ASSERT_EQ(saves.saved->size(), 1u);
    EXPECT_EQ(saves.saved->back(), picked);
}

TEST_F(Rotation, ARosterThatKeepsChangingIsTriedOnceMore)
{
    // The site still stands at epoch 4, so this 409 means a changed roster and not a lost race.
    // The queued answer serves one call, and the second attempt meets the site's normal answer.
    site.answerNext("POST devices/e2e/keys", 409, TestJson::json(R"({"message":"roster moved"})"));
    const E2ESync::Keys rotated = rotate(profile(), me.keys(keyring));
    EXPECT_EQ(rotated.keyring.current()->epoch, 5);
    // The roster is read again for the second attempt, since the first copy may be out of date.
    EXPECT_EQ(site.callsTo("GET", "devices/e2e/roster").size(), 2u);

    // Two refusals use up both attempts, so the rotation gives up.
    site.answerNext("POST devices/e2e/keys", 409, JSONValue());
    site.answerNext("POST devices/e2e/keys", 409, JSONValue());
    // Drops the save of the successful rotation above, so that the last check sees the failing run
    // alone.
    saves.saved->clear();
    const E2ESync::Failure failure = rotateFailing<E2ESync::Failure>(profile(), rotated);
    EXPECT_EQ(failure, E2ESync::rosterKeptChanging());
    EXPECT_EQ(failure.message, QStringLiteral("Your devices' keys changed while making a new one. It will try again."));
    EXPECT_FALSE(failure.reason);
    const std::vector<MemorySite::Call> posts = site.callsTo("POST", "devices/e2e/keys");
    // The site's list covers both rotations: posts 0 and 1 are the refused and the accepted
    // attempt for epoch 5, posts 2 and 3 the two refused ones for epoch 6.
    ASSERT_EQ(posts.size(), 4u);
    // Each attempt made a key of its own for the same number.
    const auto ownWrap = [&](const MemorySite::Call& call) {
        // This device's wrap is the last in the list, and its own private key opens it.
        return E2E::unwrap(*(*call.body)["keys"].arrayValue()->back()["wrapped"].stringValue(), me.pair.privateKey,
                           me.publicID, 6);
    };
    EXPECT_EQ((*posts[2].body)["epoch"].intValue(), 6);
    EXPECT_EQ((*posts[3].body)["epoch"].intValue(), 6);
    EXPECT_NE(ownWrap(posts[2]), ownWrap(posts[3]));
    EXPECT_TRUE(saves.saved->empty());
}

TEST_F(Rotation, RefusalsOfTheSiteReachTheCallerAndNothingIsSaved)
{
    // Each answer is queued just before the run that uses it. A 401 becomes a reason of the
    // client's own, a 403 is told apart by its code, and for a removed device the site's message
    // is passed on.
    site.answerNext("POST devices/e2e/keys", 401, TestJson::json(R"({"message":"who?"})"));
    EXPECT_EQ(rotateFailing<E2ESync::Failure>(profile(), me.keys(keyring)).reason, QStringLiteral("unauthorized"));
    site.answerNext("POST devices/e2e/keys", 403, TestJson::json(R"({"code":"not_paired"})"));
    EXPECT_EQ(rotateFailing<E2ESync::Failure>(profile(), me.keys(keyring)), E2ESync::Failure::notPaired());
    site.answerNext("GET devices/e2e/roster", 403, TestJson::json(R"({"code":"removed","message":"Gone"})"));
    const E2ESync::Failure removed = rotateFailing<E2ESync::Failure>(profile(), me.keys(keyring));
    EXPECT_EQ(removed.message, QStringLiteral("Gone"));
    EXPECT_TRUE(saves.saved->empty());
}

TEST_F(Rotation, AtTheLastEpochOrRosterVersionNothingIsSentAndASentenceSaysWhy)
{
    // The keyring, the profile and the roster's seal all stand at the last epoch, so nothing else
    // stops the rotation before it asks for the next number.
    const E2ESync::Keys last = me.keys(E2E::Keyring({epoch(E2E::maxEpoch, '\x09', noon)}));
    E2ESync::Me atLast = profile();
    atLast.epoch = E2E::maxEpoch;
    site.storeRoster({7, {me.entry("Desk")}}, last.keyring);
    const E2E::Failure failure = rotateFailing<E2E::Failure>(atLast, last);
    EXPECT_EQ(failure.kind, E2E::Failure::Kind::Malformed);
    // The kind is shared with damaged data, so the message has to differ from the general one for
    // the user to learn why.
    EXPECT_NE(failure.message, E2E::Failure::malformed().message);
    EXPECT_TRUE(site.callsTo("POST", "devices/e2e/keys").empty());

    // A roster at the last version has no successor to write.
    site.storeRoster({E2ESync::maxRosterVersion, {me.entry("Desk")}}, keyring);
    // The limit on versions comes up as an E2ESync failure with a reason, unlike the epoch limit
    // above, which is an E2E failure.
    const E2ESync::Failure version = rotateFailing<E2ESync::Failure>(profile(), me.keys(keyring));
    EXPECT_EQ(version.reason, QStringLiteral("version_limit"));
    EXPECT_FALSE(version.message.isEmpty());
    EXPECT_TRUE(site.callsTo("POST", "devices/e2e/keys").empty());
    EXPECT_TRUE(saves.saved->empty());
}

} // namespace

} // namespace merrowby
