/*
 * Checks, against an in-memory site, when a device has key upkeep to do and what a round of it
 * returns. needsMaintaining decides from a profile and the held keys alone; maintain then talks to
 * the site and hands back keys, profile, the epoch gained and a left-out flag. The fixture puts
 * device and site both at epoch 4, and the tests move one of them: the profile asks for a rotation
 * or names a later epoch, or the site already holds a newer wrap. Returned profiles are fed back
 * into needsMaintaining to show the same work doesn't come up again.
 */
#include "core/messaging/E2EMaintenance.h"
#include "core/messaging/E2ERotation.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/messaging/KeySite.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using KeyTest::Device;
using KeyTest::epoch;
using KeyTest::noon;
using KeyTest::Site;

E2ESync::Me profileOf(const QString& publicID, bool paired, std::optional<std::int64_t> epoch, bool rotate,
                      bool on = true)
{
    E2ESync::Me me;
    me.publicID = publicID;
    me.name = QStringLiteral("Desk");
    me.on = on;
    me.paired = paired;
    me.epoch = epoch;
    me.rotate = rotate;
    return me;
}

TEST(KeyMaintenance, WhetherThereIsWork)
{
    const QString id = QStringLiteral("dev_aaaaaa");
    const E2ESync::Keys atFour = E2ESync::Keys::make(id, std::nullopt, E2E::Keyring({epoch(4, '\x04', noon)}));
    const E2ESync::Keys empty = E2ESync::Keys::make(id, std::nullopt, {});
    // The rows for missing keys, an unpaired profile, an empty keyring and another id all carry
    // rotate and epoch 5, so their false can only come from the obstacle they name. After them the
    // held epoch 4 is the yardstick: 5 is due, while 4, 3 and no epoch are not. The last row shows
    // that `on` being false doesn't stop the work.
    struct Case {
        const char* what;
        std::optional<E2ESync::Me> me;
        std::optional<E2ESync::Keys> keys;
        bool due;
    } cases[] = {
        {"no profile", std::nullopt, atFour, false},
        {"no keys", profileOf(id, true, 5, true), std::nullopt, false},
        {"profile not paired", profileOf(id, false, 5, true), atFour, false},
        {"empty keyring", profileOf(id, true, 5, true), empty, false},
        {"another id", profileOf(QStringLiteral("dev_bbbbbb"), true, 5, true), atFour, false},
        {"rotation asked", profileOf(id, true, 2, true), atFour, true},
        {"newer epoch", profileOf(id, true, 5, false), atFour, true},
        {"same epoch", profileOf(id, true, 4, false), atFour, false},
        {"older epoch", profileOf(id, true, 3, false), atFour, false},
        {"no epoch", profileOf(id, true, std::nullopt, false), atFour, false},
        {"account off, device paired", profileOf(id, true, 6, false, false), atFour, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E2ESync::needsMaintaining(c.me, c.keys), c.due) << c.what;
}

struct Maintenance : ::testing::Test {
    Device me{QStringLiteral("dev_aaaaaa")};
    Device phone{QStringLiteral("dev_bbbbbb")};
    Site site;
    // Must stay declared below me, since members are initialised in declaration order and this one
    // is built from me.
    E2ESync::Keys keys = me.keys(E2E::Keyring({epoch(4, '\x04', noon.addDays(-3))}));

    void SetUp() override
    {
        site.memory->epoch = 4;
        site.storeRoster({2, {me.entry("Desk"), phone.entry("Phone")}}, keys.keyring);
    }

    // Being const it can't replace keys, so each call starts from epoch 4 again whatever an
    // earlier call returned.
    E2ESync::Maintained maintain(const E2ESync::Me& profile) const
    {
        return TestLoop::run([&] { return E2ESync::maintain(site.caller(), profile, keys, noon); });
    }
};

TEST_F(Maintenance, NothingToDoCallsNothing)
{
    for (const E2ESync::Me& profile :
         {profileOf(me.publicID, true, 4, false), profileOf(me.publicID, false, 9, true),
          profileOf(phone.publicID, true, 9, true), profileOf(me.publicID, true, std::nullopt, false)}) {
        // With nothing due the keys and profile come back as they went in, even a profile whose
        // rotate flag is still set.
        EXPECT_EQ(maintain(profile), (E2ESync::Maintained{keys, profile, std::nullopt, false}));
    }
    EXPECT_TRUE(site.calls().empty());
}

TEST_F(Maintenance, ARotationWrapsTheNewKeyForThePairedDevicesAndStoresNothing)
{
    E2ESync::Me profile = profileOf(me.publicID, true, 4, true);
    profile.others = {{phone.publicID, "Phone"}};
    profile.pairedOthers = {phone.publicID};
    const E2ESync::Maintained done = maintain(profile);
    EXPECT_EQ(done.keys.keyring.current()->epoch, 5);
    EXPECT_EQ(done.newEpoch, 5);
    EXPECT_FALSE(done.leftOut);
    EXPECT_EQ(done.me.epoch, 5);
    EXPECT_FALSE(done.me.rotate);
    // Rotating sets the profile's epoch to 5 and clears rotate; if either were left as it was, the
    // next round could start over.
    EXPECT_FALSE(E2ESync::needsMaintaining(done.me, done.keys));

    // The phone picks the new key up from what was posted.
    const std::vector<MemorySite::Call> posts = site.callsTo("POST", "devices/e2e/keys");
    ASSERT_EQ(posts.size(), 1u);
    const JSONArray* wraps = (*posts[0].body)["keys"].arrayValue();
    ASSERT_EQ(wraps->size(), 2u);
    EXPECT_EQ((*wraps)[0]["public_id"].stringValue(), phone.publicID);
    // Unwrapping with the phone's private key, for its id and epoch 5, must give the very key the
    // rotating device now holds.
    EXPECT_EQ(E2E::unwrap(*(*wraps)[0]["wrapped"].stringValue(), phone.pair.privateKey, phone.publicID, 5),
              *done.keys.keyring.key(5));
}

TEST_F(Maintenance, ALostRaceIsANewEpochAllTheSame)
{
    const E2E::Epoch winner = epoch(5, '\x55', noon);
    // The site has moved to 5 while the profile below still says 4 and asks for a rotation.
    site.memory->epoch = 5;
    site.leaveWrap(winner, me);
    const E2ESync::Maintained done = maintain(profileOf(me.publicID, true, 4, true));
    // The key must be the winner's, not one this device made for its own attempt at epoch 5.
    EXPECT_EQ(done.keys.keyring.key(5), E2E::Keyring({winner}).key(5));
    EXPECT_EQ(done.newEpoch, 5);
    EXPECT_FALSE(done.leftOut);
    EXPECT_EQ(done.me.epoch, 5);
}

TEST_F(Maintenance, APickUpThatFallsShortReportsTheDeviceLeftOut)
{
    struct Case {
        const char* what;
        bool wrapOfFive;
        std::optional<std::int64_t> newEpoch;
        std::int64_t epochAfter;
    } cases[] = {
        {"only epoch 5 of 6", true, 5, 5},
        {"nothing", false, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        // The rows share one site, so without this the second row would still find the first row's
        // wrap.
        site.wraps().clear();
        if (c.wrapOfFive)
            site.leaveWrap(epoch(5, '\x05', noon), me);
        const E2ESync::Maintained done = maintain(profileOf(me.publicID, true, 6, false));
        EXPECT_EQ(done.newEpoch, c.newEpoch) << c.what;
        EXPECT_TRUE(done.leftOut) << c.what;
        // The profile came in naming 6 and leaves naming what the device holds, 5 or 4. Left at 6
        // it would count as newer than the keyring and ask for the same pick-up again.
        EXPECT_EQ(done.me.epoch, c.epochAfter) << c.what;
        EXPECT_FALSE(E2ESync::needsMaintaining(done.me, done.keys)) << c.what;
    }
    EXPECT_TRUE(site.callsTo("POST", "devices/e2e/keys").empty());
}

TEST_F(Maintenance, FailuresAreThrownAsTheFlowsThrowThem)
{
    site.answerNext("GET devices/e2e/keys", 401, JSONValue());
    EXPECT_THROW(maintain(profileOf(me.publicID, true, 6, false)), E2ESync::Failure);
    // Both refusals meet one maintain call, and the failure expected is the one for a roster that
    // kept changing.
    site.answerNext("POST devices/e2e/keys", 409, JSONValue());
    site.answerNext("POST devices/e2e/keys", 409, JSONValue());
    try {
        maintain(profileOf(me.publicID, true, 4, true));
        ADD_FAILURE() << "no failure";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure, E2ESync::rosterKeptChanging());
    }
}

} // namespace

} // namespace merrowby
