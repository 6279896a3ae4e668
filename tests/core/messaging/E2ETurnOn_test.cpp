/*
 * Runs turnOn against an in-memory site and checks the order it keeps: tell the site with a POST,
 * save the new keys on this device, then PUT the sealed roster. The fixture's turnOn() passes a
 * save callback that fails a set number of times and otherwise puts the keys in saved, and
 * refusal() turns a thrown Failure into a value. A test sets me, failSaves or the site's next
 * answer first, then reads the site's calls, saved and saveCalls to see how far the work got
 * before it stopped.
 */
#include "core/messaging/E2ERoster.h"
#include "core/messaging/E2ETurnOn.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/messaging/MemorySite.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {
namespace {

using E2ESync::Keys;
using E2ESync::Me;

// The 750 milliseconds are there to be lost: the epoch's and the roster's times are expected in
// whole seconds.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.750Z"), Qt::ISODateWithMs);
const QString desk = QStringLiteral("dev_desk22");

class E2ETurnOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        me.publicID = desk;
        me.name = QStringLiteral("Desk");
    }

    Keys turnOn()
    {
        return TestLoop::run(E2ESync::turnOn(site.caller(desk), me, keys, now, [this](const Keys& kept) {
            // Counted before the possible throw, so failed attempts are included.
            ++saveCalls;
            // Counts down, so 1 fails the first attempt and lets the second through. It throws a
            // plain Error with a raw platform name, to check that this text doesn't reach the
            // Failure's message.
            if (failSaves > 0) {
                --failSaves;
                throw Error(QStringLiteral("org.freedesktop.Secret.Error.IsLocked"));
            }
            saved = kept;
        }));
    }
    std::optional<E2ESync::Failure> refusal()
    {
        try {
            turnOn();
        } catch (const E2ESync::Failure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    MemorySite site;
    Me me;
    // Keys that held older epochs: turning on starts over with one.
    Keys keys =
        Keys::make(desk, std::nullopt, E2E::Keyring({E2E::Epoch{4, E2E::b64(E2E::newKey().bytes()), now.addDays(-9)}}));
    // Stays empty until a save succeeds, so it shows whether this device holds the new keys.
    std::optional<Keys> saved;
    int failSaves = 0;
    int saveCalls = 0;
};

TEST_F(E2ETurnOn, TheFirstEpochFollowsTheProfilesAndTheRosterHoldsThisDeviceAlone)
{
    // The first epoch is the profile's plus one, and a missing profile epoch counts as 0: none
    // gives 1 and 7 gives 8. The epoch 4 in the fixture's old keys plays no part. The last row is
    // the highest profile epoch that still has a successor.
    const struct {
        std::optional<std::int64_t> profile;
        std::int64_t first;
    } cases[] = {{std::nullopt, 1}, {0, 1}, {7, 8}, {E2E::maxEpoch - 1, E2E::maxEpoch}};
    for (const auto& each : cases) {
        me.epoch = each.profile;
        // A fresh site for each row, so the trace and roster version below count from zero.
        site = MemorySite();
        const Keys turned = turnOn();
        ASSERT_EQ(turned.keyring.epochs.size(), 1);
        const E2E::Epoch epoch = turned.keyring.epochs[0];
        EXPECT_EQ(epoch.epoch, each.first);
        EXPECT_EQ(epoch.createdAt, QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC));
        // The epoch key is new, while the device key checked below is carried over.
        EXPECT_NE(epoch.key, keys.keyring.epochs[0].key);
        EXPECT_EQ(turned.publicID, desk);
        EXPECT_EQ(turned.deviceKey, keys.deviceKey);
        EXPECT_EQ(saved, turned);

        ASSERT_EQ(site.trace(),
                  (QStringList{QStringLiteral("POST devices/e2e/paired"), QStringLiteral("PUT devices/e2e/roster")}));
        EXPECT_EQ(site.calls[0].body, (JSONValue{{QStringLiteral("first"), true},
                                                 {QStringLiteral("epoch"), JSONValue((long long)each.first)}}));
        EXPECT_EQ(site.rosterVersion, 1);
        // Opening the stored roster with the new keyring shows that it was sealed under the epoch
        // just made.
        const E2ESync::Roster roster = E2ESync::openRoster(site.rosterBlob, 1, turned.keyring);
        ASSERT_EQ(roster.devices.size(), 1);
        EXPECT_EQ(roster.devices[0], (E2ESync::RosterDevice{desk, QStringLiteral("Desk"), *keys.x25519(),
                                                            QStringLiteral("2026-03-01T12:00:00Z"), desk}));
    }
}

TEST_F(E2ETurnOn, RefusesBeforeAnyCallWhenOnOrWhenNoEpochCanFollow)
{
    me.on = true;
    EXPECT_EQ(refusal(), E2ESync::Failure(QStringLiteral("Encryption is already on for your account. Pair this "
                                                         "device with a code from one of your paired devices"),
                                          std::nullopt));
    me.on = false;
    // The highest epoch has no successor and a negative one is no valid start; both are refused
    // with the same reason.
    for (const std::int64_t epoch : {std::int64_t(E2E::maxEpoch), std::int64_t(-3)}) {
        me.epoch = epoch;
        const std::optional<E2ESync::Failure> failure = refusal();
        ASSERT_TRUE(failure) << epoch;
        EXPECT_EQ(failure->reason, QStringLiteral("epoch_limit"));
    }
    // Covers the three refusals above together: neither the site nor the key store was touched.
    EXPECT_TRUE(site.calls.isEmpty());
    EXPECT_EQ(saveCalls, 0);
}

TEST_F(E2ETurnOn, AKeySaveThatFailsIsRetriedThenShownAsASentence)
{
    failSaves = 1;
    EXPECT_EQ(turnOn().keyring, saved->keyring);
    EXPECT_EQ(saveCalls, 2);
    EXPECT_EQ(site.rosterVersion, 1);

    // The first half left a roster, saved keys and a count behind, so these are cleared before the
    // second.
    site = MemorySite();
    saved.reset();
    saveCalls = 0;
    // As many failures as there are attempts, so the last one fails too and turnOn has to give up.
    failSaves = E2ESync::turnOnSaveAttempts;
    const std::optional<E2ESync::Failure> failure = refusal();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason, QStringLiteral("keys_not_saved"));
    EXPECT_FALSE(failure->message.contains(u"org.freedesktop"));
    EXPECT_EQ(saveCalls, E2ESync::turnOnSaveAttempts);
    // The site was told first; no roster is written for keys this device doesn't hold.
    EXPECT_EQ(site.trace(), QStringList{QStringLiteral("POST devices/e2e/paired")});
}

TEST_F(E2ETurnOn, TheSitesRefusalsAreShownAndNotRetried)
{
    site.answerNext(QStringLiteral("POST"), QStringLiteral("devices/e2e/paired"), 409,
                    R"({"message":"Encryption is already on","code":"already_on"})");
    EXPECT_EQ(refusal(), E2ESync::Failure(QStringLiteral("Encryption is already on"), QStringLiteral("already_on")));
    // The site refused first, so no new keys were saved over the old ones.
    EXPECT_EQ(saveCalls, 0);

    site = MemorySite();
    site.answerNext(QStringLiteral("PUT"), QStringLiteral("devices/e2e/roster"), 409);
    EXPECT_EQ(refusal(), E2ESync::Failure(QStringLiteral("The site said HTTP 409"), std::nullopt));
    // A single PUT in the trace: a refused roster write isn't tried again, unlike a failed key
    // save.
    EXPECT_EQ(site.trace(),
              (QStringList{QStringLiteral("POST devices/e2e/paired"), QStringLiteral("PUT devices/e2e/roster")}));
    // The keys were kept before the roster write failed.
    EXPECT_TRUE(saved);

    site = MemorySite();
    site.answerNext(QStringLiteral("POST"), QStringLiteral("devices/e2e/paired"), 401);
    EXPECT_EQ(refusal()->reason, QStringLiteral("unauthorized"));
}

} // namespace
} // namespace merrowby
