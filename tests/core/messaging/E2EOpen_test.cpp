/*
 * Checks what a device does with an event the relay hands it. Content is sealed with sendBody, or
 * by hand where a malformed body is wanted, put into a Relay::Event and given to E2ESync::open
 * with the device's keys, a record of what was seen, a fixed time and two policy flags. The result
 * holds either the event to deliver or the reason it was dropped. open only reads the record of
 * seen events, so the caller has to call markSeen after a delivery. The last tests cover waiting
 * for keys of newer epochs and opening downloaded files.
 */
#include "core/messaging/E2ESync.h"
#include "core/messaging/InboxFeed.h"
#include "core/sealing/FileSealing.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The age limit is tested against this moment: 30 days back is 2026-01-30T09:30:00Z.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC); // 2026-03-01T09:30:00Z
const QString me = QStringLiteral("dev_7k2m9q");
const QString sender = QStringLiteral("dev_abcdef");
const QString msgID = QStringLiteral("01KJMBQDE0ABCDEFGHJKMNPQRS");
const QString fileID = QStringLiteral("01KJMBQDE0FILEFILEFILEFILE");

// Fixed key bytes make separate calls return the same keys, which is how sender and receiver come
// to share them. With two epochs a test can take the newer one away.
E2E::Keyring sharedKeyring()
{
    const QDateTime made = now.addDays(-2);
    return E2E::Keyring(
        {E2E::Epoch{1, E2E::b64(QByteArray(32, '\x01')), made}, E2E::Epoch{2, E2E::b64(QByteArray(32, '\x02')), made}});
}

// Passing {} as the keyring gives a device that has keys of its own but no epoch, which the tests
// treat as unpaired.
E2ESync::Keys keysOf(const QString& publicID, E2E::Keyring keyring = sharedKeyring())
{
    return E2ESync::Keys::make(publicID, std::nullopt, std::move(keyring));
}

// The event the relay hands over for a record the sender posted.
Relay::Event arrived(const QByteArray& record, const QString& from = sender)
{
    // The app id, inbox and body are dereferenced unchecked, so the record must carry them. The
    // message id and sending app may be missing and then stay unset, and missing hops become 0.
    // The sender's name and id come from this helper, not from the record.
    const JSONValue read = json(record.constData());
    Relay::Event event;
    event.appID = *read["app_id"].stringValue();
    event.inbox = *read["inbox"].stringValue();
    event.sequence = 7;
    event.payload = read["body"].stringValue()->toUtf8();
    event.from = QStringLiteral("Phone");
    event.fromID = from;
    event.msgID = read["msg_id"].stringValue();
    event.fromApp = read["from_app"].stringValue();
    event.hops = read["hops"].intValue().value_or(0);
    return event;
}

// The app, inbox and message id are the same in each call, so two events made here differ only in
// content, recipient, sending app or time. A test that records one as seen therefore blocks the
// others too.
QByteArray sent(const JSONValue& value, const std::optional<QString>& alert = std::nullopt,
                const std::optional<E2ESync::SealedFile>& file = std::nullopt,
                const std::optional<QString>& to = std::nullopt, const std::optional<QString>& fromApp = std::nullopt,
                const QDateTime& at = now)
{
    return E2ESync::sendBody(keysOf(sender), "com.a", "in", value, alert, file, to, msgID, fromApp, 2, at);
}

// An event whose envelope holds the given plaintext, sealed as a sender would.
Relay::Event sealedBody(const QByteArray& plaintext, std::int64_t epoch = 2)
{
    // Copied out as a value, because the keyring it comes from is a temporary that ends with this
    // statement. The epoch must be 1 or 2, the ones sharedKeyring has.
    const E2E::Key key = *sharedKeyring().key(epoch);
    Relay::Event event;
    event.appID = QStringLiteral("com.a");
    event.inbox = QStringLiteral("in");
    event.fromID = sender;
    event.msgID = msgID;
    // The bound data has to repeat the app, inbox, sender and message id set on the event above.
    // With a difference the event would be dropped as bad_tag before its plaintext was looked at,
    // and the tests of malformed bodies would prove nothing.
    event.payload = E2E::seal(plaintext, E2E::subkey(key, E2E::Purpose::Body), epoch,
                              E2E::bodyAAD("com.a", "in", sender, std::nullopt, msgID))
                        .toUtf8();
    return event;
}

// The defaults are the paired receiver with nothing seen yet, on a device that must seal and an
// inbox closed to outside events.
E2ESync::Opened opened(const Relay::Event& event, const E2ESync::Seen& seen = {},
                       const std::optional<E2ESync::Keys>& keys = keysOf(me))
{
    return E2ESync::open(event, keys, seen, now, true, false);
}

TEST(E2EOpenTest, ASealedSendOpensIntoTheEventToDeliver)
{
    const E2ESync::SealedFile file{fileID, "p.png", "image/png", 5, E2E::b64(QByteArray(32, 'k'))};
    Relay::Event event = arrived(sent(json(R"({"n": [1, 2]})"), QStringLiteral("  Tea\nis ready  "), file));
    // This alert and the file below lie outside the envelope; the expectations show that the
    // sealed ones replace them.
    event.alert = QStringLiteral("alert in the clear");
    event.file = DeviceFiles::File{"clear", "clear.txt", "text/plain", 1, std::nullopt};
    const E2ESync::Opened result = opened(event);
    ASSERT_TRUE(result.value) << result.dropped.toStdString();
    // Starting from the event itself means that any field not overwritten below, such as the
    // sequence or the sender's name, must come through unchanged.
    Relay::Event expected = event;
    expected.payload = R"({"n":[1,2]})";
    expected.alert = InboxFeed::alertText(QStringLiteral("  Tea\nis ready  "));
    // The sealed entry carries its key as text, and the delivered file has it decoded to the 32
    // raw bytes.
    expected.file = DeviceFiles::File{fileID, "p.png", "image/png", 5, QByteArray(32, 'k')};
    EXPECT_EQ(*result.value, expected);

    // A replay of history delivers no alert; bodies without a value deliver null; a text
    // value is delivered as its JSON text.
    event.replay = true;
    // The same envelope opens a second time because opened passes an empty record of seen events
    // unless given one.
    EXPECT_EQ(opened(event).value->alert, std::nullopt);
    EXPECT_EQ(opened(arrived(sent(JSONValue()))).value->payload, QByteArray("null"));
    EXPECT_EQ(opened(arrived(sent(JSONValue("tea")))).value->payload, QByteArray("\"tea\""));
}

TEST(E2EOpenTest, EachRecipientFormOpensOnlyForItsDevice)
{
    struct Case {
        const char* name;
        std::optional<QString> to;
        std::optional<QString> fromApp;
        QString dropped;
    };
    // arrived copies no recipient onto the event, so open has only the receiving device's own id
    // to go on. A send to all devices or to dev_7k2m9q opens, while one to dev_222222 shows up as
    // a failed tag, not as a reason of its own.
    const Case cases[] = {
        {"all devices", std::nullopt, std::nullopt, {}},
        {"this device", me, std::nullopt, {}},
        {"another device", QStringLiteral("dev_222222"), std::nullopt, "bad_tag"},
        {"an app's send to this device", me, QStringLiteral("com.b"), {}},
        {"an app's send to another device", QStringLiteral("dev_222222"), QStringLiteral("com.b"), "bad_tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const E2ESync::Opened result = opened(arrived(sent(JSONValue(1), std::nullopt, std::nullopt, c.to, c.fromApp)));
        EXPECT_EQ(result.dropped, c.dropped);
        EXPECT_EQ(result.value.has_value(), c.dropped.isEmpty());
    }
}

TEST(E2EOpenTest, BadInputIsDroppedWithItsReasonAndNothingOpened)
{
    const Relay::Event good = arrived(sent(JSONValue("secret")));
    const auto changed = [&](const std::function<void(Relay::Event&)>& change) {
        Relay::Event event = good;
        change(event);
        return event;
    };
    // One character in the middle of the ciphertext changed.
    const auto flipLast = [](Relay::Event& event) {
        // The last character of base64 text can hold spare bits whose change need not alter the
        // decoded bytes, which a character further in doesn't have. Writing through [] detaches
        // this copy, so good keeps its payload.
        char& middle = event.payload[event.payload.size() - 10];
        // Picks a letter that differs from the one there, so the change can't turn out to be none.
        middle = middle == 'A' ? 'B' : 'A';
    };
    E2ESync::Seen seen;
    E2ESync::markSeen(seen, good, now);
    // Holds the same message id under another inbox, for the check after the loop.
    E2ESync::Seen otherInbox;
    E2ESync::markSeen(otherInbox, changed([](Relay::Event& e) { e.inbox = "other"; }), now);

    // Keeps epoch 1 only, while good is sealed under epoch 2.
    const E2E::Keyring lacking({sharedKeyring().epochs[0]});
    struct Case {
        const char* name;
        Relay::Event event;
        E2ESync::Seen seen;
        std::optional<E2ESync::Keys> keys;
        QString dropped;
    };
    // The reason depends on how far reading gets. Four characters cut off still leave enough to
    // try, so the tag fails; with 19 characters after the last dot, about 14 bytes, there is no
    // room for a tag and the envelope is malformed. In the same way a missing sender or message id
    // is malformed, while a changed one is bad_tag because the seal is bound to it.
    const Case cases[] = {
        {"tampered", changed(flipLast), {}, keysOf(me), "bad_tag"},
        {"truncated in its ciphertext", changed([](Relay::Event& e) { e.payload.chop(4); }), {}, keysOf(me), "bad_tag"},
        {"truncated below a tag",
         changed([](Relay::Event& e) { e.payload.truncate(e.payload.lastIndexOf('.') + 20); }),
         {},
         keysOf(me),
         "malformed"},
        {"cut to its first fields",
         changed([](Relay::Event& e) { e.payload = e.payload.left(e.payload.lastIndexOf('.')); }),
         {},
         keysOf(me),
         "malformed"},
        {"replayed", good, seen, keysOf(me), "replay"},
        {"an epoch this device lacks", good, {}, keysOf(me, lacking), "unknown_epoch"},
        {"no keys", good, {}, std::nullopt, "unknown_epoch"},
        {"unpaired keys", good, {}, keysOf(me, {}), "unknown_epoch"},
        {"a sender other than the sealer",
         changed([](Relay::Event& e) { e.fromID = "dev_222222"; }),
         {},
         keysOf(me),
         "bad_tag"},
        {"no sender id", changed([](Relay::Event& e) { e.fromID.reset(); }), {}, keysOf(me), "malformed"},
        {"no message id", changed([](Relay::Event& e) { e.msgID.reset(); }), {}, keysOf(me), "malformed"},
        {"an empty message id", changed([](Relay::Event& e) { e.msgID = ""; }), {}, keysOf(me), "malformed"},
        {"another message id",
         changed([](Relay::Event& e) { e.msgID = "01KJMBQDE0ZZZZZZZZZZZZZZZZ"; }),
         {},
         keysOf(me),
         "bad_tag"},
        {"another inbox", changed([](Relay::Event& e) { e.inbox = "other"; }), {}, keysOf(me), "bad_tag"},
        {"a sending app added", changed([](Relay::Event& e) { e.fromApp = "com.b"; }), {}, keysOf(me), "bad_tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const E2ESync::Opened result = E2ESync::open(c.event, c.keys, c.seen, now, true, false);
        EXPECT_FALSE(result.value);
        EXPECT_EQ(result.dropped, c.dropped);
    }
    // The same id in another inbox of the app is no replay.
    EXPECT_TRUE(opened(good, otherInbox).value);
}

TEST(E2EOpenTest, AnEventOpensOnceWhenTheCallerRecordsWhatItDelivered)
{
    const Relay::Event event = arrived(sent(JSONValue("once")));
    E2ESync::Seen seen;
    int delivered = 0;
    for (int handedOver = 0; handedOver < 3; ++handedOver) {
        const E2ESync::Opened result = opened(event, seen);
        if (result.value) {
            ++delivered;
            // Without this step all three handovers would be delivered, as opening leaves no trace
            // in seen. With it the first is delivered and the other two are dropped as replays.
            E2ESync::markSeen(seen, *result.value, now);
        } else {
            EXPECT_EQ(result.dropped, QStringLiteral("replay"));
        }
    }
    EXPECT_EQ(delivered, 1);
}

TEST(E2EOpenTest, TheSealedBodyIsCheckedForVersionTimeAndFile)
{
    const QString key32 = E2E::b64(QByteArray(32, 'k'));
    // Seals the given members as they stand, so a row can leave out or misshape what sendBody
    // would write.
    const auto body = [&](const QString& members) { return sealedBody(("{" + members + "}").toUtf8()); };
    const auto withFile = [&](const QString& id, const QString& key) {
        // Both values are filled in by one arg call, so a percent sign in the first could not be
        // taken for the place of the second.
        return body(
            QStringLiteral(
                R"("file":{"id":"%1","key":"%2","name":"n","size":1,"type":"t"},"sent_at":"2026-03-01T09:30:00Z","v":1)")
                .arg(id, key));
    };
    struct Case {
        const char* name;
        Relay::Event event;
        QString dropped;
    };
    // Only age is limited: a time a year ahead passes, exactly 30 days back passes, and one second
    // more is dropped as a replay. The id ending in - is 26 characters long like the good one, so
    // it fails for that character and not for its length.
    const Case cases[] = {
        {"exactly 30 days old", body(R"("sent_at":"2026-01-30T09:30:00Z","v":1)"), {}},
        {"a second older", body(R"("sent_at":"2026-01-30T09:29:59Z","v":1)"), "replay"},
        {"fractional seconds", body(R"("sent_at":"2026-03-01T09:29:59.250Z","v":1)"), {}},
        {"a time to come", body(R"("sent_at":"2027-03-01T09:30:00Z","v":1)"), {}},
        {"a bare date", body(R"("sent_at":"2026-03-01","v":1)"), "malformed"},
        {"no time", body(R"("v":1)"), "malformed"},
        {"version 2", body(R"("sent_at":"2026-03-01T09:30:00Z","v":2)"), "malformed"},
        {"no version", body(R"("sent_at":"2026-03-01T09:30:00Z")"), "malformed"},
        {"an alert that isn't text", body(R"("alert":3,"sent_at":"2026-03-01T09:30:00Z","v":1)"), "malformed"},
        {"no JSON", sealedBody("tea"), "malformed"},
        {"a good file", withFile(fileID, key32), {}},
        {"a 25-character file id", withFile(fileID.left(25), key32), "malformed"},
        {"a file id holding -", withFile(fileID.left(25) + u'-', key32), "malformed"},
        {"a 31-byte file key", withFile(fileID, E2E::b64(QByteArray(31, 'k'))), "malformed"},
        {"a file without its size",
         body(R"("file":{"id":"x","key":"k","name":"n","type":"t"},"sent_at":"2026-03-01T09:30:00Z","v":1)"),
         "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const E2ESync::Opened result = opened(c.event);
        EXPECT_EQ(result.dropped, c.dropped);
        // A row must have either a value or a reason, never both or neither.
        EXPECT_EQ(result.value.has_value(), c.dropped.isEmpty());
    }
}

TEST(E2EOpenTest, PlainEventsArePassedOnOnlyWhenNobodyCouldHaveSealedThem)
{
    // Neither name nor id of a sender is set, which is what "from nobody" means in the rows. The
    // alert and file are there so that the comparison at the end shows them passed on unchanged.
    Relay::Event plain;
    plain.appID = QStringLiteral("com.a");
    plain.inbox = QStringLiteral("in");
    plain.payload = R"({"t":1})";
    plain.alert = QStringLiteral("Hi");
    plain.file = DeviceFiles::File{"f", "f.txt", "text/plain", 1, std::nullopt};
    Relay::Event fromDevice = plain;
    fromDevice.fromID = sender;
    // A name alone is enough to count as coming from a device, just as the id alone is above.
    Relay::Event named = plain;
    named.from = QStringLiteral("Phone");
    struct Case {
        const char* name;
        Relay::Event event;
        bool strict;
        bool acceptsOutside;
        bool passed;
    };
    // The named row accepts outside events and is still dropped, because that flag helps only
    // events without a sender. For those, dropping takes both a device that must seal and an inbox
    // that doesn't accept them.
    const Case cases[] = {
        {"from a device, even without keys", fromDevice, false, false, false},
        {"from a named device", named, false, true, false},
        {"from nobody, on a device that needn't seal", plain, false, false, true},
        {"from nobody, on a device that must seal", plain, true, false, false},
        {"from nobody, into an inbox open to outside events", plain, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row has keys, so the outcome rests on the sender fields and the two flags.
        const E2ESync::Opened result = E2ESync::open(c.event, std::nullopt, {}, now, c.strict, c.acceptsOutside);
        EXPECT_EQ(result, c.passed ? E2ESync::Opened::delivered(c.event) : E2ESync::Opened::drop("not_encrypted"));
    }
}

TEST(E2EOpenTest, EventsOfNewerEpochsWaitForKeys)
{
    // A new keyring with epoch 3 added; keysOf(me) still builds one that ends at 2.
    const E2E::Keyring withThree = sharedKeyring().adding(E2E::Epoch{3, E2E::b64(QByteArray(32, '\x03')), now});
    Relay::Event third = sealedBody(R"({"sent_at":"2026-03-01T09:30:00Z","v":1})", 2);
    // Neither this plaintext nor the bound "x" would pass an opening. That doesn't matter here,
    // since the epoch is read from the envelope and the missing key stops the rest.
    third.payload = E2E::seal("{}", E2E::subkey(*withThree.key(3), E2E::Purpose::Body), 3, "x").toUtf8();
    const Relay::Event second = sealedBody(R"({"sent_at":"2026-03-01T09:30:00Z","v":1})", 2);
    Relay::Event plain = second;
    plain.payload = "{}";
    Relay::Event broken = second;
    // Names epoch 9 but isn't a whole envelope, so its number must not be believed.
    broken.payload = "enc1.9.short";

    EXPECT_EQ(E2ESync::newerEpoch(third, keysOf(me)), 3);
    EXPECT_EQ(E2ESync::newerEpoch(second, keysOf(me)), std::nullopt);
    EXPECT_EQ(E2ESync::newerEpoch(broken, keysOf(me)), std::nullopt);
    // Without an epoch of its own the device has nothing to be newer than, so the answer is none
    // and not 3.
    EXPECT_EQ(E2ESync::newerEpoch(third, keysOf(me, {})), std::nullopt);
    EXPECT_EQ(E2ESync::newerEpoch(third, std::nullopt), std::nullopt);
    EXPECT_EQ(opened(third), E2ESync::Opened::drop("unknown_epoch"));

    EXPECT_TRUE(E2ESync::mustWait(third, keysOf(me), {}));
    // Naming epoch 3 in the last argument ends the wait for it, so the event can go on to be
    // opened or dropped.
    EXPECT_FALSE(E2ESync::mustWait(third, keysOf(me), {3}));
    EXPECT_FALSE(E2ESync::mustWait(second, keysOf(me), {}));
    // newerEpoch finds nothing for a device without epochs, yet a sealed event still has to wait
    // there. The plain one below doesn't, as no key would change what happens to it.
    EXPECT_TRUE(E2ESync::mustWait(second, keysOf(me, {}), {}));
    EXPECT_TRUE(E2ESync::mustWait(second, std::nullopt, {}));
    EXPECT_FALSE(E2ESync::mustWait(plain, std::nullopt, {}));

    const auto site = [](std::optional<std::int64_t> epoch) {
        // Filled by position, so the order here has to follow the fields of Me.
        return E2ESync::Me{me, "Desk", true, true, {}, {}, epoch, false};
    };
    // Keys are needed when the profile's epoch is above the held one: 3 against 2 is, 2 against 2
    // isn't. A device without epochs doesn't count, even at 3, as it has to pair first.
    EXPECT_TRUE(E2ESync::needsKeys(site(3), keysOf(me)));
    EXPECT_FALSE(E2ESync::needsKeys(site(2), keysOf(me)));
    EXPECT_FALSE(E2ESync::needsKeys(site(std::nullopt), keysOf(me)));
    EXPECT_FALSE(E2ESync::needsKeys(site(3), keysOf(me, {})));
    EXPECT_FALSE(E2ESync::needsKeys(std::nullopt, keysOf(me)));
}

TEST(E2EOpenTest, DownloadedFilesOpenWithTheirKey)
{
    const E2ESync::FileSeal sealed = E2ESync::sealFile(QByteArray("file bytes"), "f.txt", "text/plain");
    const E2ESync::SealedFile entry = sealed.entry(fileID);
    // The entry holds the key as text, while openFile works with the raw bytes a delivered file
    // has.
    DeviceFiles::File file{fileID, "f.txt", "text/plain", 10, E2E::unb64(entry.key)};
    EXPECT_EQ(E2ESync::openFile(sealed.sealed, file), QByteArray("file bytes"));
    file.key = QByteArray(32, 'w');
    EXPECT_THROW(E2ESync::openFile(sealed.sealed, file), E2E::Failure);
    // A key of the wrong length fails in the same way as a wrong key of the right length, so
    // callers have one error to handle.
    file.key = QByteArray(31, 'w');
    EXPECT_THROW(E2ESync::openFile(sealed.sealed, file), E2E::Failure);
    // No key means the file was never sealed, so its bytes are returned as they are.
    file.key.reset();
    EXPECT_EQ(E2ESync::openFile(QByteArray("plain bytes"), file), QByteArray("plain bytes"));
}

} // namespace
} // namespace merrowby
