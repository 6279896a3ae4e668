/*
 * Resets a device's encryption against a fake site and checks the order of requests and saves, and
 * what stays stored when a step fails. The site is asked to forget first, then the keys are saved
 * without epochs, and after that the profile is read and a new first epoch and roster are set up.
 * Each test starts with a profile at epoch 9 and a device holding epochs 2 and 3, so the outcome
 * shows which number was counted on from.
 */
#include "core/messaging/E2EReset.h"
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

struct Reset : ::testing::Test {
    Device me{QStringLiteral("dev_aaaaaa")};
    Site site;
    Saves saves;
    // Keys of a device that fell out of the account's encryption: old epochs no device shares.
    E2ESync::Keys keys = me.keys(E2E::Keyring({epoch(2, '\x02', noon.addDays(-5)), epoch(3, '\x03', noon)}));

    void SetUp() override { site.setProfile(profileAnswer("9")); }

    // The epoch is spliced in without quotes, so it has to be valid JSON by itself, such as 9 for
    // a number.
    static JSONValue profileAnswer(const char* epoch)
    {
        return TestJson::json(QByteArray(R"({"device":{"name":"Desk","public_id":"dev_aaaaaa"},)"
                                         R"("e2e":{"on":true,"paired":false,"epoch":)")
                              + epoch + "}}");
    }

    E2ESync::Keys reset(const E2ESync::Me& stale = {}) const
    {
        return TestLoop::run([&] { return E2ESync::reset(site.caller(), stale, keys, noon, saves.save()); });
    }
};

TEST_F(Reset, TheSiteForgetsTheKeysAndThisDeviceStartsAgainAsTheFirst)
{
    // The profile handed in says the account is on: the fresh one read from the site decides.
    E2ESync::Me stale;
    stale.publicID = me.publicID;
    stale.on = true;
    // Counting on from this would give 41. The expected 10 is the 9 of the fresh profile plus one.
    stale.epoch = 40;
    const E2ESync::Keys fresh = reset(stale);

    EXPECT_EQ(site.callList(), QStringList({"POST devices/e2e/reset", "GET devices/me", "POST devices/e2e/paired",
                                            "PUT devices/e2e/roster"}));
    EXPECT_EQ(site.calls().front().body, JSONValue(JSONObject()));
    EXPECT_EQ(fresh.publicID, keys.publicID);
    EXPECT_EQ(fresh.deviceKey, keys.deviceKey);
    ASSERT_EQ(fresh.keyring.epochs.size(), 1);
    EXPECT_EQ(fresh.keyring.epochs[0].epoch, 10);

    // The first save drops the epochs but keeps the device key; the second holds the new epoch. A
    // stop in between thus leaves a device without old epochs but with the same identity.
    ASSERT_EQ(saves.saved->size(), 2u);
    EXPECT_TRUE(saves.saved->at(0).keyring.epochs.isEmpty());
    EXPECT_EQ(saves.saved->at(0).deviceKey, keys.deviceKey);
    EXPECT_EQ(saves.saved->at(1), fresh);

    // The roster opens as version 1 with the new keyring, so its numbering starts over, and it
    // lists this device alone.
    const E2ESync::Roster roster = E2ESync::openRoster(site.memory->rosterBlob, 1, fresh.keyring);
    ASSERT_EQ(roster.devices.size(), 1);
    EXPECT_EQ(roster.devices[0].publicID, me.publicID);
}

TEST_F(Reset, AFreshProfileWithoutAnEpochStartsAtOne)
{
    site.setProfile(
        TestJson::json(R"({"device":{"name":"Desk","public_id":"dev_aaaaaa"},"e2e":{"on":false,"paired":false}})"));
    // A missing epoch counts as 0, which gives 1. The held epoch 3 plays no part, or this would be
    // 4.
    EXPECT_EQ(reset().keyring.epochs.at(0).epoch, 1);
}

TEST_F(Reset, ARefusedResetLeavesTheStoredKeysAlone)
{
    site.answerNext("POST devices/e2e/reset", 500, JSONValue());
    EXPECT_THROW(reset(), E2ESync::Failure);
    site.answerNext("POST devices/e2e/reset", 401, JSONValue());
    EXPECT_THROW(reset(), E2ESync::Failure);
    site.dropNext(QStringLiteral("POST devices/e2e/reset"));
    EXPECT_THROW(reset(), std::runtime_error);
    EXPECT_TRUE(saves.saved->empty());
    // Three attempts, three requests: each one ended at the refused or dropped reset, before the
    // profile was read.
    EXPECT_EQ(site.callList(), QStringList(3, QStringLiteral("POST devices/e2e/reset")));
}

TEST_F(Reset, FailuresAfterTheSiteTookItLeaveTheKeysEmptiedOrAsTheyWere)
{
    // The profile doesn't read: the keys were already emptied.
    site.setProfile(TestJson::json(R"({"device":{"name":"Desk"}})"));
    try {
        reset();
        ADD_FAILURE() << "no failure";
    } catch (const E2E::Failure& failure) {
        EXPECT_EQ(failure.kind, E2E::Failure::Kind::Malformed);
    }
    ASSERT_EQ(saves.saved->size(), 1u);
    EXPECT_TRUE(saves.saved->front().keyring.epochs.isEmpty());

    // The store refuses the emptied keys: nothing more is asked of the site.
    site.setProfile(profileAnswer("9"));
    saves.saved->clear();
    *saves.failures = 1;
    // Calls from the first attempt are still in the list, so the second is measured by the
    // difference: the reset request and nothing after it.
    const qsizetype before = site.calls().size();
    EXPECT_THROW(reset(), std::runtime_error);
    EXPECT_EQ(site.calls().size(), before + 1);
    EXPECT_TRUE(saves.saved->empty());
}

} // namespace

} // namespace merrowby
