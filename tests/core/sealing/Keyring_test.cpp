/*
 * Checks the keyring, a list of numbered epochs with a key text and a creation date each, from
 * making the next epoch to pruning, looking up keys and reading JSON. A list may hold a number
 * twice and in any order, and many cases here settle which entry then counts. Key texts are
 * decoded at lookup and not on reading, so an epoch with an unusable key can sit in a keyring.
 * Time is passed in, which lets the tests work from one fixed moment.
 */
#include "core/sealing/Keyring.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using E2E::Epoch;
using E2E::Keyring;

// On a whole second, so that dates rounded down to the second can be compared with it directly.
const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);

QDateTime daysBefore(double days)
{
    return now.addMSecs(qint64(-days * 86400 * 1000));
}

// The default argument is evaluated at each call, so epochs made without a key get different
// random ones and can be told apart even with equal number and date.
Epoch epochOf(qint64 number, const QDateTime& created, const QString& key = E2E::b64(E2E::newKey().bytes()))
{
    return Epoch{number, key, created};
}

// Keeps the stored order and duplicates, so comparing with a list checks the sorting too.
QList<qint64> numbers(const Keyring& keyring)
{
    QList<qint64> out;
    for (const Epoch& each : keyring.epochs)
        out << each.epoch;
    return out;
}

TEST(E2EKeyring, AnEmptyKeyringHasNoCurrentEpochNoKeysAndNextIsOne)
{
    const Keyring empty;
    EXPECT_EQ(empty.current(), std::nullopt);
    for (const qint64 number : {qint64(0), qint64(1), qint64(-1), E2E::maxEpoch})
        EXPECT_EQ(empty.key(number), std::nullopt);
    EXPECT_EQ(empty.next(now).epoch, 1);
    EXPECT_EQ(empty.pruned(now), Keyring());
}

TEST(E2EKeyring, CurrentIsTheFirstOfTheHighestNumbers)
{
    // Same number and date, different keys: only the position in the list can decide between the
    // two.
    const Epoch first = epochOf(5, now);
    const Epoch second = epochOf(5, now);
    const Keyring keyring({epochOf(2, now), first, epochOf(3, now), second});
    EXPECT_EQ(keyring.current(), first);
}

TEST(E2EKeyring, NextFollowsTheHighestNumberWithAFreshKeyAtAWholeSecond)
{
    // Unsorted on purpose: 8 follows the highest number, where one more than the last entry would
    // give 7, a number in use.
    const Keyring keyring({epochOf(7, now), epochOf(1, now), epochOf(6, now)});
    // The 900 milliseconds are dropped, which leaves exactly now.
    const Epoch next = keyring.next(now.addMSecs(900));
    EXPECT_EQ(next.epoch, 8);
    EXPECT_EQ(next.createdAt, now);
    EXPECT_EQ(E2E::unb64(next.key)->size(), 32);
    // 32 bytes take 43 characters of base64url without padding.
    EXPECT_EQ(next.key.size(), 43);
    EXPECT_NE(keyring.next(now).key, next.key);
    EXPECT_EQ(keyring.epochs.size(), 3); // unchanged
    // Before 1970, rounding down still goes to the earlier second.
    EXPECT_EQ(Keyring().next(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)).createdAt.toSecsSinceEpoch(), -2);
}

// Rather than wrap to a number in use, the last number has no successor.
TEST(E2EKeyring, NextAtTheLastEpochNumberFailsWithASentence)
{
    const Keyring keyring({epochOf(E2E::maxEpoch, now)});
    try {
        (void)keyring.next(now);
        // FAIL records the failure and returns from the test, so the handler below sees nothing
        // but what next throws.
        FAIL() << "an epoch after the last number";
    } catch (const E2E::Failure& failure) {
        EXPECT_EQ(failure.reason(), "malformed");
        EXPECT_TRUE(failure.message.contains(QString::number(E2E::maxEpoch))) << failure.message.toStdString();
    }
    // One below the limit there is still a successor, the last number itself.
    EXPECT_EQ(Keyring({epochOf(E2E::maxEpoch - 1, now)}).next(now).epoch, E2E::maxEpoch);
}

TEST(E2EKeyring, KeyIsDecidedByTheFirstEpochOfTheNumber)
{
    const QString good = E2E::b64(QByteArray(32, 'g'));
    // Each row is asked for epoch 5. If the first entry with that number has an unusable key, the
    // answer is none, even when a good entry follows; a bad entry after a good one does no harm.
    const struct {
        const char* what;
        QList<Epoch> epochs;
        std::optional<QByteArray> key;
    } cases[] = {
        {"a good key", {epochOf(5, now, good)}, QByteArray(32, 'g')},
        {"31 bytes first", {epochOf(5, now, E2E::b64(QByteArray(31, 'x'))), epochOf(5, now, good)}, std::nullopt},
        {"33 bytes", {epochOf(5, now, E2E::b64(QByteArray(33, 'x')))}, std::nullopt},
        {"not base64url", {epochOf(5, now, good + "=")}, std::nullopt},
        {"good first", {epochOf(5, now, good), epochOf(5, now, "bad")}, QByteArray(32, 'g')},
        {"another number", {epochOf(4, now, good)}, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::optional<E2E::Key> key = Keyring(row.epochs).key(5);
        EXPECT_EQ(key ? std::optional<QByteArray>(key->bytes().toByteArray()) : std::nullopt, row.key);
    }
}

TEST(E2EKeyring, SubkeyLooksUpThePurposeSubkeyOfEachEpoch)
{
    // The second epoch's text doesn't decode to 32 bytes, so the epoch is present but has no key.
    Keyring keyring({epochOf(1, now), epochOf(2, now, "damaged")});
    const E2E::KeyLookup lookup = keyring.subkey(E2E::Purpose::Name);
    // Copied before the list is cleared, to work out the expected subkey from.
    const Keyring before = keyring;
    keyring.epochs.clear(); // the lookup holds its own copy
    EXPECT_EQ(lookup(1), E2E::subkey(*before.key(1), E2E::Purpose::Name));
    EXPECT_EQ(lookup(2), std::nullopt);
    EXPECT_EQ(lookup(3), std::nullopt);
    // An envelope of the damaged epoch is one of an unknown epoch.
    const QString envelope = E2E::seal("v", E2E::newKey(), 2, {});
    try {
        (void)E2E::open(envelope, before, E2E::Purpose::Name, {});
        FAIL();
    } catch (const E2E::Failure& failure) {
        EXPECT_EQ(failure.kind, E2E::Failure::Kind::UnknownEpoch);
        EXPECT_EQ(failure.epoch, 2);
    }
}

TEST(E2EKeyring, AddingReplacesTheSameNumberAndSortsStably)
{
    const Epoch replacement = epochOf(4, now);
    // The old entry 4 goes, so the result is 1 and 4 and not 1, 4 and 4.
    const Keyring replaced = Keyring({epochOf(4, now), epochOf(1, now)}).adding(replacement);
    EXPECT_EQ(numbers(replaced), (QList<qint64>{1, 4}));
    EXPECT_EQ(replaced.epochs[1], replacement);
    EXPECT_EQ(numbers(Keyring({epochOf(1, now), epochOf(3, now)}).adding(epochOf(2, now))), (QList<qint64>{1, 2, 3}));
    // Duplicates read from JSON of other numbers stay, in their order.
    const Epoch a = epochOf(3, now);
    const Epoch b = epochOf(3, now);
    // From 3 (a), 9, 3 (b) and the added 1 comes 1, a, b, 9. A sort that isn't stable could swap a
    // and b, and with them the entry that key lookups use.
    const Keyring kept = Keyring({a, epochOf(9, now), b}).adding(epochOf(1, now));
    EXPECT_EQ(numbers(kept), (QList<qint64>{1, 3, 3, 9}));
    EXPECT_EQ(kept.epochs[1], a);
    EXPECT_EQ(kept.epochs[2], b);
}

TEST(E2EKeyring, PruningKeepsAnEpochUntilItsSuccessorIsThirtyDaysOld)
{
    // What counts is the age of the next epoch. In the first row, epoch 1 goes because epoch 2 is
    // 40 days old, epoch 2 stays because epoch 3 is only 10, and epoch 3 stays because nothing
    // follows it. The limit itself still keeps: at exactly keepOld seconds the older epoch
    // remains, one second later it's dropped.
    const struct {
        const char* what;
        QList<Epoch> epochs;
        QList<qint64> kept;
    } cases[] = {
        {"100, 40 and 10 days old",
         {epochOf(3, daysBefore(10)), epochOf(1, daysBefore(100)), epochOf(2, daysBefore(40))},
         {2, 3}},
        {"successor exactly 30 days old",
         {epochOf(1, daysBefore(100)), epochOf(2, now.addSecs(-E2E::keepOld))},
         {1, 2}},
        {"successor a second older", {epochOf(1, daysBefore(100)), epochOf(2, now.addSecs(-E2E::keepOld - 1))}, {2}},
        {"a single epoch years old", {epochOf(1, daysBefore(3000))}, {1}},
        {"successor in the future", {epochOf(1, daysBefore(100)), epochOf(2, now.addSecs(3600))}, {1, 2}},
        {"the age of the epoch itself plays no part", {epochOf(1, now), epochOf(2, daysBefore(31))}, {2}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(numbers(Keyring(row.epochs).pruned(now)), row.kept);
    }
}

TEST(E2EKeyring, WritesCompactSortedJSONAndReadsItBack)
{
    const Keyring keyring({Epoch{3, "k3", now}, Epoch{1, "k1", QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC)}});
    // Members are in alphabetical order within each object, while the epochs stay in the keyring's
    // own order, here 3 before 1.
    EXPECT_EQ(keyring.json(), QByteArray(R"({"epochs":[{"created_at":"2026-03-01T12:00:00Z","epoch":3,"key":"k3"},)"
                                         R"({"created_at":"2026-03-01T09:30:00Z","epoch":1,"key":"k1"}]})"));
    // Texts like k3 are no usable keys, yet they survive the trip, as reading doesn't decode them.
    EXPECT_EQ(Keyring::fromJSON(keyring.json()), keyring);
    EXPECT_EQ(Keyring::fromJSON(R"({"epochs":[]})"), Keyring());
    // Dates are written in whole seconds and next makes them so, which is why a made epoch reads
    // back equal.
    const Keyring made = Keyring().adding(Keyring().next(now));
    EXPECT_EQ(Keyring::fromJSON(made.json()), made);
    EXPECT_EQ(Keyring::fromJSON(Keyring({Epoch{E2E::maxEpoch, "k", now}}).json())->epochs[0].epoch, E2E::maxEpoch);
}

TEST(E2EKeyring, ReadsLenientDatesButRefusesAnyFaultAsAWhole)
{
    // The unknown member beside the epochs is there to be ignored.
    const auto read = [](const char* epochs) {
        return Keyring::fromJSON(QByteArray(R"({"other":1,"epochs":[)") + epochs + "]}");
    };
    const std::optional<Keyring> fraction = read(R"({"created_at":"2026-03-01T09:30:00.250Z","epoch":2,"key":"k"})");
    ASSERT_TRUE(fraction.has_value());
    EXPECT_EQ(fraction->epochs[0].createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0, 250), Qt::UTC));
    // 10:30 at an offset of one hour is 09:30 UTC.
    const std::optional<Keyring> offset = read(R"({"created_at":"2026-03-01T10:30:00+01:00","epoch":2,"key":"k"})");
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(offset->epochs[0].createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    // An extra member inside an epoch is ignored as well, and a repeated number is no fault.
    const std::optional<Keyring> duplicates = read(R"({"created_at":"2026-03-01T09:30:00Z","epoch":2,"key":"b","x":0},
                                                      {"created_at":"2026-03-01T09:30:00Z","epoch":2,"key":"a"})");
    ASSERT_TRUE(duplicates.has_value());
    EXPECT_EQ(numbers(*duplicates), (QList<qint64>{2, 2}));

    // Put before each bad epoch, with its comma. A reader that merely skipped faulty entries would
    // return this one, and the test would notice.
    const char* good = R"({"created_at":"2026-03-01T09:30:00Z","epoch":1,"key":"k"},)";
    // The dates lack a time, the T or a zone, name a day that doesn't exist, or aren't text. The
    // largest epoch number is 2^53, from where a double can no longer tell neighbouring whole
    // numbers apart.
    for (const char* bad : {
             R"({"created_at":"2026-03-01","epoch":2,"key":"k"})",
             R"({"created_at":"2026-03-01 09:30:00Z","epoch":2,"key":"k"})",
             R"({"created_at":"2026-02-30T09:30:00Z","epoch":2,"key":"k"})",
             R"({"created_at":"2026-03-01T09:30:00","epoch":2,"key":"k"})",
             R"({"created_at":1772357400,"epoch":2,"key":"k"})",
             R"({"created_at":"2026-03-01T09:30:00Z","epoch":2.5,"key":"k"})",
             R"({"created_at":"2026-03-01T09:30:00Z","epoch":"2","key":"k"})",
             R"({"created_at":"2026-03-01T09:30:00Z","epoch":-1,"key":"k"})",
             R"({"created_at":"2026-03-01T09:30:00Z","epoch":9007199254740992,"key":"k"})",
             R"({"created_at":"2026-03-01T09:30:00Z","key":"k"})",
             R"({"created_at":"2026-03-01T09:30:00Z","epoch":2,"key":null})",
             R"(7)",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Keyring::fromJSON(QByteArray(R"({"epochs":[)") + good + bad + "]}"), std::nullopt);
    }
    // Here the outer shape is at fault: an empty keyring needs an epochs array, and leaving it out
    // isn't the same.
    for (const char* bad : {R"({})", R"({"epochs":{}})", R"([])", R"(not json)"})
        EXPECT_EQ(Keyring::fromJSON(QByteArray(bad)), std::nullopt) << bad;
}

} // namespace
} // namespace merrowby
