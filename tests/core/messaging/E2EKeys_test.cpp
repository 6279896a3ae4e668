/*
 * Follows a device's keys from making and saving them, through reading them back, to deciding
 * whether messages must be sealed. The keys live as one JSON record per host in a Secrets store,
 * here in memory or built from lambdas that count, fail or refuse. deviceKeys ties this together:
 * it returns the stored record if its id matches, makes and saves a new one if the store holds
 * none for that id, and throws if the store can't say. The later tests read the site's profile
 * answer into Me, which strict and checkPaired weigh against the keys.
 */
#include "core/messaging/E2ESync.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestJson::json;
using Kind = Secrets::KeychainValue::Kind;

const QString host = QStringLiteral("site.example");
// Written out in full instead of being built by keychainName, so a change to the naming, which
// would orphan stored keys, fails the tests.
const QString account = QStringLiteral("e2e.site.example");
// RFC 7748, section 6.1: Alice's private and public keys.
const QByteArray alicePrivate = QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray alicePublic = QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");

E2E::Keyring oneEpoch()
{
    return E2E::Keyring(
        {E2E::Epoch{3, E2E::b64(QByteArray(32, '\x07')), QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC)}});
}

// The fixed device key makes the JSON record the same on each run. Left at its default, the ring
// is empty and the keys count as unpaired.
E2ESync::Keys keysOf(const QString& publicID, E2E::Keyring keyring = {})
{
    return E2ESync::Keys::make(publicID, E2E::b64(alicePrivate), std::move(keyring));
}

// A store over the in-memory one that counts writes and can answer reads as unreadable for a
// number of times.
struct Store {
    // Tests seed and inspect this store directly, so their own writes and reads don't show up in
    // the counters.
    Secrets inner = Secrets::memory();
    // The counters are shared pointers because the lambdas keep copies: every Secrets handed out
    // by this Store counts into the same numbers.
    std::shared_ptr<int> writes = std::make_shared<int>(0);
    std::shared_ptr<int> lookups = std::make_shared<int>(0);
    std::shared_ptr<int> unreadable = std::make_shared<int>(0);

    Secrets secrets() const
    {
        // Starts as a copy of the inner store and replaces only write and lookup. Calls to other
        // members, such as read and exists, go straight through and aren't counted.
        Secrets outer = inner;
        outer.write = [inner = inner, writes = writes](const QString& name, const QString& value) {
            ++*writes;
            inner.write(name, value);
        };
        outer.lookup = [inner = inner, lookups = lookups, unreadable = unreadable](const QString& name) {
            ++*lookups;
            // Each unreadable answer uses up one of the count. With 1, the first lookup fails and
            // the second reaches the stored value.
            if (*unreadable > 0) {
                --*unreadable;
                return Secrets::KeychainValue{Kind::unreadable, {}};
            }
            return inner.lookup(name);
        };
        return outer;
    }
};

TEST(E2EKeysTest, TheKeysRecordIsCompactSortedAndReadsBackOnlyWhole)
{
    const E2ESync::Keys keys = keysOf("dev_7k2m9q", oneEpoch());
    const QString deviceKey = E2E::b64(alicePrivate);
    // The whole text is compared, which fixes field order, spacing and date form: 1772357400
    // seconds must come out as 2026-03-01T09:30:00Z.
    EXPECT_EQ(keys.json(), (R"({"device_key":")" + deviceKey.toLatin1()
                            + R"(","keyring":{"epochs":[{"created_at":"2026-03-01T09:30:00Z","epoch":3,"key":")"
                            + E2E::b64(QByteArray(32, '\x07')).toLatin1() + R"("}]},"public_id":"dev_7k2m9q"})"));
    EXPECT_EQ(E2ESync::Keys::fromJSON(keys.json()), keys);

    // The rows range from a missing or mistyped field to a date without a time and text that isn't
    // JSON. All must give nullopt, so a caller never gets half-filled keys.
    const char* broken[] = {
        R"({"keyring":{"epochs":[]},"public_id":"dev_7k2m9q"})",
        R"({"device_key":"x","public_id":"dev_7k2m9q"})",
        R"({"device_key":"x","keyring":{"epochs":[]}})",
        R"({"device_key":7,"keyring":{"epochs":[]},"public_id":"dev_7k2m9q"})",
        R"({"device_key":"x","keyring":{"epochs":[{"created_at":"2026-03-01","epoch":1,"key":"k"}]},"public_id":"d"})",
        R"(["device_key"])",
        "not json",
    };
    for (const char* text : broken)
        EXPECT_EQ(E2ESync::Keys::fromJSON(QByteArray(text)), std::nullopt) << text;
}

TEST(E2EKeysTest, TheDeviceKeyIsAnX25519PrivateKey)
{
    const E2ESync::Keys keys = keysOf("dev_7k2m9q");
    ASSERT_TRUE(keys.privateKey());
    EXPECT_EQ(keys.privateKey()->bytes(), QByteArrayView(alicePrivate));
    EXPECT_EQ(keys.x25519(), E2E::b64(alicePublic));
    EXPECT_FALSE(keys.paired());
    EXPECT_TRUE(keysOf("dev_7k2m9q", oneEpoch()).paired());

    // Lengths 31 and 33 sit on either side of the 32 bytes required, and the last entry has the
    // right bytes but a padding sign. Keys::make accepts such text without complaint; the fault
    // shows only when privateKey or x25519 is asked for.
    for (const QString& bad : {QStringLiteral("not base64url!"), E2E::b64(QByteArray(31, 'a')),
                               E2E::b64(QByteArray(33, 'a')), QString(), E2E::b64(alicePrivate) + u'='}) {
        const E2ESync::Keys broken = E2ESync::Keys::make("dev_7k2m9q", bad, {});
        EXPECT_EQ(broken.privateKey(), std::nullopt) << bad.toStdString();
        EXPECT_EQ(broken.x25519(), std::nullopt) << bad.toStdString();
    }
    const E2ESync::Keys fresh = E2ESync::Keys::make("dev_7k2m9q", std::nullopt, {});
    // 32 bytes are 256 bits, and at 6 bits a character they need 43 characters without padding.
    EXPECT_EQ(fresh.deviceKey.size(), 43);
    EXPECT_TRUE(fresh.x25519());
    EXPECT_NE(fresh.deviceKey, E2ESync::Keys::make("dev_7k2m9q", std::nullopt, {}).deviceKey);
}

TEST(E2EKeysTest, LoadingReadsTheRecordOfTheAskedIdAndKeptReadsAnyId)
{
    const Secrets secrets = Secrets::memory();
    EXPECT_EQ(E2ESync::load(secrets, host, QStringLiteral("dev_7k2m9q")), std::nullopt);
    const E2ESync::Keys keys = keysOf("dev_7k2m9q", oneEpoch());
    E2ESync::save(keys, secrets, host);
    // The stored value is exactly the text of json(), so changing that format also changes what
    // older records must be read as.
    EXPECT_EQ(secrets.read(account), QString::fromUtf8(keys.json()));
    EXPECT_EQ(E2ESync::load(secrets, host, QStringLiteral("dev_7k2m9q")), keys);
    // load insists on the asked id, while kept returns whatever record the host has. The record
    // itself is untouched by the mismatch.
    EXPECT_EQ(E2ESync::load(secrets, host, QStringLiteral("dev_abcdef")), std::nullopt);
    EXPECT_EQ(E2ESync::kept(secrets, host), keys);
    EXPECT_EQ(E2ESync::kept(secrets, QStringLiteral("other.example")), std::nullopt);
    // A record cut off in the middle reads as no keys, not as an error.
    secrets.write(account, QStringLiteral("{\"device_key\":"));
    EXPECT_EQ(E2ESync::kept(secrets, host), std::nullopt);
}

TEST(E2EKeysTest, DeviceKeysAreMadeOnlyWhenTheStoreHoldsNoneForThisId)
{
    const E2ESync::Keys mine = keysOf("dev_7k2m9q", oneEpoch());
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool fresh; // new keys are made and written
    };
    // The last two rows overwrite what was there: a record for another id goes, its epoch
    // included, and so does readable text that is no keys record.
    const Case cases[] = {
        {"nothing stored", std::nullopt, true},
        {"this id's record", QString::fromUtf8(mine.json()), false},
        {"another id's record", QString::fromUtf8(keysOf("dev_abcdef", oneEpoch()).json()), true},
        {"an item that is no keys record", QStringLiteral("[1,2]"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        if (c.stored)
            store.inner.write(account, *c.stored);
        const E2ESync::Keys got = E2ESync::deviceKeys(store.secrets(), host, QStringLiteral("dev_7k2m9q"));
        // Exactly one write for new keys and none for reused ones; the seeding above went to the
        // inner store and isn't counted.
        EXPECT_EQ(*store.writes, c.fresh ? 1 : 0);
        if (!c.fresh) {
            EXPECT_EQ(got, mine);
            continue;
        }
        EXPECT_EQ(got.publicID, QStringLiteral("dev_7k2m9q"));
        EXPECT_EQ(got.deviceKey.size(), 43);
        // Pairing isn't carried over: in the row with another id's record the old ring had an
        // epoch, and the new keys start without it.
        EXPECT_TRUE(got.keyring.epochs.isEmpty());
        EXPECT_FALSE(got.paired());
        // What the caller got must equal what was saved, or the next start would come up with
        // different keys.
        EXPECT_EQ(E2ESync::kept(store.inner, host), got);
    }
}

TEST(E2EKeysTest, KeysTheStoreCantReadNowAreNeverReplaced)
{
    // These keys have an epoch, so replacing them by mistake would lose the pairing as well as the
    // device key.
    const E2ESync::Keys mine = keysOf("dev_7k2m9q", oneEpoch());
    {
        // Unreadable on every try: the call fails, nothing is written, the keys stay.
        Store store;
        // Put in place through the inner store, so the later check for zero writes covers only
        // what deviceKeys does.
        store.inner.write(account, QString::fromUtf8(mine.json()));
        *store.unreadable = 100;
        try {
            E2ESync::deviceKeys(store.secrets(), host, QStringLiteral("dev_7k2m9q"));
            ADD_FAILURE() << "keys were handed out";
        } catch (const E2ESync::Failure& failure) {
            EXPECT_EQ(failure, E2ESync::Failure::keysUnreadable());
            EXPECT_EQ(failure.reason, QStringLiteral("keys_unreadable"));
        }
        EXPECT_EQ(*store.writes, 0);
        // The count of 100 outlasts the retries; with a small count a later try would be answered
        // and the call would succeed.
        EXPECT_GT(*store.lookups, 1) << "the read is tried again";
        EXPECT_EQ(E2ESync::kept(store.inner, host), mine);
        // Once the store answers again, the same keys come back.
        *store.unreadable = 0;
        EXPECT_EQ(E2ESync::deviceKeys(store.secrets(), host, QStringLiteral("dev_7k2m9q")), mine);
    }
    {
        // A read that fails once and then succeeds hands over the stored keys.
        Store store;
        store.inner.write(account, QString::fromUtf8(mine.json()));
        *store.unreadable = 1;
        // The first lookup uses up the single unreadable answer and the retry finds the record, so
        // a brief failure costs neither the keys nor a write.
        EXPECT_EQ(E2ESync::deviceKeys(store.secrets(), host, QStringLiteral("dev_7k2m9q")), mine);
        EXPECT_EQ(*store.writes, 0);
    }
    {
        // A store without a lookup: an item that exists but doesn't read is unreadable too.
        Secrets locked;
        int writes = 0;
        // With no lookup set, deviceKeys has to judge from read and exists together: read alone
        // gives nothing both for a missing item and for a locked one.
        locked.read = [](const QString&) { return std::optional<QString>(); };
        locked.exists = [](const QString&) { return true; };
        locked.write = [&](const QString&, const QString&) { ++writes; };
        EXPECT_THROW(E2ESync::deviceKeys(locked, host, QStringLiteral("dev_7k2m9q")), E2ESync::Failure);
        EXPECT_EQ(writes, 0);
        // Now the store says plainly that there is no item, so new keys are made and written.
        // They're returned although read still gives nothing.
        locked.exists = [](const QString&) { return false; };
        EXPECT_EQ(E2ESync::deviceKeys(locked, host, QStringLiteral("dev_7k2m9q")).publicID, "dev_7k2m9q");
        EXPECT_EQ(writes, 1);
    }
    {
        // A refused save is the caller's failure; no keys are handed out unsaved.
        Secrets refusing = Secrets::memory();
        // The store's own exception must reach the caller as it is, not turned into an
        // E2ESync::Failure, so that its message about the keyring is kept.
        refusing.write = [](const QString&, const QString&) {
            throw ConnectionFailure{QStringLiteral("Couldn't save 'e2e.site.example' to the keyring (-25308)")};
        };
        EXPECT_THROW(E2ESync::deviceKeys(refusing, host, QStringLiteral("dev_7k2m9q")), ConnectionFailure);
        EXPECT_THROW(E2ESync::save(mine, refusing, host), ConnectionFailure);
    }
}

TEST(E2EKeysTest, TheProfileAnswerReadsLeniently)
{
    const std::optional<E2ESync::Me> bare =
        E2ESync::me(json(R"({"device": {"name": "Desk", "public_id": "dev_7k2m9q"}})"));
    ASSERT_TRUE(bare);
    // With no "others" or "e2e" in the answer, the switches are off, the lists empty and the epoch
    // unset.
    EXPECT_EQ(*bare, (E2ESync::Me{"dev_7k2m9q", "Desk", false, false, {}, {}, std::nullopt, false}));

    const std::optional<E2ESync::Me> full = E2ESync::me(json(R"({
        "device": {"name": "Desk", "public_id": "dev_7k2m9q", "extra": 1},
        "others": [
            {"name": "Phone", "public_id": "dev_abcdef", "paired": true},
            {"name": "Short", "public_id": "dev_abcde"},
            {"name": "Caps", "public_id": "DEV_ABCDEF"},
            {"name": "Tablet", "public_id": "dev_222222", "paired": "true"},
            {"public_id": "dev_333333"},
            "dev_444444",
            {"name": "Phone again", "public_id": "dev_abcdef", "paired": false}],
        "e2e": {"on": true, "paired": true, "epoch": 4, "rotate": true}})"));
    ASSERT_TRUE(full);
    // Two of the seven entries survive. Ids that are too short or in capitals, an entry without a
    // name and a bare string are dropped. The tablet's "true" is text, not a boolean, so it's
    // listed but not paired. For the repeated dev_abcdef the later name wins, yet the pairing from
    // its first entry stays, since a later false doesn't remove it.
    EXPECT_EQ(*full, (E2ESync::Me{"dev_7k2m9q", "Desk", true, true,
                                  QMap<QString, QString>{{"dev_abcdef", "Phone again"}, {"dev_222222", "Tablet"}},
                                  QSet<QString>{"dev_abcdef"}, 4, true}));

    struct Case {
        const char* answer;
        bool read;
        std::optional<std::int64_t> epoch;
        bool on;
    };
    // A bad device part makes the whole answer unreadable, while a bad "e2e" part only falls back
    // to defaults: 1 isn't true, 2.5 isn't a whole epoch, and an array in place of the object is
    // ignored.
    const Case cases[] = {
        {R"({"device": {}})", false, std::nullopt, false},
        {R"({"device": {"name": "Desk"}})", false, std::nullopt, false},
        {R"({"device": {"name": "Desk", "public_id": "dev_7k2m91"}})", false, std::nullopt, false},
        {R"({"device": {"name": 1, "public_id": "dev_7k2m9q"}})", false, std::nullopt, false},
        {R"([{"device": {"name": "Desk", "public_id": "dev_7k2m9q"}}])", false, std::nullopt, false},
        {R"({"device": {"name": "D", "public_id": "dev_7k2m9q"}, "e2e": {"on": 1, "epoch": 2.5}})", true, std::nullopt,
         false},
        {R"({"device": {"name": "D", "public_id": "dev_7k2m9q"}, "e2e": {"on": true, "epoch": 7}})", true, 7, true},
        {R"({"device": {"name": "D", "public_id": "dev_7k2m9q"}, "e2e": [true]})", true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::optional<E2ESync::Me> read = E2ESync::me(json(c.answer));
        // Fatal, because a wrong result here would make the field checks below meaningless.
        ASSERT_EQ(read.has_value(), c.read);
        if (read) {
            EXPECT_EQ(read->epoch, c.epoch);
            EXPECT_EQ(read->on, c.on);
        }
    }
}

TEST(E2EKeysTest, WhetherToSealAndWhetherThisDeviceIsPaired)
{
    // Each profile lists a paired phone and an unpaired tablet; only the id and the two switches
    // vary.
    const auto meOf = [](const char* id, bool on, bool paired) {
        return E2ESync::Me{
            QString::fromUtf8(id), "Desk", on,   paired, {{"dev_abcdef", "Phone"}, {"dev_222222", "Tab"}},
            {"dev_abcdef"},        3,      false};
    };
    const std::optional<E2ESync::Keys> none;
    const std::optional<E2ESync::Keys> unpaired = keysOf("dev_7k2m9q");
    const std::optional<E2ESync::Keys> paired = keysOf("dev_7k2m9q", oneEpoch());
    struct Case {
        const char* name;
        std::optional<E2ESync::Me> me;
        std::optional<E2ESync::Keys> keys;
        bool strict;
        bool throws;
    };
    // Sealing is strict when the site has it on or when this device holds paired keys, so the site
    // can't turn it off for a paired device. checkPaired then wants paired keys of the profile's
    // id. The site's own paired flag counts only while encryption is on: the row "off, paired keys
    // of this id" passes with that flag false. Without a profile nothing is thrown.
    const Case cases[] = {
        {"nothing known", std::nullopt, none, false, false},
        {"unpaired keys, no profile", std::nullopt, unpaired, false, false},
        {"paired keys, no profile", std::nullopt, paired, true, false},
        {"on, no keys", meOf("dev_7k2m9q", true, true), none, true, true},
        {"on, unpaired keys", meOf("dev_7k2m9q", true, true), unpaired, true, true},
        {"on, the site says unpaired", meOf("dev_7k2m9q", true, false), paired, true, true},
        {"on, keys of another id", meOf("dev_abcdef", true, true), paired, true, true},
        {"on and paired", meOf("dev_7k2m9q", true, true), paired, true, false},
        {"off, paired keys of this id", meOf("dev_7k2m9q", false, false), paired, true, false},
        {"off, paired keys of another id", meOf("dev_abcdef", false, false), paired, true, true},
        {"off, unpaired keys of another id", meOf("dev_abcdef", false, false), unpaired, false, false},
        {"off, no keys", meOf("dev_7k2m9q", false, false), none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(E2ESync::strict(c.me, c.keys), c.strict);
        if (c.throws)
            EXPECT_THROW(E2ESync::checkPaired(c.me, c.keys), E2ESync::Failure);
        else
            EXPECT_NO_THROW(E2ESync::checkPaired(c.me, c.keys));
    }
    // That this call throws is covered by the row "on, no keys"; here only the wording and the
    // reason are compared.
    try {
        E2ESync::checkPaired(meOf("dev_7k2m9q", true, true), none);
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("This device isn't paired for encryption yet: pair it from Settings "
                                                  "with a code from one of your paired devices"));
        EXPECT_EQ(failure.message.size(), 110);
        EXPECT_EQ(failure.reason, QStringLiteral("not_paired"));
    }

    const Relay::Device phone{"Phone", QStringLiteral("dev_abcdef")};
    const Relay::Device tablet{"Tab", QStringLiteral("dev_222222")};
    const Relay::Device nameless{"Old", std::nullopt};
    // Only a device with an id outside the paired set is reported, and only while encryption is
    // on. Without an id there is nothing to look up, and without a profile nothing is known, so
    // both give false.
    EXPECT_FALSE(E2ESync::notPaired(phone, meOf("dev_7k2m9q", true, true)));
    EXPECT_TRUE(E2ESync::notPaired(tablet, meOf("dev_7k2m9q", true, true)));
    EXPECT_FALSE(E2ESync::notPaired(nameless, meOf("dev_7k2m9q", true, true)));
    EXPECT_FALSE(E2ESync::notPaired(tablet, meOf("dev_7k2m9q", false, true)));
    EXPECT_FALSE(E2ESync::notPaired(tablet, std::nullopt));
}

TEST(E2EKeysTest, TimestampsAreWholeSecondsInUtc)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);
    // The 900 milliseconds are dropped, not rounded up to the next second.
    EXPECT_EQ(E2ESync::timestamp(at.addMSecs(900)), QStringLiteral("2026-03-01T09:30:00Z"));
    // The same instant at one hour ahead reads 10:30 locally, and must be turned back to UTC
    // before it's written.
    EXPECT_EQ(E2ESync::timestamp(at.toOffsetFromUtc(3600)), QStringLiteral("2026-03-01T09:30:00Z"));
    // 100 milliseconds before 1970 belongs to the second 23:59:59. Cutting toward zero would give
    // 1970-01-01T00:00:00Z instead.
    EXPECT_EQ(E2ESync::timestamp(QDateTime::fromMSecsSinceEpoch(-100, Qt::UTC)),
              QStringLiteral("1969-12-31T23:59:59Z"));
    EXPECT_EQ(E2ESync::keychainName(host), account);
}

} // namespace
} // namespace merrowby
