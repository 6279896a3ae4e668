/*
 * Checks what a device hands to the relay when it sends. sendBody seals value, alert, time and
 * file details under the keyring's current epoch and leaves routing fields readable, while
 * associated data ties the envelope to those fields. The tests rebuild that data on their own and
 * open the envelope with it, so a field bound wrongly shows up as a failure to open. Above it,
 * sendRecord chooses between a plain record, a sealed one and a refusal from the profile and the
 * keys, and files are sealed apart under keys of their own.
 */
#include "core/messaging/E2ESync.h"
#include "core/sealing/FileSealing.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The 250 ms are there on purpose: the sealed time must come out in whole seconds.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1772357400250, Qt::UTC); // 2026-03-01T09:30:00.250Z
const QString msgID = QStringLiteral("01KJMBQDE0ABCDEFGHJKMNPQRS");
const QByteArray epochKey(32, '\x2a');

E2ESync::Keys pairedKeys(const QString& publicID = QStringLiteral("dev_7k2m9q"))
{
    const QDateTime made = QDateTime::fromSecsSinceEpoch(1772000000, Qt::UTC);
    // Two epochs, so the tests can see which one seals: the newer, 2. The keyring is the same
    // whatever id is passed, which lets one device's record be opened with the default keys.
    return E2ESync::Keys::make(
        publicID, std::nullopt,
        E2E::Keyring({E2E::Epoch{1, E2E::b64(QByteArray(32, '\x01')), made}, E2E::Epoch{2, E2E::b64(epochKey), made}}));
}

// The sealed body of a record, opened with the associated data it should carry.
QByteArray bodyOf(const QByteArray& record, const QByteArray& aad)
{
    const JSONValue read = json(record.constData());
    // Throws E2E::Failure if the associated data differs from what the record was sealed with, so
    // a normal return already proves the binding.
    return E2E::open(*read["body"].stringValue(), pairedKeys().keyring, E2E::Purpose::Body, aad);
}

TEST(E2ESendTest, TheSealedRecordCarriesTheValueAlertTimeAndFileInsideTheEnvelope)
{
    const E2ESync::SealedFile file{"01KJMBQDE0FILEFILEFILEFILE", "notes.txt", "text/plain", 12,
                                   E2E::b64(QByteArray(32, 'k'))};
    const QByteArray record =
        E2ESync::sendBody(pairedKeys(), "com.a", "in", json(R"({"n": 1, "path": "a/b"})"), QStringLiteral("Hi"), file,
                          QStringLiteral("dev_abcdef"), msgID, std::nullopt, 3, now);
    const JSONValue read = json(record.constData());
    // A hop count of 3 was passed, yet no hops member appears, because no sending app was named.
    EXPECT_EQ(read.objectValue()->keys(),
              (QStringList{"app_id", "body", "file_id", "has_alert", "inbox", "msg_id", "to"}));
    EXPECT_EQ(read["file_id"], JSONValue(file.id));
    EXPECT_EQ(read["has_alert"], JSONValue(true));
    EXPECT_EQ(read["to"], JSONValue("dev_abcdef"));
    EXPECT_EQ(read["msg_id"], JSONValue(msgID));
    // The number after enc1 is the sealing epoch, so the receiver knows which key to take.
    EXPECT_TRUE(read["body"].stringValue()->startsWith(QStringLiteral("enc1.2.")));
    // The envelope is random base64url, which may hold any short text by chance: look outside it.
    const QByteArray outside = QByteArray(record).replace(read["body"].stringValue()->toUtf8(), "");
    EXPECT_FALSE(outside.contains("Hi")) << "the alert travels sealed only";
    EXPECT_FALSE(outside.contains("2026")) << "the relay sees no time of the sender";
    EXPECT_TRUE(record.startsWith(R"({"app_id":"com.a","body":"enc1.)")) << "compact, sorted";

    // App, inbox, sender, target and message id all have to match for the envelope to open.
    const QByteArray body =
        bodyOf(record, E2E::bodyAAD("com.a", "in", "dev_7k2m9q", QStringLiteral("dev_abcdef"), msgID));
    // Compared byte for byte: members sorted, slashes not escaped, and the time without its 250
    // ms.
    EXPECT_EQ(
        body,
        QByteArray(R"({"alert":"Hi","file":{"id":"01KJMBQDE0FILEFILEFILEFILE","key":")") + file.key.toLatin1()
            + R"(","name":"notes.txt","size":12,"type":"text/plain"},"sent_at":"2026-03-01T09:30:00Z","v":1,"value":{"n":1,"path":"a/b"}})");
}

TEST(E2ESendTest, TargetsAndSendingAppsChooseTheAssociatedData)
{
    struct Case {
        const char* name;
        std::optional<QString> to;
        std::optional<QString> fromApp;
        QByteArray aad;
        QStringList members;
    };
    // No target leaves the to member out. An empty one keeps the member and is bound as "*". A
    // send by an app uses other associated data, which also takes in the sending app and the hop
    // count.
    const Case cases[] = {
        {"all devices",
         std::nullopt,
         std::nullopt,
         E2E::bodyAAD("com.a", "in", "dev_7k2m9q", std::nullopt, msgID),
         {"app_id", "body", "has_alert", "inbox", "msg_id"}},
        {"an empty target",
         QString(""),
         std::nullopt,
         E2E::bodyAAD("com.a", "in", "dev_7k2m9q", QStringLiteral("*"), msgID),
         {"app_id", "body", "has_alert", "inbox", "msg_id", "to"}},
        {"an app's send",
         QStringLiteral("dev_abcdef"),
         QStringLiteral("com.b"),
         E2E::appAAD("com.a", "in", "com.b", "dev_7k2m9q", QStringLiteral("dev_abcdef"), msgID, 3),
         {"app_id", "body", "from_app", "has_alert", "hops", "inbox", "msg_id", "to"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hop count is 3 in each case, so its absence from the first two records comes from
        // the missing app and not from a zero.
        const QByteArray record = E2ESync::sendBody(pairedKeys(), "com.a", "in", JSONValue(), std::nullopt,
                                                    std::nullopt, c.to, msgID, c.fromApp, 3, now);
        const JSONValue read = json(record.constData());
        EXPECT_EQ(read.objectValue()->keys(), c.members);
        EXPECT_EQ(read["has_alert"], JSONValue(false));
        if (c.fromApp) {
            EXPECT_EQ(read["hops"], JSONValue(3));
        }
        // An absent alert or file leaves no member behind, but a null value is written out.
        EXPECT_EQ(bodyOf(record, c.aad), QByteArray(R"({"sent_at":"2026-03-01T09:30:00Z","v":1,"value":null})"));
        // The hop count is bound only into an app's send.
        if (c.fromApp) {
            // Changing 3 to 4 alone stops the envelope from opening, so a relay can't reset an
            // app's hop count unseen.
            EXPECT_THROW(bodyOf(record, E2E::appAAD("com.a", "in", "com.b", "dev_7k2m9q", c.to, msgID, 4)),
                         E2E::Failure);
        }
    }

    // Two sends of the same differ in their envelope only.
    const auto send = [] {
        // QString() is a null string, but the optional holds it, so it still counts as an alert.
        // Only nullopt means none.
        return json(E2ESync::sendBody(pairedKeys(), "com.a", "in", JSONValue(""), QString(), std::nullopt, std::nullopt,
                                      msgID, std::nullopt, 0, now)
                        .constData());
    };
    const JSONValue first = send();
    const JSONValue second = send();
    EXPECT_NE(first["body"], second["body"]);
    // The body is set to null on both sides, so everything outside the envelope has to be equal.
    EXPECT_EQ(first.merging({{"body", JSONValue()}}), second.merging({{"body", JSONValue()}}));
    EXPECT_EQ(first["has_alert"], JSONValue(true)) << "an empty alert is an alert";
}

TEST(E2ESendTest, SendsWithoutAUsableEpochOrWithABarInAFieldAreRefused)
{
    const auto sendWith = [](const E2ESync::Keys& keys, const QString& app) {
        return E2ESync::sendBody(keys, app, "in", JSONValue(1), std::nullopt, std::nullopt, std::nullopt, msgID,
                                 std::nullopt, 0, now);
    };
    try {
        sendWith(E2ESync::Keys::make("dev_7k2m9q", std::nullopt, {}), "com.a");
        ADD_FAILURE() << "sealed without an epoch";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure, E2ESync::Failure::notPaired());
    }
    // An epoch is present, but its key text is too short to be a key. The send must be refused
    // here as well, and not fall back to plain text.
    const E2ESync::Keys damaged =
        E2ESync::Keys::make("dev_7k2m9q", std::nullopt, E2E::Keyring({E2E::Epoch{5, QStringLiteral("short"), now}}));
    EXPECT_THROW(sendWith(damaged, "com.a"), E2ESync::Failure);
    try {
        sendWith(pairedKeys(), "com.a|x");
        ADD_FAILURE() << "a bar went into the associated data";
    } catch (const E2E::Failure& failure) {
        // This refusal comes from the E2E layer, which builds the associated data, so its type
        // differs from the two above.
        EXPECT_EQ(failure.reason(), QStringLiteral("malformed"));
    }
}

TEST(E2ESendTest, AFileIsSealedUnderAKeyOfItsOwn)
{
    const E2ESync::FileSeal empty = E2ESync::sealFile(QByteArray(), "empty.bin", "application/octet-stream");
    // Even an empty file gives 28 sealed bytes, while its entry states the plain size, 0.
    EXPECT_EQ(empty.sealed.size(), 28);
    EXPECT_EQ(empty.entry("01KJMBQDE0FILEFILEFILEFILE").size, 0);

    const QByteArray bytes("a picture's bytes");
    const E2ESync::FileSeal sealed = E2ESync::sealFile(bytes, "p.png", "image/png");
    const E2ESync::SealedFile entry = sealed.entry("01KJMBQDE0FILEFILEFILEFILE");
    // The key is random, so the entry's own is put in on the expected side. The checks below cover
    // it: 32 bytes make 43 base64url characters, and it has to open the file.
    EXPECT_EQ(entry,
              (E2ESync::SealedFile{"01KJMBQDE0FILEFILEFILEFILE", "p.png", "image/png", bytes.size(), entry.key}));
    EXPECT_EQ(entry.key.size(), 43);
    EXPECT_FALSE(sealed.sealed.contains(bytes));
    EXPECT_EQ(E2E::openFile(sealed.sealed, E2E::Key(*E2E::unb64(entry.key))), bytes);
    // Sealing the same bytes again gives another key, so sharing one file's key opens no other.
    EXPECT_NE(E2ESync::sealFile(bytes, "p.png", "image/png").entry("x").key, entry.key);
}

TEST(E2ESendTest, ADeviceThatMustSealNeverSendsInTheClear)
{
    const E2ESync::Me on{"dev_7k2m9q", "Desk", true, true, {}, {}, 2, false};
    const E2ESync::Me off{"dev_7k2m9q", "Desk", false, false, {}, {}, std::nullopt, false};
    const E2ESync::Keys unpaired = E2ESync::Keys::make("dev_7k2m9q", std::nullopt, {});
    // The message stays the same throughout; only the profile and the keys vary, so they alone
    // decide the outcome.
    const auto record = [](const std::optional<E2ESync::Me>& me, const std::optional<E2ESync::Keys>& keys) {
        return E2ESync::sendRecord(me, keys, "com.a", "in", JSONValue("secret value"), QStringLiteral("alert"),
                                   std::nullopt, std::nullopt, std::nullopt, 0, now);
    };
    struct Case {
        const char* name;
        std::optional<E2ESync::Me> me;
        std::optional<E2ESync::Keys> keys;
        enum { plain, sealed, refused } outcome;
    };
    // Plain text needs both sides to allow it: no profile that says on, and no paired keys. Paired
    // keys seal even before a profile is known. A profile that is on with missing, unpaired or
    // another device's keys is refused.
    const Case cases[] = {
        {"nothing known", std::nullopt, std::nullopt, Case::plain},
        {"encryption off, unpaired", off, unpaired, Case::plain},
        {"on without keys", on, std::nullopt, Case::refused},
        {"on with unpaired keys", on, unpaired, Case::refused},
        {"on with keys of another id", on, pairedKeys("dev_abcdef"), Case::refused},
        {"paired keys before any profile", std::nullopt, pairedKeys(), Case::sealed},
        {"on and paired", on, pairedKeys(), Case::sealed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outcome == Case::refused) {
            EXPECT_THROW(record(c.me, c.keys), E2ESync::Failure);
            continue;
        }
        const QByteArray bytes = record(c.me, c.keys);
        // One check for both outcomes: the value is readable in the record exactly when a plain
        // one is expected.
        EXPECT_EQ(bytes.contains("secret value"), c.outcome == Case::plain);
        // A plain record can be compared whole with the relay's own. A sealed one differs on each
        // send, so the check is that it got a 26-character id, which sendRecord makes itself since
        // none is passed in.
        if (c.outcome == Case::plain)
            EXPECT_EQ(bytes, Relay::sendBody("com.a", "in", JSONValue("secret value"), std::nullopt,
                                             QStringLiteral("alert"), std::nullopt, std::nullopt, 0));
        else
            EXPECT_EQ(json(bytes.constData())["msg_id"].stringValue()->size(), 26);
    }
}

} // namespace
} // namespace merrowby
