/*
 * Moves apps between the scratch, installed and archived places of a store and checks on disk what
 * goes along and what stays. An archive folder is named after the id and the whole seconds of the
 * archive time, and restore takes an entry as archivedApps lists it. Archiving carries drawings
 * and kept files with the app, and restoring puts them back. Links that lead out of the store are
 * neither followed nor emptied. Purging removes old scratch archives but notes the deletes still
 * owed for their kept files.
 */
#include "core/store/FileOps.h"
#include "core/store/KeptFiles.h"
#include "tests/core/store/StoreTestSupport.h"

namespace merrowby {

namespace {

using StoreTestSupport::contents;
using StoreTestSupport::put;

// 800 milliseconds past the second, so the names and times ending in 1800000000 show that the
// fraction is cut off and not rounded up.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'800'000'000'800, Qt::UTC);

class StoreArchiveTest : public StoreTestSupport::StoreTest {
protected:
    void install(const QString& id, bool scratch, const QByteArray& name = "Notes")
    {
        store.install(id, QByteArray(R"({"app": ")") + id.toUtf8() + R"(", "name": ")" + name + R"("})", {}, scratch);
    }
    // Follows links, so a path that leads through one is judged by what it points to.
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
};

TEST_F(StoreArchiveTest, KeepMovesAScratchAppAndNothingElse)
{
    install("notes", true);
    // Writes scratch.json, so that there is one for keep to leave behind.
    store.touch("notes", t0);
    ASSERT_TRUE(store.isScratch("notes"));
    store.keep("notes");
    EXPECT_FALSE(store.isScratch("notes"));
    EXPECT_TRUE(store.isInstalled("notes"));
    // The saved versions move along with the app.
    EXPECT_TRUE(exists("apps/notes/versions/1.json"));
    EXPECT_FALSE(exists("apps/notes/scratch.json"));
    EXPECT_NO_THROW(store.keep("notes")); // already kept: nothing
    EXPECT_NO_THROW(store.keep("absent"));
}

TEST_F(StoreArchiveTest, ArchiveCarriesDrawingsAndKeptFilesAndRestoreBringsThemBack)
{
    install("notes", false);
    put(path("drawings/notes/a.png"), "png");
    put(path("files/notes/f_aaaaaaaaaaaaaaaaaaaa.txt"), "kept");
    put(path("received/notes/r.txt"), "received");
    put(path("tmp/notes/t.txt"), "tmp");

    // Drawings and kept files move into the archive folder, received files are deleted, and tmp is
    // left alone.
    store.archive("notes", t0);
    const QString folder = QStringLiteral("archived/notes-1800000000");
    EXPECT_FALSE(store.isInstalled("notes"));
    EXPECT_TRUE(exists(folder + "/app.json"));
    EXPECT_EQ(contents(path(folder + "/drawings/a.png")), QByteArray("png"));
    EXPECT_EQ(contents(path(folder + "/files/f_aaaaaaaaaaaaaaaaaaaa.txt")), QByteArray("kept"));
    EXPECT_EQ(contents(path(folder + "/archived.json")), QByteArray(R"({"archived_at":1800000000,"kind":"kept"})"));
    EXPECT_FALSE(exists("received/notes"));
    EXPECT_FALSE(exists("drawings/notes"));
    EXPECT_TRUE(exists("tmp/notes/t.txt"));

    const auto listed = store.archivedApps();
    ASSERT_EQ(listed.size(), 1u);
    // The entry holds folder, id, name, kind and archive time, in that order.
    EXPECT_EQ(listed[0], (StoreFiles::ArchivedApp{"notes-1800000000", "notes", "Notes", "kept", 1800000000}));

    // Something new under the id keeps the archive where it is.
    install("notes", true);
    // The exception is caught by hand because its message matters too. An id in use gives a
    // CapabilityFailure, unlike the StoreError that the other refusals in these tests raise.
    try {
        store.restore(listed[0], false, t0);
        ADD_FAILURE() << "restored over an installed app";
    } catch (const CapabilityFailure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("An app called 'notes' is already installed"));
    }
    EXPECT_TRUE(exists(folder + "/app.json"));
    // Frees the id. Five seconds later the folder is notes-1800000005, so it doesn't collide with
    // the first archive, which the saved entry still names.
    store.archive("notes", t0.addSecs(5));

    // A leftover drawing under the same id: restoring replaces the folder and does not merge into
    // it.
    put(path("drawings/notes/stale.png"), "stale");
    store.restore(listed[0], false, t0);
    EXPECT_TRUE(store.isInstalled("notes"));
    EXPECT_FALSE(store.isScratch("notes"));
    // The archive's own record must not stay behind in the installed app.
    EXPECT_FALSE(exists("apps/notes/archived.json"));
    EXPECT_FALSE(exists("apps/notes/scratch.json"));
    EXPECT_EQ(contents(path("drawings/notes/a.png")), QByteArray("png"));
    EXPECT_FALSE(exists("drawings/notes/stale.png"));
    EXPECT_EQ(contents(path("files/notes/f_aaaaaaaaaaaaaaaaaaaa.txt")), QByteArray("kept"));
    EXPECT_FALSE(exists(folder));
}

TEST_F(StoreArchiveTest, ArchiveFailsWhenTheTargetExistsOrTheAppIsMissing)
{
    install("notes", false);
    // Takes the very name that archiving at t0 would use. The call must fail before it moves
    // anything, so the app stays installed.
    put(path("archived/notes-1800000000/app.json"), "{}");
    EXPECT_THROW(store.archive("notes", t0), StoreError);
    EXPECT_TRUE(store.isInstalled("notes"));
    EXPECT_THROW(store.archive("absent", t0), StoreError);
    // An id is checked as an id and can't be used to climb out of the apps folder.
    EXPECT_THROW(store.archive("../notes", t0), StoreError);
}

// Each part that can't be read falls back on its own: id and name to the folder's name, kind to
// kept, time to 0. Only an app.json that doesn't parse drops the entry, so broken-9 is missing
// although its archived.json is fine.
TEST_F(StoreArchiveTest, ListingReadsWhatItCan)
{
    put(path("archived/bare-5/app.json"), R"({"app": 3})");
    put(path("archived/broken-9/app.json"), "{");
    put(path("archived/broken-9/archived.json"), R"({"kind": "scratch", "archived_at": 9})");
    put(path("archived/new-20/app.json"), R"({"app": "new", "name": "New"})");
    put(path("archived/new-20/archived.json"), R"({"kind": "scratch", "archived_at": 20})");
    put(path("archived/odd-7/app.json"), R"({"app": "odd"})");
    put(path("archived/odd-7/archived.json"), R"({"kind": 1, "archived_at": "7"})");
    put(path("archived/same-20/app.json"), R"({"app": "same"})");
    put(path("archived/same-20/archived.json"), R"({"archived_at": 20})");

    // Newest first, with equal times in alphabetical order: new before same at 20, bare before odd
    // at 0.
    const std::vector<StoreFiles::ArchivedApp> expected{
        {"new-20", "new", "New", "scratch", 20},
        {"same-20", "same", "same-20", "kept", 20},
        {"bare-5", "bare-5", "bare-5", "kept", 0},
        {"odd-7", "odd", "odd-7", "kept", 0},
    };
    EXPECT_EQ(store.archivedApps(), expected);
}

// Listing shows an entry even when its id is unusable; restore is where the id and the folder are
// checked.
TEST_F(StoreArchiveTest, RestoreTakesOnlyAnAppIDAndAnArchiveFolder)
{
    put(path("archived/evil-1/app.json"), R"({"app": "../apps/evil"})");
    const auto listed = store.archivedApps();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_THROW(store.restore(listed[0], false, t0), StoreError);
    EXPECT_TRUE(exists("archived/evil-1/app.json"));
    // The refusal comes before any folder is made.
    EXPECT_FALSE(exists("apps"));

    // The folder must be one plain name inside the archive: not empty, no parent step and no
    // slash. The id is valid each time, so the folder alone causes the refusal.
    for (const char* folder : {"../apps", "", "..", "a/b"}) {
        SCOPED_TRACE(folder);
        EXPECT_THROW(store.restore({folder, "good", "Good", "kept", 0}, false, t0), StoreError);
    }
    // A link planted in the archive is not followed.
    QTemporaryDir outside;
    put(outside.filePath("app.json"), R"({"app": "linked"})");
    StoreTestSupport::link(outside.path(), path("archived/linked-1"));
    EXPECT_THROW(store.restore({"linked-1", "linked", "linked", "kept", 0}, false, t0), StoreError);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("app.json")));
}

TEST_F(StoreArchiveTest, LinkedWorkFoldersStayWhereTheyPoint)
{
    // "received" and "drawings" lead out of the store: nothing there is deleted or carried.
    QTemporaryDir outside;
    put(outside.filePath("received/notes/r.txt"), "received");
    put(outside.filePath("drawings/notes/a.png"), "png");
    // Nothing has been installed yet, so the root has to exist before links can be placed in it.
    QDir().mkpath(store.root);
    StoreTestSupport::link(outside.filePath("received"), path("received"));
    StoreTestSupport::link(outside.filePath("drawings"), path("drawings"));
    install("notes", false);
    // Archiving still succeeds; it only passes over the linked folders.
    store.archive("notes", t0);
    const QString folder = QStringLiteral("archived/notes-1800000000");
    EXPECT_TRUE(exists(folder + "/app.json"));
    EXPECT_FALSE(exists(folder + "/drawings"));
    EXPECT_EQ(contents(outside.filePath("received/notes/r.txt")), QByteArray("received"));
    EXPECT_EQ(contents(outside.filePath("drawings/notes/a.png")), QByteArray("png"));

    // Restored while "files" leads out of the store: the kept files stay in the app's folder.
    put(path(folder + "/files/f_aaaaaaaaaaaaaaaaaaaa.txt"), "kept");
    StoreTestSupport::link(outside.path(), path("files"));
    store.restore(store.archivedApps()[0], false, t0);
    EXPECT_TRUE(store.isInstalled("notes"));
    // In an ordinary restore they would move to files/notes, which here would land in the outside
    // folder.
    EXPECT_EQ(contents(path("apps/notes/files/f_aaaaaaaaaaaaaaaaaaaa.txt")), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("notes")));

    // An app folder that is a link is not archived.
    put(outside.filePath("elsewhere/app.json"), R"({"app": "elsewhere"})");
    StoreTestSupport::link(outside.filePath("elsewhere"), path("apps/elsewhere"));
    EXPECT_THROW(store.archive("elsewhere", t0), StoreError);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("elsewhere/app.json")));
    EXPECT_FALSE(exists("archived/elsewhere-1800000000"));
}

// Covers the age limit of the purge, the debts it leaves and the return of a scratch app.
TEST_F(StoreArchiveTest, ScratchRoundTripAndPurge)
{
    install("old", true);
    install("edge", true);
    install("kept", false);
    put(path("files/old/f_aaaaaaaaaaaaaaaaaaaa.txt"), "kept");
    // Saved before archiving so that the record travels with the app's files and purging can still
    // read it.
    KeptSync::save({{"f_aaaaaaaaaaaaaaaaaaaa"}, {"f_bbbbbbbbbbbbbbbbbbbb"}, {}}, path("files/old"));
    const qint64 month = 2592000;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    // One second past the limit is purged and exactly the limit is not. The last app is five times
    // as old but was not scratch, so it stays.
    store.archive("old", now.addSecs(-month - 1));
    store.archive("edge", now.addSecs(-month));
    store.archive("kept", now.addSecs(-month * 5));

    EXPECT_EQ(store.purgeArchivedScratch(double(month), now), QStringList{"old"});
    QStringList left;
    for (const auto& app : store.archivedApps())
        left.append(app.id);
    EXPECT_EQ(left, (QStringList{"edge", "kept"}));
    // The site's copies of the purged app's files are still owed a delete.
    const KeptSync::Ledger debts = KeptSync::ledger(store.leftoverKeptFolder());
    // Ids from the first and the second list of the saved record both end up as deletes.
    EXPECT_EQ(debts.deletes, (QStringList{"f_aaaaaaaaaaaaaaaaaaaa", "f_bbbbbbbbbbbbbbbbbbbb"}));

    // Restored as scratch, its idle time starts again.
    store.restore(store.archivedApps()[0], true, now);
    EXPECT_TRUE(store.isScratch("edge"));
    EXPECT_EQ(store.lastUsed("edge"), double(now.toSecsSinceEpoch()));
}

} // namespace
} // namespace merrowby
