// Archiving through the library over a real store: the sweep deletes archived scratch apps past
// thirty days, then archives the scratch apps unused for a day ("auto"), skipping one whose
// folder can't be moved; an archived app leaves the list and the workspaces, stopped and with
// its recordings cancelled, and a failed move leaves it listed but stopped; an app archived
// already is neither archived again, nor kept, nor changed in what it may do.

#include "app/library/LibraryArchive.h"
#include "app/library/LibraryChoices.h"
#include "app/library/LibraryGrants.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QDir>

#include <algorithm>

namespace merrowby {
namespace {

using namespace LibraryOps;

// The fixture's store is shared by the library and the checks, so a test can see both what the
// library holds and what it left on disk.
class LibraryArchiveTest : public Fixture {
protected:
    // Gives the archive as "id:kind" texts, such as "stale:scratch". Sorting them keeps the
    // comparison free of the order in which the store lists its archive, and an app archived twice
    // would show as two equal entries.
    QStringList archived() const
    {
        QStringList list;
        for (const StoreFiles::ArchivedApp& app : store.archivedApps())
            list.append(app.id + u':' + app.kind);
        list.sort();
        return list;
    }
};

TEST_F(LibraryArchiveTest, TheSweepPurgesOldArchivesThenArchivesStaleScratchApps)
{
    // The sweep takes no time as an argument, so the ages set below are offsets from this one
    // reading, with margins of a minute or more on either side of a limit.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const char* id : {"ancient", "young", "oldkept"}) {
        const QString app = QString::fromLatin1(id);
        // The third argument of put() is sync and the fourth marks the app as scratch, so
        // "oldkept" is the one kept app of the three.
        put(app, document(app), false, app != u"oldkept");
    }
    // 2592000 seconds are 30 days. "ancient" is a minute past them and is purged; "young" is an
    // hour short and stays.
    store.archive(QStringLiteral("ancient"), now.addSecs(-2592000 - 60));
    store.archive(QStringLiteral("young"), now.addSecs(-2592000 + 3600));
    // Sixty days old, yet it must survive: the limit applies to archived scratch apps, not to kept
    // ones.
    store.archive(QStringLiteral("oldkept"), now.addSecs(-2592000 * 2));

    for (const char* id : {"stuck", "stale", "recent"}) {
        const QString app = QString::fromLatin1(id);
        put(app, document(app), false, true);
    }
    put(QStringLiteral("kept"), document(QStringLiteral("kept")));
    // 86400 seconds are one day. "stuck" and "stale" are a minute past it, while "recent" has ten
    // minutes left and must stay running.
    store.touch(QStringLiteral("stuck"), now.addSecs(-86400 - 60));
    store.touch(QStringLiteral("stale"), now.addSecs(-86400 - 60));
    store.touch(QStringLiteral("recent"), now.addSecs(-86400 + 600));
    // The place the stuck app's folder would move to is taken, so its move fails.
    for (int second = 0; second < 30; ++second)
        ASSERT_TRUE(QDir().mkpath(store.archivedFolder() + QStringLiteral("/stuck-")
                                  + QString::number(now.toSecsSinceEpoch() + second)));

    Library& lib = open();
    lib.reload();
    // Without this precondition the later check that the tile is gone would also pass if the tile
    // had never been there.
    ASSERT_TRUE(lib.choices().workspaces().home()->hasTile(QStringLiteral("stale")));
    // The pointer is used again after the sweep. That relies on a failed move leaving this object
    // in the library's list.
    RunningApp* stuck = lib.app(QStringLiteral("stuck"));
    ASSERT_TRUE(stuck && stuck->isStarted());
    // Taken from the live list instead of written out, so the comparison after the sweep also
    // checks that the remaining apps keep their order.
    QStringList left = ids();
    left.removeAll(QStringLiteral("stale"));

    lib.archiving().archiveStaleScratch();

    EXPECT_EQ(ids(), left);
    // The three are "stuck", "recent" and "kept". This guards against a list that was too short
    // before the sweep began.
    EXPECT_EQ(left.size(), 3);
    // "ancient" is missing because it was deleted, and "stuck" because its move failed.
    EXPECT_EQ(archived(), (QStringList{QStringLiteral("oldkept:kept"), QStringLiteral("stale:scratch"),
                                       QStringLiteral("young:scratch")}));
    EXPECT_FALSE(stuck->isStarted()) << "a failed move leaves the app listed but stopped";
    EXPECT_TRUE(lib.app(QStringLiteral("recent"))->isStarted());

    const std::vector<JSONValue> logged = events(QStringLiteral("app.archived"));
    // One event for the whole sweep: neither the purge of "ancient" nor the failed move of "stuck"
    // is recorded as an archiving.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["app"], JSONValue(QStringLiteral("stale")));
    EXPECT_EQ(logged[0]["via"], JSONValue(QStringLiteral("auto")));
    EXPECT_FALSE(lib.choices().workspaces().home()->hasTile(QStringLiteral("stale")));
    // The tile must be gone from the saved workspaces too, or it would come back with the next
    // library that reads them.
    EXPECT_EQ(Workspaces::load(store, now), lib.choices().workspaces());

    // The cancels are looked at after the pending work has run.
    settle();
    // A screen cancel is noted as the app's id and its temporary folder. The store must still give
    // that folder's path for an archived id, since the result is dereferenced here.
    EXPECT_TRUE(screenCancels.contains(QStringLiteral("stale:") + *store.tmpFolder(QStringLiteral("stale"))));
    EXPECT_TRUE(micCancels.contains(QStringLiteral("stale")));
    EXPECT_GE(sharedSyncs, 1);
}

TEST_F(LibraryArchiveTest, ArchivingAKeptAppRecordsTheReasonAndRemovesOnlyThatObject)
{
    put(QStringLiteral("keep"), document(QStringLiteral("keep")));
    put(QStringLiteral("other"), document(QStringLiteral("other")));
    QStringList removedCardApps;
    services.removeCardApp = [&](const QString& id) { removedCardApps.append(id); };
    Library& lib = open();
    lib.reload();

    lib.archiving().archive(*lib.app(QStringLiteral("keep")), QStringLiteral("user"));

    EXPECT_EQ(ids(), QStringList{QStringLiteral("other")});
    EXPECT_EQ(archived(), QStringList{QStringLiteral("keep:kept")});
    EXPECT_EQ(events(QStringLiteral("app.archived")).at(0)["via"], JSONValue(QStringLiteral("user")));
    EXPECT_EQ(removedCardApps, QStringList{QStringLiteral("keep")});
    // The archive holding the app isn't enough: its installed copy must be gone as well, or a
    // reload would list it again.
    EXPECT_FALSE(store.isInstalled(QStringLiteral("keep")));
}

TEST_F(LibraryArchiveTest, KeepingAndRestoringReloadTheAppInPlace)
{
    put(QStringLiteral("draft"), document(QStringLiteral("draft")), false, true);
    put(QStringLiteral("later"), document(QStringLiteral("later")));
    Library& lib = open();
    lib.reload();
    // keep() puts a new object in this one's place, so the app has to be fetched by its id again
    // before it is used.
    RunningApp* scratch = lib.app(QStringLiteral("draft"));

    lib.archiving().keep(*scratch);
    EXPECT_FALSE(store.isScratch(QStringLiteral("draft")));
    RunningApp* kept = lib.app(QStringLiteral("draft"));
    ASSERT_TRUE(kept);
    EXPECT_NE(kept, scratch);
    EXPECT_TRUE(kept->isStarted());
    EXPECT_EQ(events(QStringLiteral("app.kept")).size(), 1u);

    lib.archiving().archive(*lib.app(QStringLiteral("draft")), QStringLiteral("user"));
    // A copy of the entry, since the list it comes from is a temporary and restore() empties the
    // archive of it.
    const StoreFiles::ArchivedApp archived = store.archivedApps().at(0);
    lib.archiving().restore(archived, false);
    // A restored app goes to the end of the list, not back to an earlier place.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("later"), QStringLiteral("draft")}));
    EXPECT_TRUE(lib.app(QStringLiteral("draft"))->isStarted());
    const std::vector<JSONValue> restored = events(QStringLiteral("app.restored"));
    ASSERT_EQ(restored.size(), 1u);
    // The kind is "kept" because keep() had cleared the scratch mark before the app was archived.
    EXPECT_EQ(restored[0]["data"], json(R"({"kind": "kept"})"));

    // With the id installed again, a restore is refused and nothing is recorded.
    put(QStringLiteral("twin"), document(QStringLiteral("twin")));
    // put() writes to the store alone; the library learns of the new app through this reload.
    lib.reloadApp(QStringLiteral("twin"));
    lib.archiving().archive(*lib.app(QStringLiteral("twin")), QStringLiteral("user"));
    put(QStringLiteral("twin"), document(QStringLiteral("twin")));
    const std::vector<StoreFiles::ArchivedApp> all = store.archivedApps();
    // Found by its id, so the test doesn't depend on where the store lists it. At this point
    // "twin" is both archived and installed.
    const auto twin =
        std::find_if(all.begin(), all.end(), [](const StoreFiles::ArchivedApp& app) { return app.id == u"twin"; });
    ASSERT_NE(twin, all.end());
    EXPECT_ANY_THROW(lib.archiving().restore(*twin, true));
    // The one event is that of "draft" from above.
    EXPECT_EQ(events(QStringLiteral("app.restored")).size(), 1u);
}

TEST_F(LibraryArchiveTest, AnAppArchivedAlreadyIsRefusedAndNothingChanges)
{
    put(QStringLiteral("once"), document(QStringLiteral("once")));
    Library& lib = open();
    lib.reload();
    // A card still open on the archived app's object.
    const std::shared_ptr<RunningApp> held = lib.appHandle(QStringLiteral("once"));
    lib.archiving().archive(*held, QStringLiteral("user"));
    // Whole entries are compared with this later, so a second entry or a changed field would be
    // noticed.
    const std::vector<StoreFiles::ArchivedApp> archived = store.archivedApps();

    // A second archive throws, while the keep() after it returns quietly. Both must leave the
    // store as it was.
    EXPECT_ANY_THROW(lib.archiving().archive(*held, QStringLiteral("user")));
    lib.archiving().keep(*held);
    // Nor do its approval's changes: it has no record any more.
    TestLoop::wait(lib.grants().setTrusted(*held, false));
    lib.grants().revokePermission(QStringLiteral("notify"), *held);
    // Takes ids, not the held object, so the refusal has to come from the missing record and not
    // from the object's state.
    lib.grants().setBlocked(QStringLiteral("once"), QStringLiteral("other"), true);
    EXPECT_EQ(store.archivedApps(), archived);
    EXPECT_EQ(events(QStringLiteral("app.archived")).size(), 1u);
    EXPECT_TRUE(events(QStringLiteral("app.kept")).empty());
    for (const char* type : {"sandbox.untrusted", "permission.revoked", "app.blocked"})
        EXPECT_TRUE(events(QString::fromUtf8(type)).empty()) << type;
    // Several of these calls reload the app when they succeed; a refused one must not bring it
    // back into the list.
    EXPECT_FALSE(lib.app(QStringLiteral("once")));
}

} // namespace
} // namespace merrowby
