/*
 * Seals device rosters, serves them through a fake site and checks what comes back when they are
 * fetched and opened. The version takes part twice, in the associated data of the seal and in the
 * list inside, and both have to agree with the version the site names. Tests swap the site's
 * handler to set the answer to the next fetches, and the fixture's keyring holds epochs 1 and 2,
 * of which 2 is current. The remaining tests cover the version limit and the entry a device writes
 * for itself.
 */
#include "core/messaging/E2ERoster.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/messaging/FailureText.h"
#include "tests/core/messaging/FakeSite.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace merrowby {
namespace {

using E2ESync::Roster;
using E2ESync::RosterDevice;

// The 900 ms are there to tell cutting off from rounding where a date is written in whole seconds.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.900Z"), Qt::ISODateWithMs);

// Keys are drawn anew on each call, so two keyrings with the same numbers can't open each other's
// blobs. A test has to seal and open with the same one.
E2E::Keyring keyringOf(std::initializer_list<qint64> numbers)
{
    E2E::Keyring keyring;
    for (const qint64 number : numbers)
        keyring = keyring.adding(E2E::Epoch{number, E2E::b64(E2E::newKey().bytes()), now.addDays(-1)});
    return keyring;
}

// The second device is a copy with another ID and name, so it keeps the first one's ID as the
// device that added it.
Roster rosterOf(std::int64_t version)
{
    const RosterDevice first{QStringLiteral("dev_a2b3c4"), QStringLiteral("Desk"), E2E::b64(QByteArray(32, 'x')),
                             QStringLiteral("2026-02-01T08:00:00Z"), QStringLiteral("dev_a2b3c4")};
    RosterDevice second = first;
    second.publicID = QStringLiteral("dev_d5e6f7");
    second.name = QStringLiteral("Phone");
    return Roster{version, {first, second}};
}

class E2ERoster : public ::testing::Test {
protected:
    Roster fetch(const E2E::Keyring& keyring)
    {
        E2ESync::Keys keys = E2ESync::Keys::make(QStringLiteral("dev_a2b3c4"), std::nullopt, keyring);
        return TestLoop::run([&] { return E2ESync::roster(site.caller(), keys); });
    }
    std::optional<QString> fetchFailure(const E2E::Keyring& keyring)
    {
        return failureText([&] { fetch(keyring); });
    }
    // Both values are pasted into the JSON unescaped: the version becomes a number, and the blob
    // must contain no quotes or backslashes. The answer stays in force until the handler is
    // replaced.
    void serve(const QString& version, const QString& blob)
    {
        const QByteArray json = "{\"version\":" + version.toUtf8() + ",\"blob\":\"" + blob.toUtf8() + "\"}";
        *site.handler = [json](const FakeSite::Call&) { return answer(200, json.constData()); };
    }

    FakeSite site;
    E2E::Keyring keyring = keyringOf({1, 2});
};

TEST_F(E2ERoster, ASealedRosterOpensUnderItsVersionWithTheCurrentEpoch)
{
    const Roster roster = rosterOf(3);
    const QString sealed = E2ESync::sealRoster(roster, keyring);
    // Of the held epochs 1 and 2 the newer one seals, and its number can be read from the blob
    // without opening it.
    EXPECT_EQ(E2E::epoch(sealed), 2);
    EXPECT_EQ(E2ESync::openRoster(sealed, 3, keyring), roster);

    serve(QStringLiteral("3"), sealed);
    EXPECT_EQ(fetch(keyring), roster);
    ASSERT_EQ(site.trace(), QStringList{QStringLiteral("GET devices/e2e/roster")});
    EXPECT_FALSE(site.calls->first().body);
}

TEST_F(E2ERoster, NoBlobIsAnEmptyRosterUnderTheSitesVersion)
{
    // A blob that is missing, empty or not text means no devices, while a whole version number is
    // still kept. Text such as "4" or a fraction such as 4.5 isn't converted but counts as 0.
    const struct {
        const char* json;
        std::int64_t version;
    } cases[] = {
        {R"({"version":4})", 4},
        {R"({"version":4,"blob":""})", 4},
        {R"({"version":4,"blob":7})", 4},
        {R"({"version":4,"blob":null})", 4},
        {R"({"blob":""})", 0},
        {R"({"version":"4"})", 0},
        {R"({"version":4.5})", 0},
        {R"({})", 0},
    };
    for (const auto& each : cases) {
        *site.handler = [&](const FakeSite::Call&) { return answer(200, each.json); };
        EXPECT_EQ(fetch(keyring), (Roster{each.version, {}})) << each.json;
    }
}

TEST_F(E2ERoster, ABlobThatDoesntOpenNamesWhy)
{
    const auto sentence = [](const char* reason) {
        return QStringLiteral("Couldn't open your devices' keys (%1)").arg(QLatin1String(reason));
    };
    // Served under another version than it was sealed for: the associated data differs.
    serve(QStringLiteral("4"), E2ESync::sealRoster(rosterOf(3), keyring));
    // The key is right and the blob intact; the 4 in the associated data where 3 was sealed is
    // enough to break the tag.
    EXPECT_EQ(fetchFailure(keyring), sentence("bad_tag"));

    // Sealed and served as 4, but the list inside says 3.
    {
        const E2E::Key key = *keyring.key(2);
        const QByteArray plaintext = rosterOf(3).value().encoded();
        // Sealed by hand because sealRoster takes the version from the roster and couldn't produce
        // this mismatch. The associated data says 4 as served, so the tag fits and the comparison
        // with the 3 inside has to catch it.
        serve(QStringLiteral("4"), E2E::seal(plaintext, E2E::subkey(key, E2E::Purpose::Roster), 2,
                                             E2E::aad(QStringLiteral("roster"), {QStringLiteral("4")})));
        EXPECT_EQ(fetchFailure(keyring), sentence("malformed"));
    }

    // An entry without "added_by" makes the whole list unreadable.
    {
        const E2E::Key key = *keyring.key(2);
        JSONObject entry = *rosterOf(1).devices[0].value().objectValue();
        entry.remove(QStringLiteral("added_by"));
        // Version 1 is used inside, in the associated data and in the answer, which leaves the
        // missing member as the reason for the failure.
        const JSONValue list{{QStringLiteral("version"), 1}, {QStringLiteral("devices"), JSONValue::array({entry})}};
        serve(QStringLiteral("1"), E2E::seal(list.encoded(), E2E::subkey(key, E2E::Purpose::Roster), 2,
                                             E2E::aad(QStringLiteral("roster"), {QStringLiteral("1")})));
        EXPECT_EQ(fetchFailure(keyring), sentence("malformed"));
    }

    // Sealed under an epoch this device doesn't hold.
    serve(QStringLiteral("2"), E2ESync::sealRoster(rosterOf(2), keyringOf({5})));
    // The blob names epoch 5 and the keyring has 1 and 2, so the reason is the missing key and not
    // a bad tag.
    EXPECT_EQ(fetchFailure(keyring), sentence("unknown_epoch"));

    // Epoch 2 is held, so the complaint is about the rest of the text, which is no sealed content.
    serve(QStringLiteral("2"), QStringLiteral("enc1.2.bad"));
    EXPECT_EQ(fetchFailure(keyring), sentence("malformed"));
}

TEST_F(E2ERoster, TheSitesRefusalsPassThroughTheStatusCheck)
{
    *site.handler = [](const FakeSite::Call&) { return answer(403, R"({"code":"not_paired"})"); };
    EXPECT_EQ(fetchFailure(keyring), E2ESync::Failure::notPaired().message);
    *site.handler = [](const FakeSite::Call&) { return answer(502); };
    EXPECT_EQ(fetchFailure(keyring), QStringLiteral("The site said HTTP 502"));
    *site.handler = [](const FakeSite::Call&) -> E2ESync::SiteAnswer { throw Error(QStringLiteral("offline")); };
    // An exception from the request itself keeps its own text and isn't wrapped in a sentence
    // about keys or status.
    EXPECT_EQ(fetchFailure(keyring), QStringLiteral("offline"));
}

TEST_F(E2ERoster, SealingWantsACurrentEpochAndTheVersionStopsAtItsLimit)
{
    try {
        // An empty keyring has no current epoch to seal under, and this is reported as the same
        // failure the site's not_paired answer leads to.
        E2ESync::sealRoster(rosterOf(1), E2E::Keyring());
        FAIL() << "sealed without keys";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure, E2ESync::Failure::notPaired());
        EXPECT_EQ(failure.reason, QStringLiteral("not_paired"));
    }
    EXPECT_EQ(E2ESync::nextRosterVersion(0), 1);
    EXPECT_EQ(E2ESync::nextRosterVersion(41), 42);
    // Every version up to the limit reads back from the site as it was written, so the last one
    // that may be written can still be opened.
    const Roster last = rosterOf(E2ESync::maxRosterVersion);
    serve(QString::number(last.version), E2ESync::sealRoster(last, keyring));
    EXPECT_EQ(fetch(keyring), last);
    try {
        // One more than the limit is refused with a reason of its own, instead of handing out a
        // version that the round trip above doesn't vouch for.
        E2ESync::nextRosterVersion(E2ESync::maxRosterVersion);
        FAIL() << "a version past the limit";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.reason, QStringLiteral("version_limit"));
        EXPECT_FALSE(failure.message.isEmpty());
    }
}

TEST_F(E2ERoster, TheOwnEntryIsAddedByItselfToTheWholeSecond)
{
    const E2ESync::Keys keys = E2ESync::Keys::make(QStringLiteral("dev_a2b3c4"), std::nullopt, keyring);
    E2ESync::Me me;
    me.publicID = QStringLiteral("dev_a2b3c4");
    me.name = QStringLiteral("Desk");
    const RosterDevice own = E2ESync::ownRosterDevice(me, keys.deviceKey, now);
    // The date is cut from 12:00:00.900 to 12:00:00; rounding would give 12:00:01. The entry holds
    // the X25519 value derived from the device key, not the device key itself, and names its own
    // ID as the one that added it.
    EXPECT_EQ(
        own, (RosterDevice{me.publicID, me.name, *keys.x25519(), QStringLiteral("2026-03-01T12:00:00Z"), me.publicID}));
    // A device key that can't be read leads to a failure rather than an entry without a usable
    // key.
    EXPECT_TRUE(failureText([&] { E2ESync::ownRosterDevice(me, QStringLiteral("short"), now); }));
}

} // namespace
} // namespace merrowby
