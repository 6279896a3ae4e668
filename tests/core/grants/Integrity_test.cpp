/*
 * Checks how Integrity gets its key from a secret store and uses it to sign files and judge them
 * later, with small lambdas playing the store. writeSigned() puts a hex code in a side file, the
 * file's name plus ".mac"; verifyMAC() answers with a Lookup whose kind is Found with the content,
 * Missing, Unavailable, or Waiting while there is no key. An instance caches the key it found and
 * remembers what it wrote without one. Tests that need the view of another process therefore build
 * a second instance with the same key.
 */
#include "core/grants/Integrity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace merrowby {

namespace {

using Kind = Integrity::Lookup::Kind;

// Bytes 0 to 31 in order. The expected codes below were computed with exactly this key, so
// changing it means replacing them all.
QByteArray fixedKey()
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(i));
    return key;
}

// The lookup always finds the key, and save refuses, so nothing can put another key in its place.
// The lambda holds its own copy, so the instance may outlive the argument.
Integrity withKey(const QByteArray& key)
{
    return Integrity([key] { return Integrity::Lookup::found(key); }, [](const QByteArray&) { return false; });
}

// Answers Unavailable, not Missing. The difference matters: a missing key can be made, while a
// store that can't be read may still hold one.
Integrity withoutKey()
{
    return Integrity([] { return Integrity::Lookup::unavailable(); }, [](const QByteArray&) { return false; });
}

// Changes a file without touching its side file, which is how the tests bring the two out of step.
// ASSERT_TRUE only leaves this helper: after a failed open the calling test records the failure
// and goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    // QFile does not create folders, so opening a file in a new one would fail without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, just like an empty one. Tests that care whether a
// side file is there ask QFileInfo::exists() instead.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(IntegrityTest, CodeIsTheFrozenHMACOfLabelScopeNameAndContent)
{
    // Stored codes depend on this exact message layout and label.
    const Integrity integrity = withKey(fixedKey());
    EXPECT_EQ(integrity.code(R"({"theme":"dark"})", "notes", "settings.json"),
              QString("34e892c59ba1ad3318eb4db240162ea04f23d35db4d375f77c0b6ab057cfbaec"));
    // Empty content still has a code, as scope and name are part of the message.
    EXPECT_EQ(integrity.code("", "_root", "connections.json"),
              QString("eaeae57914a5da8ba6163cf360966ca59322b737ecac2de80fa9c0c58d138b67"));
    EXPECT_EQ(withoutKey().code("x", "notes", "settings.json"), std::nullopt);
    // Each byte gives two digits, leading zero included: 0x0f becomes "0f". The length 4 has to be
    // passed because the literal starts with a zero byte, where a C string would end.
    EXPECT_EQ(Integrity::hex(QByteArray("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(IntegrityTest, HMACMatchesTheRFC4231Vectors)
{
    // Longer than the 64-byte block of SHA-256, so HMAC has to hash the key before using it. The
    // shorter keys in the table take the other path and are padded.
    const QByteArray longKey(131, '\xaa');
    const struct {
        QByteArray key;
        QByteArray data;
        const char* mac;
    } cases[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), QByteArray(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {longKey,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        const std::optional<QByteArray> mac = Integrity::hmac(c.key, c.data);
        // The result is an optional, and reading it when empty would be undefined, so the test
        // stops here if there is none.
        ASSERT_TRUE(mac);
        EXPECT_EQ(Integrity::hex(*mac), QString::fromLatin1(c.mac));
    }
}

// Asking for a key never creates one here: key() stays empty until makeKey() is called, and
// afterwards lookup() returns the same 32 bytes that key() does.
TEST(IntegrityTest, MemoryStoreHasNoKeyUntilOneIsMade)
{
    const Integrity integrity = Integrity::memory();
    EXPECT_EQ(integrity.lookup().kind, Kind::Missing);
    EXPECT_EQ(integrity.key(), std::nullopt);

    ASSERT_TRUE(integrity.makeKey());
    const Integrity::Lookup stored = integrity.lookup();
    EXPECT_EQ(stored.kind, Kind::Found);
    EXPECT_EQ(stored.bytes.size(), 32);
    EXPECT_EQ(integrity.key(), stored.bytes);
    // A copy shares the cache; a new instance over the same lookup finds the stored key.
    const Integrity copy = integrity;
    EXPECT_EQ(copy.key(), stored.bytes);
    EXPECT_EQ(Integrity(integrity.lookup, integrity.save).key(), stored.bytes);
}

// The clock is passed in as a function, so the test moves time by changing a variable and never
// sleeps. Store answer and clock are captured by reference for that reason.
TEST(IntegrityTest, FailedLookupIsRepeatedAtMostOnceAMinute)
{
    int lookups = 0;
    Integrity::Lookup answer = Integrity::Lookup::unavailable();
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const Integrity integrity(
        [&] {
            ++lookups;
            return answer;
        },
        [](const QByteArray&) { return true; }, [&] { return now; });

    EXPECT_EQ(integrity.key(), std::nullopt);
    // One millisecond short of the minute: the failure is still remembered, so the count stays at
    // 1. The next millisecond makes it 60000 and the store is asked again.
    now = now.addMSecs(59999);
    EXPECT_EQ(integrity.key(), std::nullopt);
    EXPECT_EQ(lookups, 1);

    now = now.addMSecs(1);
    answer = Integrity::Lookup::missing();
    EXPECT_EQ(integrity.key(), std::nullopt);
    EXPECT_EQ(lookups, 2);

    // A full minute after the second lookup the store is asked a third time and now has the key.
    now = now.addSecs(60);
    answer = Integrity::Lookup::found(fixedKey());
    EXPECT_EQ(integrity.key(), fixedKey());
    // Found keys are cached for good.
    answer = Integrity::Lookup::unavailable();
    // An hour later the store no longer answers. Without the cache this call would be a fourth
    // lookup and return nothing.
    now = now.addSecs(3600);
    EXPECT_EQ(integrity.key(), fixedKey());
    EXPECT_EQ(lookups, 3);
}

// When save fails, makeKey() returns false and keeps nothing. Files signed with a key held only in
// memory could not be verified after a restart.
TEST(IntegrityTest, KeyThatCannotBeSavedIsNotUsed)
{
    int lookups = 0;
    const Integrity integrity(
        [&] {
            ++lookups;
            return Integrity::Lookup::missing();
        },
        [](const QByteArray&) { return false; });
    EXPECT_FALSE(integrity.makeKey());
    EXPECT_EQ(integrity.key(), std::nullopt);
    // One lookup covers both calls: key() right after the failed makeKey() does not go back to the
    // store.
    EXPECT_EQ(lookups, 1);
}

TEST(IntegrityTest, SecretStoreItemHoldsTheKeyInBase64)
{
    struct Item {
        QString value;
        QString label;
    };
    // Keyed by service and account, like entries of a real secret store.
    std::map<std::pair<QString, QString>, Item> items;
    bool reachable = true;
    // Tells a store that can't be reached from one that has no such item, and returns the stored
    // text as it is; decoding it is left to keychain().
    auto read = [&](const QString& service, const QString& account) {
        if (!reachable)
            return Integrity::Lookup::unavailable();
        const auto found = items.find({service, account});
        return found == items.end() ? Integrity::Lookup::missing()
                                    : Integrity::Lookup::found(found->second.value.toUtf8());
    };
    auto write = [&](const QString& service, const QString& account, const QString& value, const QString& label) {
        items[{service, account}] = Item{value, label};
        return true;
    };

    const Integrity integrity = Integrity::keychain(read, write);
    EXPECT_EQ(integrity.lookup().kind, Kind::Missing);
    ASSERT_TRUE(integrity.makeKey());
    // at() throws when the item was saved under other names, so this line also fixes the service
    // and account under which existing keys are found.
    const Item& item = items.at({"com.merrowby.integrity", "key"});
    EXPECT_EQ(item.label, "Merrowby integrity key");
    // 32 bytes make 11 groups of up to three, and each becomes four Base64 characters with
    // padding: 11 x 4 = 44.
    EXPECT_EQ(item.value.size(), 44);
    // The lookup returns the decoded bytes, although the item holds text.
    EXPECT_EQ(integrity.lookup(), Integrity::Lookup::found(*integrity.key()));
    EXPECT_EQ(QByteArray::fromBase64(item.value.toLatin1()), *integrity.key());

    // An item that doesn't decode to a key counts as Missing, the kind for which a new key can be
    // made. A store out of reach, tested next, stays Unavailable.
    items[{"com.merrowby.integrity", "key"}].value = "not base64!";
    EXPECT_EQ(integrity.lookup().kind, Kind::Missing);
    reachable = false;
    EXPECT_EQ(integrity.lookup().kind, Kind::Unavailable);
}

TEST(IntegrityTest, SignedWriteThenReadAndWhatBreaksIt)
{
    QTemporaryDir temp;
    const Integrity integrity = withKey(fixedKey());
    const QString settings = temp.filePath("apps/notes/settings.json");
    const QByteArray content = R"({"theme":"dark"})";

    integrity.writeSigned(content, settings, "notes"); // creates the missing folders
    EXPECT_EQ(contents(settings), content);
    EXPECT_EQ(contents(settings + ".mac"),
              QByteArray("34e892c59ba1ad3318eb4db240162ea04f23d35db4d375f77c0b6ab057cfbaec"));
    // Found carries the content, so a caller gets it from the check without reading the file
    // itself.
    EXPECT_EQ(integrity.verifyMAC(settings, "notes"), Integrity::Lookup::found(content));

    // Kept aside because the cases below overwrite the side file.
    const QByteArray code = contents(settings + ".mac");
    struct Case {
        const char* name;
        QByteArray side;
        Kind kind;
    };
    // Case and surrounding whitespace in the side file are forgiven; the 64 hex digits are not.
    // With 63 digits, a "g" or nothing at all the answer is the same Unavailable as for a
    // well-formed code that doesn't match.
    const Case cases[] = {
        {"upper-case digits", code.toUpper(), Kind::Found},
        {"trailing line feed", code + "\n", Kind::Found},
        {"surrounding blanks", "  " + code + " \r\n", Kind::Found},
        {"another code", QByteArray(64, 'a'), Kind::Unavailable},
        {"one digit short", code.left(63), Kind::Unavailable},
        {"not hexadecimal", code.left(63) + "g", Kind::Unavailable},
        {"empty", "", Kind::Unavailable},
    };
    for (const Case& c : cases) {
        writeBytes(settings + ".mac", c.side);
        EXPECT_EQ(integrity.verifyMAC(settings, "notes").kind, c.kind) << c.name;
    }

    // The last case left the side file empty. The right code is restored first, so that the
    // changed content alone causes the refusal.
    writeBytes(settings + ".mac", code);
    writeBytes(settings, R"({"theme":"light"})");
    EXPECT_EQ(integrity.verifyMAC(settings, "notes").kind, Kind::Unavailable);
}

// Scope and file name go into the code, so a file and its side file can't be carried to another
// place together and still verify.
TEST(IntegrityTest, CodeBindsScopeAndFileName)
{
    QTemporaryDir temp;
    const Integrity integrity = withKey(fixedKey());
    const QString notes = temp.filePath("apps/notes/");
    const QString diary = temp.filePath("apps/diary/");
    integrity.writeSigned("{}", notes + "settings.json", "notes");
    integrity.writeSigned("{}", notes + "grants.json", "notes");

    // Copied with its side file into another app's folder.
    writeBytes(diary + "settings.json", contents(notes + "settings.json"));
    writeBytes(diary + "settings.json.mac", contents(notes + "settings.json.mac"));
    // Content and name are the same as in the original; only the scope differs, 'diary' here
    // against 'notes' when it was signed.
    EXPECT_EQ(integrity.verifyMAC(diary + "settings.json", "diary").kind, Kind::Unavailable);

    // Moved to another name with its side file.
    QFile::remove(notes + "settings.json");
    QFile::remove(notes + "settings.json.mac");
    // QFile::rename does not replace an existing file, so the old pair had to be removed before
    // this.
    QFile::rename(notes + "grants.json", notes + "settings.json");
    QFile::rename(notes + "grants.json.mac", notes + "settings.json.mac");
    // Both files held "{}" under the same scope, so nothing but the name, grants.json against
    // settings.json, makes the code wrong.
    EXPECT_EQ(integrity.verifyMAC(notes + "settings.json", "notes").kind, Kind::Unavailable);
}

TEST(IntegrityTest, MissingOnlyWhenNeitherFileNorSideFileExists)
{
    QTemporaryDir temp;
    const Integrity integrity = withKey(fixedKey());
    const QString file = temp.filePath("connections.json");

    EXPECT_EQ(integrity.verifyMAC(file, "_root"), Integrity::Lookup::missing());
    writeBytes(file, "{}");
    // A file without a side file is refused, not reported as Missing, which would make it look as
    // if nothing had been written yet.
    EXPECT_EQ(integrity.verifyMAC(file, "_root").kind, Kind::Unavailable);
    integrity.writeSigned("{}", file, "_root");
    QFile::remove(file);
    // The side file left behind shows that there was a file once, so its loss is noticed as well.
    EXPECT_EQ(integrity.verifyMAC(file, "_root").kind, Kind::Unavailable);
    // A side file that isn't UTF-8 text counts as absent.
    writeBytes(file + ".mac", "\xff\xfe");
    EXPECT_EQ(integrity.verifyMAC(file, "_root"), Integrity::Lookup::missing());
}

TEST(IntegrityTest, WithoutKeyWritesLeaveFilesUnsigned)
{
    QTemporaryDir temp;
    const QString file = temp.filePath("apps/notes/grants.json");
    // Leaves a valid side file in place, so the write without a key has an old code to deal with.
    withKey(fixedKey()).writeSigned("{}", file, "notes");
    ASSERT_TRUE(QFileInfo::exists(file + ".mac"));

    const Integrity keyless = withoutKey();
    keyless.writeSigned("{\"granted\":[]}", file, "notes");
    EXPECT_EQ(contents(file), "{\"granted\":[]}");
    // The old side file has to go: its code belongs to the earlier content and would make the new
    // one look changed.
    EXPECT_FALSE(QFileInfo::exists(file + ".mac"));
    // Without a key nothing can be told changed: the file waits for the key to be checked.
    EXPECT_EQ(keyless.verifyMAC(file, "notes").kind, Kind::Waiting);
    // Another process, which didn't write it, refuses the unsigned file.
    EXPECT_EQ(withKey(fixedKey()).verifyMAC(file, "notes").kind, Kind::Unavailable);
}

// An instance without a key remembers the content it wrote. Of the three files one stays as
// written, one is changed behind its back and one is deleted, and only the first may be signed
// once the key is there.
TEST(IntegrityTest, FilesWrittenWithoutAKeyAreSignedWhenItComesUnlessChangedSince)
{
    QTemporaryDir temp;
    const QString kept = temp.filePath("apps/notes/grants.json");
    const QString changed = temp.filePath("apps/notes/settings.json");
    const QString gone = temp.filePath("apps/diary/grants.json");
    const Integrity keyless = withoutKey();
    keyless.writeSigned(R"({"granted":["notify"]})", kept, "notes");
    keyless.writeSigned(R"({"theme":"dark"})", changed, "notes");
    keyless.writeSigned("{}", gone, "diary");
    writeBytes(changed, R"({"theme":"light"})");
    QFile::remove(gone);
    EXPECT_EQ(keyless.signWaiting(), 0) << "nothing is signed before there is a key";

    // The key comes: the process signs what it wrote itself, and only that.
    keyless.remember(fixedKey());
    // Found even before there is a side file: the instance compares the file with its own record
    // of the write. The changed file no longer matches that record.
    EXPECT_EQ(keyless.verifyMAC(kept, "notes"), Integrity::Lookup::found(R"({"granted":["notify"]})"));
    EXPECT_EQ(keyless.verifyMAC(changed, "notes").kind, Kind::Unavailable);
    // Only the kept file counts: the changed one is left unsigned and the deleted one is passed
    // over without an error.
    EXPECT_EQ(keyless.signWaiting(), 1);
    // A new instance has no record of those writes and depends on the side files alone.
    const Integrity later = withKey(fixedKey());
    EXPECT_EQ(later.verifyMAC(kept, "notes"), Integrity::Lookup::found(R"({"granted":["notify"]})"));
    EXPECT_EQ(later.verifyMAC(changed, "notes").kind, Kind::Unavailable);
    EXPECT_FALSE(QFileInfo::exists(gone + ".mac"));
    EXPECT_EQ(keyless.signWaiting(), 0) << "each file is signed once";
}

TEST(IntegrityTest, AskedInTheBackgroundNoCallerWaitsForTheSecretStore)
{
    // The store holds its answer until the test lets it go, as a keyring does while its unlock
    // prompt is open.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        // Set by the callback from the worker, under the lock; empty until the outcome is
        // reported.
        std::optional<Integrity::Obtained> heard;
        int lookups = 0;
    };
    struct Case {
        const char* name;
        Integrity::Lookup answer;
        bool saves;
        Integrity::Obtained obtained;
        bool keyed;
    };
    // A key is made only when the store says that it has none and the new one can be saved. The
    // last row would allow saving, yet nothing is made, because an unreadable store might still
    // hold a key.
    const Case cases[] = {
        {"stored key", Integrity::Lookup::found(fixedKey()), false, Integrity::Obtained::Found, true},
        {"no key: one made", Integrity::Lookup::missing(), true, Integrity::Obtained::Made, true},
        {"no key, none saved", Integrity::Lookup::missing(), false, Integrity::Obtained::Failed, false},
        {"store unreadable", Integrity::Lookup::unavailable(), true, Integrity::Obtained::Unavailable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared with the lookup and the callback by value, so the gate stays alive if a worker is
        // still using it when this turn of the loop ends.
        auto gate = std::make_shared<Gate>();
        const Integrity integrity(
            [gate, answer = c.answer] {
                std::unique_lock hold(gate->lock);
                ++gate->lookups;
                // Waiting gives up the lock, so the test can take it to open the gate. The
                // condition also covers a worker that arrives after the opening.
                gate->changed.wait(hold, [&] { return gate->open; });
                return answer;
            },
            [saves = c.saves](const QByteArray&) { return saves; }, {}, Integrity::Asking::inBackground);
        // Registered before the first ask, so the outcome can't arrive with nobody listening.
        integrity.onObtained([gate](Integrity::Obtained outcome) {
            std::lock_guard hold(gate->lock);
            gate->heard = outcome;
            gate->changed.notify_all();
        });

        // Returns at once while the store holds its answer; asking again starts no second ask.
        EXPECT_EQ(integrity.key(), std::nullopt);
        EXPECT_TRUE(integrity.obtaining());
        EXPECT_EQ(integrity.code("{}", "notes", "grants.json"), std::nullopt);
        integrity.obtainInBackground();

        // The lock is held from here until wait_for() releases it, so the worker can't report
        // between the opening and the wait.
        std::unique_lock hold(gate->lock);
        gate->open = true;
        gate->changed.notify_all();
        // The same condition variable serves both directions, so the wait checks for the outcome
        // itself. The limit turns an answer that never comes into a failed test instead of a hang.
        ASSERT_TRUE(gate->changed.wait_for(hold, std::chrono::seconds(10), [&] { return gate->heard.has_value(); }));
        EXPECT_EQ(*gate->heard, c.obtained);
        EXPECT_EQ(gate->lookups, 1);
        hold.unlock();
        EXPECT_EQ(integrity.cachedKey().has_value(), c.keyed);
        // Only this row has known bytes to compare with; a made key is new each time.
        if (c.obtained == Integrity::Obtained::Found) {
            EXPECT_EQ(integrity.key(), fixedKey());
        }
    }
}

// Both the file and its side file pass through the given functions: after one signed write the map
// holds two entries and nothing is written under /store.
TEST(IntegrityTest, GoesThroughTheFileAccessItIsGiven)
{
    std::map<QString, QByteArray> files;
    // An absent file is nullopt and not empty bytes, so it can be told from an empty file.
    const Integrity::ReadFile read = [&](const QString& file) -> std::optional<QByteArray> {
        const auto found = files.find(file);
        return found == files.end() ? std::nullopt : std::optional(found->second);
    };
    const Integrity::WriteFile write = [&](const QByteArray& bytes, const QString& file) { files[file] = bytes; };
    const Integrity integrity = withKey(fixedKey());
    integrity.writeSigned(R"({"theme":"dark"})", "/store/apps/notes/settings.json", "notes", write);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files["/store/apps/notes/settings.json.mac"],
              "34e892c59ba1ad3318eb4db240162ea04f23d35db4d375f77c0b6ab057cfbaec");
    EXPECT_EQ(integrity.verifyMAC("/store/apps/notes/settings.json", "notes", read),
              Integrity::Lookup::found(R"({"theme":"dark"})"));
}

// Two separate calls of ephemeral() agree on the key, as the second verifies what the first
// signed. Any other key refuses the file.
TEST(IntegrityTest, EphemeralVerifiesItsOwnCodes)
{
    QTemporaryDir temp;
    const QString file = temp.filePath("apps/notes/shortcuts.json");
    Integrity::ephemeral().writeSigned("[]", file, "notes");
    EXPECT_EQ(Integrity::ephemeral().verifyMAC(file, "notes"), Integrity::Lookup::found("[]"));
    EXPECT_EQ(withKey(fixedKey()).verifyMAC(file, "notes").kind, Kind::Unavailable);
}

} // namespace
} // namespace merrowby
