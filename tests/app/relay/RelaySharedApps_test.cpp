// The device library against the fake relay (tests/peers/fake-relay-library.mjs): a pass reports
// the library's eligible apps, uploads the bundles the site lacks and reuses the entries of apps
// that didn't change; apps another device added turn sync on here and are marked; passes don't
// overlap and collapse; a library beyond a hundred apps is told once.

#include "app/library/Library.h"
#include "app/relay/RelayClientLink.h"
#include "app/relay/RelaySharedApps.h"
#include "core/async/BootClock.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/store/BundleFiles.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/relay/FakeRelay.h"

#include <QFile>

namespace merrowby {
namespace {

class RelayFakeSharedApps : public FakeRelayTest {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DeviceSyncRules::install();
        signIn(false);
        Integrity integrity = Integrity::memory();
        ASSERT_TRUE(integrity.makeKey());
        store.emplace(folder.filePath(QStringLiteral("store")), integrity);
        runtime.makeSources = [](RunningApp&) { return std::make_unique<LibraryOps::CountingSources>(); };
        LibraryServices services;
        services.relay = std::make_shared<RelayClientLink>(client(), RelayClientLink::Publisher());
        library = std::make_unique<Library>(*store, runtime, services,
                                            Library::Defaults{folder.filePath(QStringLiteral("config.ini")),
                                                              folder.filePath(QStringLiteral("former.ini")),
                                                              folder.filePath(QStringLiteral("former"))});
        shared = std::make_unique<SharedApps>(client(), [this] { return library.get(); });
        me = client().deviceID().value_or(QString());
        relay->clearLog();
    }
    void TearDown() override
    {
        shared.reset();
        library.reset();
        DeviceSync::install(nullptr);
    }

    void put(const QString& id, const QByteArray& bytes, bool scratch = false, const AppFiles::FileSet& files = {})
    {
        store->install(id, bytes, files, scratch);
        store->saveGrants(id, LibraryOps::approval(bytes));
    }
    void pass() { TestLoop::wait(shared->syncNow(), 60000); }
    // What the fake holds of this device's library.
    JSONValue mine() { return relay->control("GET", QStringLiteral("library"))["libraries"][me]; }
    int reports() { return int(requests(QStringLiteral("devices/apps/library")).size()); }
    int uploads(const QString& app)
    {
        int count = 0;
        for (const JSONValue& entry : requests(QStringLiteral("devices/apps/library/") + app))
            count += entry["method"] == JSONValue("PUT") ? 1 : 0;
        return count;
    }

    std::optional<StoreFiles> store;
    RuntimeServices runtime;
    std::unique_ptr<Library> library;
    std::unique_ptr<SharedApps> shared;
    QString me;
};

QByteArray inboxApp(const QString& id)
{
    return LibraryOps::document(id,
                                QStringLiteral(R"("permissions": ["inbox:in"], "sources": {"in": {"inbox": "in"}})"));
}

TEST_F(RelayFakeSharedApps, APassReportsUploadsWhatIsNeededAndReusesUnchangedEntries)
{
    put("tea", LibraryOps::document("tea"), false, {{"assets/leaf.txt", "green"}});
    put("coffee", LibraryOps::document("coffee"));
    put("scratchy", LibraryOps::document("scratchy"), true);
    put("broken", R"({"schema": "merrowby/v0", "app": "broken", "name": "Broken", "cards": 7, "permissions": []})");
    library->reload();
    // The first upload of coffee fails; it stays needed.
    relay->fail("PUT", "devices/apps/library/coffee", JSONObject{{"status", 503}});
    relay->control("POST", "library/directory",
                   JSONValue{{"directory", JSONValue{{"tea", JSONValue{{"status", "listed"}}}}}});
    pass();
    // The report's answer carries the directory statuses.
    ASSERT_TRUE(client().directory.contains("tea"));
    EXPECT_EQ(client().directory.value("tea").status, "listed");

    const JSONValue held = mine();
    ASSERT_TRUE(held.objectValue()) << relay->control("GET", "library").encoded().toStdString();
    EXPECT_EQ(held.objectValue()->size(), 2u) << "neither the scratch app nor the invalid one is listed";
    const Bundles::Files contents = *BundleFiles::exportContents(*store, "tea", QDateTime::currentDateTimeUtc());
    EXPECT_EQ(held["tea"]["hash"], JSONValue(DeviceApps::hash(contents)));
    // Uploaded in the clear, as this device doesn't seal: it reads back as the app.
    const Result<Bundles::Contents> uploaded = Bundles::read(held["tea"]["bundle"].stringValue()->toUtf8());
    ASSERT_TRUE(uploaded) << uploaded.error().toStdString();
    EXPECT_EQ(uploaded->files.value("assets/leaf.txt"), "green");
    EXPECT_EQ(held["tea"]["entry"]["name"], JSONValue("App tea"));
    EXPECT_EQ(held["coffee"]["bundle"], JSONValue());
    EXPECT_EQ(shared->entriesMade(), 2);

    // coffee changes on disk behind the library's back: its live object, and so its entry,
    // stay; the site still asks for it, and the bundle that no longer matches isn't sent.
    QFile changed(store->root + "/apps/coffee/app.json");
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write(LibraryOps::document("coffee", R"("description": "changed")"));
    changed.close();
    relay->clearLog();
    pass();
    EXPECT_EQ(shared->entriesMade(), 2) << "no entry made again for unchanged objects";
    EXPECT_EQ(reports(), 1);
    EXPECT_EQ(uploads("tea"), 0);
    EXPECT_EQ(uploads("coffee"), 0);

    // Reloaded, coffee is a new object: a new entry with the new hash, and its bundle goes up.
    library->reloadApp("coffee");
    pass();
    EXPECT_EQ(shared->entriesMade(), 3);
    EXPECT_EQ(uploads("coffee"), 1);
    EXPECT_EQ(
        mine()["coffee"]["hash"],
        JSONValue(DeviceApps::hash(*BundleFiles::exportContents(*store, "coffee", QDateTime::currentDateTimeUtc()))));
    EXPECT_EQ(QStringList(shared->cache().keys()).size(), 2);

    // An answer that isn't JSON empties the statuses and asks for nothing.
    relay->fail("POST", "devices/apps/library", JSONObject{{"status", 200}, {"malformed", true}});
    relay->clearLog();
    pass();
    EXPECT_TRUE(client().directory.isEmpty());
    EXPECT_EQ(uploads("tea") + uploads("coffee"), 0);
}

TEST_F(RelayFakeSharedApps, AnAppTooBigToSendIsListedWithItsBlockerAndNeverUploaded)
{
    // Six carried files of nearly 1 MiB (the most of one file read) make a single-JSON bundle
    // above 5 MiB.
    QByteArray noise(1024 * 1024 - 16, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char('a' + (i * 7919) % 26);
    put("big", LibraryOps::document("big"), false,
        {{"assets/a.txt", noise},
         {"assets/b.txt", noise},
         {"assets/c.txt", noise},
         {"assets/d.txt", noise},
         {"assets/e.txt", noise},
         {"assets/f.txt", noise}});
    library->reload();
    pass();
    pass();
    EXPECT_EQ(mine()["big"]["entry"]["blocker"], JSONValue("Too big to send"));
    EXPECT_EQ(uploads("big"), 0) << "needed in both answers, sent in neither";
}

TEST_F(RelayFakeSharedApps, AppsAddedElsewhereTurnSyncOnHereAndAreMarked)
{
    put("notes", inboxApp("notes"));
    put("plain", LibraryOps::document("plain"));
    library->reload();
    for (const char* id : {"notes", "plain", "ghost"})
        relay->control("POST", "library/added", JSONValue{{"to", me}, {"app_id", id}});
    pass();

    EXPECT_TRUE(store->grants("notes")->sync);
    // The site holds the inboxes already: nothing is registered.
    EXPECT_TRUE(requests("devices/sync/inboxes").empty());
    EXPECT_EQ(requests("devices/apps/library/notes/synced").size(), 1u);
    // plain offers no sync: marked at once, its flag untouched. ghost isn't here: not marked.
    EXPECT_EQ(requests("devices/apps/library/plain/synced").size(), 1u);
    EXPECT_FALSE(store->grants("plain")->sync);
    EXPECT_TRUE(requests("devices/apps/library/ghost/synced").empty());
    EXPECT_EQ(relay->control("GET", "library")["added"][me], JSONValue::array({"ghost"}));
}

TEST_F(RelayFakeSharedApps, PassesDontOverlapAndAsksCollapse)
{
    put("tea", LibraryOps::document("tea"));
    library->reload();
    // Three asks at once: one pass, then exactly one more.
    QCoro::Task<void> first = shared->syncNow();
    QCoro::Task<void> second = shared->syncNow();
    QCoro::Task<void> third = shared->syncNow();
    EXPECT_TRUE(shared->syncing());
    TestLoop::wait(std::move(first), 60000);
    EXPECT_FALSE(shared->syncing());
    EXPECT_EQ(reports(), 2);

    // Three schedules within the settle time make one pass.
    std::vector<double> waited;
    shared->sleep = [&waited](double seconds, CancelToken cancel) {
        waited.push_back(seconds);
        return BootClock::sleep(seconds / 20, cancel);
    };
    relay->clearLog();
    for (int i = 0; i < 3; ++i)
        shared->scheduleSync();
    ASSERT_TRUE(TestLoop::spinUntil([&] { return reports() == 1 && !shared->syncing(); }, 30000));
    TestLoop::spinUntil([] { return false; }, 500);
    EXPECT_EQ(reports(), 1);
    EXPECT_EQ(waited, std::vector<double>(3, SharedApps::settleSeconds));

    // A client that isn't connected schedules nothing.
    const std::unique_ptr<RelayClient> away = another("Away", Secrets::memory());
    SharedApps idle(*away, [this] { return library.get(); });
    idle.sleep = shared->sleep;
    waited.clear();
    idle.scheduleSync();
    TestLoop::wait(idle.syncNow(), 5000);
    EXPECT_TRUE(waited.empty());
}

TEST_F(RelayFakeSharedApps, BeyondAHundredAppsTheFirstHundredGoAndItIsToldOnce)
{
    for (int i = 0; i < 101; ++i)
        put(QStringLiteral("app-%1").arg(i, 3, 10, QChar(u'0')),
            LibraryOps::document(QStringLiteral("app-%1").arg(i, 3, 10, QChar(u'0'))));
    library->reload();
    static QStringList told;
    told.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(u"first 100 of 101"))
                told << text;
        });
    pass();
    pass();
    qInstallMessageHandler(before);
    EXPECT_EQ(told.size(), 1);
    // The site took both reports (it refuses more than a hundred entries).
    EXPECT_EQ(reports(), 2);
    EXPECT_EQ(mine().objectValue()->size(), 100u);
}

} // namespace
} // namespace merrowby
