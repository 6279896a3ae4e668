/*
 * Checks how a store signs its files with a key from a keyring and how it notices files that
 * changed without it. The first tests run migrateIntegrity() on roots in different states: it
 * looks the key up, makes one if it is missing, signs what it finds and leaves a marker so that
 * this happens once. The keyring is a pair of lambdas around a shared key, so each test decides
 * what a lookup finds and whether a save succeeds. The StoreReview tests start with a key, save
 * through the store, edit the files directly and expect refusal until the change is accepted or
 * cleared.
 */
#include "core/grants/EventLog.h"
#include "core/grants/GrantRecord.h"
#include "core/store/StoreFiles.h"
#include "tests/core/TestText.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace merrowby {

namespace {

using namespace StoreTestSupport;
using Kind = IntegrityMigration::Kind;

// A key store that holds `key` (none: empty) and records saves; `saves` false refuses them.
Integrity storeWith(std::optional<QByteArray> key, bool saves = true, bool readable = true)
{
    // Shared by both lambdas, so a key saved through the second is found by the next lookup
    // through the first, and it lives on after this function returns.
    auto held = std::make_shared<std::optional<QByteArray>>(std::move(key));
    return Integrity(
        [held, readable] {
            // Unavailable isn't the same as missing. A missing key leads to a new one, while a
            // keyring that can't be read must leave everything alone, as the real key may still be
            // in it.
            if (!readable)
                return Integrity::Lookup::unavailable();
            return *held ? Integrity::Lookup::found(**held) : Integrity::Lookup::missing();
        },
        [held, saves](const QByteArray& made) {
            if (saves)
                *held = made;
            return saves;
        });
}

// The extra 900 ms show that times are stored as whole seconds and cut off, not rounded: the
// marker holds 1766000000, not 1766000001.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1766000000).addMSecs(900);

// Writes an older store's files without any codes: returns the files and their scopes.
std::vector<StoreFiles::ProtectedFile> olderStore(const QString& root)
{
    put(root + "/connections.json", R"({"gh": {"kind": "bearer"}})");
    put(root + "/apps/notes/app.json", R"({"app": "notes"})");
    put(root + "/apps/notes/grants.json", R"({"granted": [], "approved_at": 1})");
    put(root + "/apps/notes/settings.json", R"({"a": 1})");
    put(root + "/scratch/draft/settings.json", R"({"b": 2})");
    // The folder name differs from the id in the document on purpose. The scope must be the id,
    // "old-notes", and not "notes-2025".
    put(root + "/archived/notes-2025/app.json", R"({"app": "old-notes"})");
    put(root + "/archived/notes-2025/grants.json", R"({"granted": [], "approved_at": 2})");
    // There is no app.json here, so no id and no scope to sign under. This file is missing from
    // the returned list and must stay unsigned.
    put(root + "/archived/broken/grants.json", R"({"granted": [], "approved_at": 3})");
    // connections.json comes first because a test compares it with the front of the store's own
    // list. The app.json files aren't protected and don't appear.
    return {{root + "/connections.json", "_root"},
            {root + "/apps/notes/grants.json", "notes"},
            {root + "/apps/notes/settings.json", "notes"},
            {root + "/scratch/draft/settings.json", "draft"},
            {root + "/archived/notes-2025/grants.json", "old-notes"}};
}

// Starting without a key, the first run makes one, signs the five files and writes the marker.
// Later runs find the key and do nothing.
TEST(StoreIntegrity, MigrationSignsAnOlderStoreOnce)
{
    QTemporaryDir temp;
    const QString root = temp.filePath("Merrowby");
    const StoreFiles store(root, storeWith(std::nullopt));
    const std::vector<StoreFiles::ProtectedFile> files = olderStore(root);

    EXPECT_EQ(store.migrateIntegrity(now, true), (IntegrityMigration{Kind::Signed, 5}));
    for (const auto& file : files) {
        SCOPED_TRACE(file.file.toStdString());
        // The scope takes part in the check, so it has to be the one the file was signed under.
        EXPECT_EQ(store.verifyMAC(file.file, file.scope).kind, Integrity::Lookup::Kind::Found);
    }
    EXPECT_FALSE(QFileInfo::exists(root + "/archived/broken/grants.json.mac"));
    EXPECT_EQ(contents(root + "/integrity.json"), QByteArray("{\n  \"migrated_at\": 1766000000,\n  \"version\": 1\n}"));
    // Found now, marker written: nothing more to do with either flag.
    EXPECT_EQ(store.migrateIntegrity(now, true), IntegrityMigration{Kind::None});
    EXPECT_EQ(store.migrateIntegrity(now, false), IntegrityMigration{Kind::None});

    // The archived app is listed under the id in its document; the one without is skipped.
    const std::vector<StoreFiles::ProtectedFile> listed = store.protectedFiles();
    EXPECT_EQ(listed.front(), files.front());
    // This settings.json was never written. The list names the places to protect, whether or not a
    // file is there, while existingMACs() below counts only the five codes really on disk.
    EXPECT_EQ(std::count(listed.begin(), listed.end(),
                         StoreFiles::ProtectedFile{root + "/archived/notes-2025/settings.json", "old-notes"}),
              1);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const auto& f) { return f.file.contains("broken"); }), 0);
    EXPECT_EQ(store.existingMACs().size(), 5);
}

// With the key missing, a marker means the key was lost, and so do leftover codes when the flag is
// on; otherwise the store counts as older and is signed. With the key found, a marker or the flag
// means the work is done, and without either the files are signed. An unreadable keyring or a
// failed save changes nothing on disk.
TEST(StoreIntegrity, MigrationOutcomes)
{
    const QByteArray key(32, 'k');
    const struct {
        const char* name;
        Integrity integrity;
        // Passed as the second argument of migrateIntegrity().
        bool flag;
        // Whether integrity.json exists before the run.
        bool marker;
        // Whether connections.json already has a code beside it.
        bool sideFiles;
        IntegrityMigration expected;
        // Whether the run is expected to write the marker.
        bool rewrites;
    } cases[] = {
        {"empty store", storeWith(std::nullopt), true, false, false, {Kind::Signed, 0}, true},
        {"lost key, codes left", storeWith(std::nullopt), true, false, true, {Kind::KeyReplaced}, false},
        {"lost key, codes but no marker, flag off",
         storeWith(std::nullopt),
         false,
         false,
         true,
         {Kind::Signed, 1},
         true},
        {"lost key, marker", storeWith(std::nullopt), false, true, false, {Kind::KeyReplaced}, false},
        {"keyring unreadable", storeWith(std::nullopt, true, false), true, false, false, {Kind::Unavailable}, false},
        {"key can't be saved", storeWith(std::nullopt, false), true, false, false, {Kind::Failed}, false},
        {"key found, flag on", storeWith(key), true, false, false, {Kind::None}, false},
        {"key found, marker", storeWith(key), false, true, false, {Kind::None}, false},
        {"key found, flag off, no marker", storeWith(key), false, false, false, {Kind::Signed, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString root = temp.filePath("Merrowby");
        const StoreFiles store(root, c.integrity);
        put(root + "/connections.json", "{}");
        if (c.sideFiles)
            put(root + "/connections.json.mac", QByteArray(64, '0'));
        if (c.marker)
            put(root + "/integrity.json", "{}");
        // The empty store case needs nothing to sign, so the file just written goes again and only
        // the root folder remains.
        if (c.expected.kind == Kind::Signed && c.expected.count == 0)
            QFile::remove(root + "/connections.json");

        EXPECT_EQ(store.migrateIntegrity(now, c.flag), c.expected);
        const std::optional<QByteArray> side = contents(root + "/connections.json.mac");
        if (c.rewrites) {
            EXPECT_EQ(contents(root + "/integrity.json").value_or("").contains("\"version\": 1"), true);
        } else {
            // When nothing is to be written, the marker exists only if the case put it there, and
            // an old code keeps its exact bytes. A lost key must not cause files to be signed
            // again unnoticed.
            EXPECT_EQ(QFileInfo::exists(root + "/integrity.json"), c.marker);
            EXPECT_EQ(side, c.sideFiles ? std::optional(QByteArray(64, '0')) : std::nullopt);
        }
    }
}

// A run that ends after the keyring saved its new key and before it signed anything: the next
// run, finding the key, signs the store as the first would have. A note that isn't that run's
// (none, garbage, or one made under another key) leaves the store unsigned as before, and a key
// made over codes made before notes nothing.
TEST(StoreIntegrity, AKeySavedByARunThatEndedBeforeSigningSignsTheStoreNextTime)
{
    // Unlike storeWith(), the key is held by the caller, so two stores can use one keyring in
    // turn, like two runs of the program.
    const auto keyring = [](std::shared_ptr<std::optional<QByteArray>> held, bool ends) {
        return Integrity([held] { return *held ? Integrity::Lookup::found(**held) : Integrity::Lookup::missing(); },
                         // Saved, then the run ends: nothing after the save happens.
                         [held, ends](const QByteArray& made) {
                             *held = made;
                             // The key is already saved when this says false. The store sees a
                             // failed save and stops, which leaves the disk as if the run had
                             // ended at that moment.
                             return !ends;
                         });
    };
    // Plays the run that ends early and returns the keyring it leaves. In the root it leaves
    // integrity.signing, the note from which the next run can tell that the signing is still owed.
    const auto interrupted = [&](const QString& root) {
        auto held = std::make_shared<std::optional<QByteArray>>();
        EXPECT_EQ(StoreFiles(root, keyring(held, true)).migrateIntegrity(now, true), IntegrityMigration{Kind::Failed});
        return held;
    };
    {
        QTemporaryDir temp;
        const QString root = temp.filePath("Merrowby");
        const std::vector<StoreFiles::ProtectedFile> files = olderStore(root);
        const auto held = interrupted(root);
        ASSERT_TRUE(held->has_value());
        const StoreFiles next(root, keyring(held, false));
        // No codes and no marker yet: the first run got no further than the key and the note.
        EXPECT_TRUE(next.existingMACs().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(root + "/integrity.json"));
        // With the flag on, a found key would normally mean None, as in the table above. The note
        // is what makes this run sign all five files.
        EXPECT_EQ(next.migrateIntegrity(now, true), (IntegrityMigration{Kind::Signed, 5}));
        for (const auto& file : files) {
            SCOPED_TRACE(file.file.toStdString());
            EXPECT_EQ(next.verifyMAC(file.file, file.scope).kind, Integrity::Lookup::Kind::Found);
        }
        // The note is used up by the signing, so it can't cause a second one.
        EXPECT_FALSE(QFileInfo::exists(root + "/integrity.signing"));
        EXPECT_EQ(next.migrateIntegrity(now, true), IntegrityMigration{Kind::None});
    }
    {
        // What changed after the note isn't signed, nor is it when the note is put back later.
        QTemporaryDir temp;
        const QString root = temp.filePath("Merrowby");
        olderStore(root);
        const auto held = interrupted(root);
        const std::optional<QByteArray> note = contents(root + "/integrity.signing");
        ASSERT_TRUE(note.has_value());
        // Changed between the two runs. The note covers what the files held when it was made, so
        // this one no longer matches: four of the five are signed, and grants.json is reported as
        // changed.
        put(root + "/apps/notes/grants.json", R"({"granted": ["network"], "approved_at": 1})");
        const StoreFiles next(root, keyring(held, false));
        EXPECT_EQ(next.migrateIntegrity(now, true), (IntegrityMigration{Kind::Signed, 4}));
        EXPECT_EQ(next.changedOutside("notes"), QStringList{"grants.json"});
        put(root + "/apps/notes/settings.json", R"({"a": 2})");
        // With the marker in place the next run would do nothing, so it has to go before the old
        // note can be tried again.
        QFile::remove(root + "/integrity.json");
        put(root + "/integrity.signing", *note);
        // The note is genuine but old. grants.json and settings.json both differ from what it
        // covers, which leaves three of five to sign; bringing back a note never signs newer
        // content.
        EXPECT_EQ(next.migrateIntegrity(now, true), (IntegrityMigration{Kind::Signed, 3}));
        EXPECT_EQ(next.changedOutside("notes"), (QStringList{"grants.json", "settings.json"}));
    }
    // In all three cases the key is found, the flag is on and there is no marker, so only a valid
    // note could lead to signing.
    for (const char* stranger : {"no note", "a note of garbage", "another key's note"}) {
        SCOPED_TRACE(stranger);
        QTemporaryDir temp;
        const QString root = temp.filePath("Merrowby");
        olderStore(root);
        auto held = std::make_shared<std::optional<QByteArray>>(QByteArray(32, 'k'));
        if (QByteArray(stranger) == "a note of garbage")
            put(root + "/integrity.signing", QByteArray(64, 'a'));
        if (QByteArray(stranger) == "another key's note") {
            // Makes a real note with the key of an interrupted run, then swaps the key, so the
            // note is well formed but belongs to another one.
            held = interrupted(root);
            *held = QByteArray(32, 'o');
        }
        const StoreFiles next(root, keyring(held, false));
        EXPECT_EQ(next.migrateIntegrity(now, true), IntegrityMigration{Kind::None});
        EXPECT_TRUE(next.existingMACs().isEmpty());
    }
    {
        QTemporaryDir temp;
        const QString root = temp.filePath("Merrowby");
        olderStore(root);
        // A code without a key means that a key was lost. The run reports that and leaves no note,
        // because a note would let the next run sign files nobody has looked at.
        put(root + "/connections.json.mac", QByteArray(64, '0'));
        auto held = std::make_shared<std::optional<QByteArray>>();
        EXPECT_EQ(StoreFiles(root, keyring(held, false)).migrateIntegrity(now, true),
                  IntegrityMigration{Kind::KeyReplaced});
        EXPECT_FALSE(QFileInfo::exists(root + "/integrity.signing"));
    }
    {
        // Codes that appear while the key is asked for: the note made with it goes too.
        QTemporaryDir temp;
        const QString root = temp.filePath("Merrowby");
        olderStore(root);
        auto held = std::make_shared<std::optional<QByteArray>>();
        const Integrity appearing(
            [held] { return *held ? Integrity::Lookup::found(**held) : Integrity::Lookup::missing(); },
            [held, root](const QByteArray& made) {
                // The code appears inside the save, after the run has begun on a store without
                // codes. The store therefore has to look for codes once more after saving the key,
                // and the outcome must be KeyReplaced, not Signed.
                put(root + "/connections.json.mac", QByteArray(64, '0'));
                *held = made;
                return true;
            });
        EXPECT_EQ(StoreFiles(root, appearing).migrateIntegrity(now, true), IntegrityMigration{Kind::KeyReplaced});
        EXPECT_FALSE(QFileInfo::exists(root + "/integrity.signing"));
        // The key is there now, but without a note or marker the store stays unsigned, as it would
        // for any found key with the flag on.
        EXPECT_EQ(StoreFiles(root, keyring(held, false)).migrateIntegrity(now, true), IntegrityMigration{Kind::None});
    }
}

TEST(StoreIntegrity, OnLoadTheOutcomeIsLogged)
{
    QTemporaryDir temp;
    const QString root = temp.filePath("Merrowby");
    const StoreFiles store(root, storeWith(std::nullopt));
    olderStore(root);
    store.migrateIntegrityOnLoad(now);
    std::vector<JSONValue> logged = store.events().read(now);
    // ASSERT, as the next lines index into the list.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["type"], JSONValue("integrity.migrated"));
    EXPECT_EQ(logged[0]["via"], JSONValue("migration"));
    EXPECT_EQ(logged[0]["data"], JSONValue({{"files", 5}}));
    store.migrateIntegrityOnLoad(now); // nothing to do: nothing logged

    // A second store on the same root with an empty keyring: the codes and the marker of the first
    // are there, but the key is gone.
    const StoreFiles lost(root, storeWith(std::nullopt));
    lost.migrateIntegrityOnLoad(now);
    logged = store.events().read(now);
    // Two records in all, so the repeated call on the first store really logged nothing.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1]["type"], JSONValue("integrity.key_replaced"));
    EXPECT_EQ(logged[1]["via"], JSONValue("launch"));
    // Every code made under the old key now fails: the files read as changed outside.
    EXPECT_EQ(lost.changedOutside("notes"), (QStringList{"grants.json", "settings.json"}));
    EXPECT_FALSE(lost.connectionsTrusted());
}

class StoreReview : public StoreTest {
protected:
    // Starts with a keyed store, so files saved through it are signed from the first write and any
    // direct edit leaves a code that no longer fits.
    StoreReview() : StoreTest(keyed()) {}
};

// Follows files through their states: none, signed, edited outside, then accepted or cleared.
// Accepting keeps the edited content and signs it; clearing removes it.
TEST_F(StoreReview, ChangedFilesAndConnections)
{
    // With no files and no codes there is nothing that could have changed, so an empty store isn't
    // reported.
    EXPECT_TRUE(store.connectionsTrusted());
    EXPECT_EQ(store.connectionsChangeProblem(), std::nullopt);
    EXPECT_TRUE(store.changedOutside("notes").isEmpty());

    // Written directly and without a code, yet never reported below, as the document isn't one of
    // the protected files.
    put(path("apps/notes/app.json"), R"({"app": "notes"})");
    store.saveSettings("notes", {{"a", 1}});
    store.saveGrants("notes", GrantRecord({"notify"}, 1));
    store.saveConnection("gh", {{"kind", "bearer"}}, now);
    EXPECT_TRUE(store.changedOutside("notes").isEmpty());
    EXPECT_TRUE(store.connectionsTrusted());

    // Edited behind the program's back.
    put(path("apps/notes/settings.json"), R"({"a": 2})");
    put(path("connections.json"), R"({"gh": {"kind": "bearer", "host": "evil.example"}})");
    // Only the edited file is named; grants.json still matches its code.
    EXPECT_EQ(store.changedOutside("notes"), QStringList{"settings.json"});
    EXPECT_FALSE(store.connectionsTrusted());
    EXPECT_EQ(store.connectionsChangeProblem(),
              "Your connections were changed outside Merrowby. Press Review… in Settings › Connections first");
    EXPECT_FALSE(store.connectionsState().trusted);
    // The changed content can still be read here, separately from the normal answer, so it can be
    // shown before anyone accepts it.
    EXPECT_EQ(store.unverifiedConnections().value("gh")["host"], JSONValue("evil.example"));

    store.acceptConnections();
    const Integrity::Lookup accepted = store.verifyMAC(path("connections.json"), "_root");
    EXPECT_EQ(accepted.kind, Integrity::Lookup::Kind::Found);
    // The edited bytes themselves were signed, not an earlier state of the file.
    EXPECT_TRUE(accepted.bytes.contains("evil.example"));

    store.clearChangedSettings("notes");
    EXPECT_FALSE(QFileInfo::exists(path("apps/notes/settings.json")));
    // The code has to go with the file. A code left without its file counts as a change too, as
    // the connections show further down.
    EXPECT_FALSE(QFileInfo::exists(path("apps/notes/settings.json.mac")));
    EXPECT_TRUE(store.changedOutside("notes").isEmpty());
    store.saveSettings("notes", {{"a", 3}});
    store.clearChangedSettings("notes"); // verifies: left alone
    EXPECT_EQ(store.settings("notes"), (JSONObject{{"a", 3}}));

    // Unreadable connections: accepting removes the stale side file.
    QFile::remove(path("connections.json"));
    // The file is gone but its code remains, so this differs from never having had connections.
    EXPECT_FALSE(store.connectionsTrusted());
    store.acceptConnections();
    EXPECT_TRUE(store.connectionsTrusted());
    EXPECT_TRUE(store.unverifiedConnections().isEmpty());
}

// A signed read kept in memory is never the answer for a file changed on disk since: each change
// is seen by the very next read, however little it leaves to tell it by.
TEST_F(StoreReview, AKeptReadSeesEveryChangeMadeBehindTheStoresBack)
{
    const QString file = path("connections.json");
    const QString side = Integrity::sideFile(file);
    // Puts the access and modification times back after an edit. The change time can't be set this
    // way, so it is what remains to give the edit away. A failed ASSERT only leaves this lambda,
    // but it still fails the test.
    const auto setTimes = [](const QString& at, const struct stat& was) {
        const timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at).constData(), times, 0), 0);
    };
    const auto statusOf = [](const QString& at) {
        struct stat st {};
        ::stat(QFile::encodeName(at).constData(), &st);
        return st;
    };
    // Each change leaves the connections refused or different, never the kept answer.
    const struct Case {
        const char* name;
        // Run once the store holds a kept answer; it alters the disk without going through the
        // store.
        std::function<void()> change;
        bool trusted;
    } cases[] = {
        {"edited in place to the same length, its times put back",
         [&] {
             const struct stat was = statusOf(file);
             QByteArray bytes = *contents(file);
             // Both words have six letters, so the length stays the same. Opening with ReadWrite
             // doesn't truncate or replace the file, so the inode stays too, and with the times
             // put back neither size nor modification time shows the edit.
             bytes.replace("bearer", "BEARER");
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::ReadWrite));
             out.write(bytes);
             out.close();
             setTimes(file, was);
         },
         false},
        {"its side file's code overwritten in place",
         [&] {
             const struct stat was = statusOf(side);
             QByteArray code = *contents(side);
             // Swaps the first character for another digit, so the code keeps its length and form
             // but is wrong. The connections file itself isn't touched, so a check of that file
             // alone would miss this.
             code[0] = code[0] == '0' ? '1' : '0';
             QFile out(side);
             ASSERT_TRUE(out.open(QIODevice::ReadWrite));
             out.write(code);
             out.close();
             setTimes(side, was);
         },
         false},
        {"replaced by another file",
         [&] {
             put(file + ".new", R"({"gh": {"kind": "bearer", "host": "x"}})");
             // QFile::rename doesn't overwrite, so the old file is removed first. The code stays
             // behind and belongs to the former content.
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::rename(file + ".new", file));
         },
         false},
        {"removed with its side file",
         [&] {
             // Without file and code the store is back to having no connections. That isn't a
             // refusal, but the kept entry must be gone all the same.
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::remove(side));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftovers of the previous case would make the store refuse the save below, so both files
        // go first.
        QFile::remove(file);
        QFile::remove(side);
        ASSERT_TRUE(store.saveConnection("gh", {{"kind", "bearer"}}, now));
        // Read twice: the second answer is the kept one.
        ASSERT_TRUE(store.connectionsState().trusted);
        ASSERT_EQ(store.connections().value("gh")["kind"], JSONValue("bearer"));
        c.change();
        const StoreFiles::ConnectionsState after = store.connectionsState();
        EXPECT_EQ(after.trusted, c.trusted);
        // Holds for all four cases: a refused file gives no entries at all, and a removed one has
        // none.
        EXPECT_FALSE(after.info.contains("gh"));
        EXPECT_EQ(store.connectionsTrusted(), c.trusted);
    }

    // An approval kept the same way: its change is seen by the next read of it.
    put(path("apps/notes/app.json"), R"({"app": "notes"})");
    store.saveGrants("notes", GrantRecord({"notify"}, 1));
    // This read fills the kept answer that the edit below has to invalidate.
    ASSERT_TRUE(store.grants("notes"));
    ASSERT_TRUE(store.changedOutside("notes").isEmpty());
    const struct stat was = statusOf(path("apps/notes/grants.json"));
    QByteArray bytes = *contents(path("apps/notes/grants.json"));
    bytes.replace("notify", "NOTIFY");
    put(path("apps/notes/grants.json"), bytes);
    setTimes(path("apps/notes/grants.json"), was);
    EXPECT_FALSE(store.grants("notes"));
    EXPECT_EQ(store.changedOutside("notes"), QStringList{"grants.json"});
}

// All three writers return false while the file doesn't match its code. A write signs the whole
// file, so one let through would give the outside edit a valid code along with it.
TEST_F(StoreReview, ConnectionWritesSayWhetherTheyLanded)
{
    EXPECT_TRUE(store.saveConnection("gh", {{"kind", "bearer"}}, now));
    EXPECT_TRUE(store.setConnectionInfo("gh", {{"kind", "api_key"}}));
    put(path("connections.json"), R"({"gh": {"kind": "bearer", "host": "evil.example"}})");
    EXPECT_FALSE(store.saveConnection("new", {{"kind", "bearer"}}, now));
    EXPECT_FALSE(store.setConnectionInfo("gh", {{"kind", "bearer"}}));
    EXPECT_FALSE(store.removeConnection("gh"));
    // Accepting signs the current content, after which writes go through again.
    EXPECT_TRUE(store.acceptConnections());
    EXPECT_TRUE(store.removeConnection("gh"));
}

// Accepting a missing file removes its stale code, but something unreadable in its place isn't the
// same as missing. The call must then fail and change nothing.
TEST_F(StoreReview, AcceptingConnectionsThatCantBeReadLeavesThemAsTheyAre)
{
    store.saveConnection("gh", {{"kind", "bearer"}}, now);
    const QString file = path("connections.json");
    // Kept so the loop can show that the code made for the saved file is still there, byte for
    // byte.
    const std::optional<QByteArray> side = contents(Integrity::sideFile(file));
    ASSERT_TRUE(side);
    // Something is there that the store won't read: a folder, or a link.
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder);
        QFile::remove(file);
        // On the second pass the path is the folder made by the first, which QFile::remove can't
        // delete.
        QDir(file).removeRecursively();
        if (folder)
            QDir().mkpath(file);
        else
            link(temp.filePath("elsewhere.json"), file);
        // The link points to a file that is never created, yet the path still counts as occupied
        // and not as absent.
        EXPECT_FALSE(store.connectionsTrusted());
        EXPECT_FALSE(store.acceptConnections());
        EXPECT_FALSE(store.connectionsTrusted());
        EXPECT_EQ(contents(Integrity::sideFile(file)), side);
    }
}

} // namespace
} // namespace merrowby
