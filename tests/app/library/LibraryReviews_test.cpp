// The reviews of changed apps through the library over a real store: an app.json edited in the
// store, or a settings file changed outside, keeps the app from running; the sheet lists the
// differences from the installed version, and on Allow the approval is fresh (full access and
// sync off, senders kept, only the texts among the permissions granted) and the app runs again;
// a connections file changed outside stops only the apps that use a connection, and their review
// accepts it; changed scripts are marked new in their sheet and re-pinned on Allow; a refusal
// leaves grants.json as it was; nothing to review asks nothing.

#include "app/library/LibraryArchive.h"
#include "app/library/LibraryReviews.h"
#include "core/store/AppFiles.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QDir>
#include <QFile>

namespace merrowby {
namespace {

using namespace LibraryOps;

const char* const scriptedText = R"({"schema": "merrowby/v0", "app": "scripted", "name": "Scripted",
    "permissions": ["script:a.sh", "script:b.sh"],
    "cards": [{"id": "main", "layout": {"column": [{"button": "A", "on": "a"}, {"button": "B", "on": "b"}]}}],
    "actions": {"a": {"steps": [{"script": "a.sh"}]}, "b": {"steps": [{"script": "b.sh"}]}}})";

class LibraryReviewsTest : public Fixture {
protected:
    LibraryReviewsTest()
    {
        services.askApproval = [this](ApprovalRequest request) -> QCoro::Task<bool> {
            requests.push_back(std::move(request));
            co_return allow;
        };
    }

    // Installed with both scripts and an asset pinned, trusted, synced, with a known sender.
    void installScripted()
    {
        const QByteArray bytes = QByteArray(scriptedText);
        store.install(id, bytes,
                      {{QStringLiteral("scripts/a.sh"), QByteArray("echo a")},
                       {QStringLiteral("scripts/b.sh"), QByteArray("echo b")},
                       {QStringLiteral("assets/list.txt"), QByteArray("a")}},
                      false);
        GrantRecord record = approval(bytes, true);
        record.files = AppFiles::hashes(store.files(id));
        record.trusted = QStringLiteral("0123");
        record.appSenders = QStringList{QStringLiteral("friend")};
        store.saveGrants(id, record);
    }

    // Edits the stored document as something outside the program would.
    void editDocument(const QByteArray& bytes) const
    {
        QFile file(store.root + QStringLiteral("/apps/") + id + QStringLiteral("/app.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    const QString id = QStringLiteral("scripted");
    bool allow = false;
    std::vector<ApprovalRequest> requests;
};

TEST_F(LibraryReviewsTest, AnOutsideEditWaitsForReviewAndRunsAgainOnAllow)
{
    installScripted();
    // The second action now runs the first script.
    QByteArray edited = QByteArray(scriptedText);
    edited.replace(R"("steps": [{"script": "b.sh"}])", R"("steps": [{"script": "a.sh"}])");
    editDocument(edited);
    Library& lib = open();
    lib.reload();
    RunningApp* changed = lib.app(id);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->isStarted());
    EXPECT_FALSE(changed->actions().canRun());
    EXPECT_TRUE(changed->approval().changedOutside().contains(QStringLiteral("app.json")));

    // Refused: grants.json stays as it was, the app keeps waiting.
    const std::optional<GrantRecord> before = store.grants(id);
    TestLoop::wait(lib.reviews().reviewOutsideChange(*changed));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].from, QStringLiteral("a change outside Merrowby"));
    EXPECT_FALSE(requests[0].newOnly);
    EXPECT_FALSE(requests[0].changes.empty());
    // The sheet shows the scripts' texts.
    EXPECT_EQ(requests[0].document["scripts"], json(R"({"a.sh": "echo a", "b.sh": "echo b"})"));
    EXPECT_EQ(store.grants(id), before);
    EXPECT_TRUE(events(QStringLiteral("integrity.reviewed")).empty());
    EXPECT_FALSE(lib.app(id)->isStarted());

    allow = true;
    TestLoop::wait(lib.reviews().reviewOutsideChange(*lib.app(id)));
    const GrantRecord fresh = *store.grants(id);
    EXPECT_EQ(fresh.granted, (QStringList{QStringLiteral("script:a.sh"), QStringLiteral("script:b.sh")}));
    EXPECT_FALSE(fresh.sync);
    EXPECT_FALSE(fresh.trusted);
    EXPECT_FALSE(fresh.sandboxedRun);
    EXPECT_EQ(fresh.appSenders, QStringList{QStringLiteral("friend")});
    EXPECT_EQ(fresh.via, QStringLiteral("user"));
    const std::vector<JSONValue> logged = events(QStringLiteral("integrity.reviewed"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["via"], JSONValue(QStringLiteral("user")));
    RunningApp* reviewed = lib.app(id);
    EXPECT_TRUE(reviewed->approval().changedOutside().isEmpty());
    EXPECT_TRUE(reviewed->actions().canRun());
    EXPECT_TRUE(reviewed->isStarted());

    // Nothing left to review: no sheet.
    TestLoop::wait(lib.reviews().reviewOutsideChange(*reviewed));
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(LibraryReviewsTest, AProtectedFileChangedOutsideShowsNoChangeListAndStillRegrants)
{
    installScripted();
    store.saveSettings(id, JSONObject{{QStringLiteral("a"), 1}});
    QFile settings(store.root + QStringLiteral("/apps/") + id + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(R"({"a": 2})");
    settings.close();
    allow = true;
    Library& lib = open();
    lib.reload();
    ASSERT_EQ(lib.app(id)->approval().changedOutside(), QStringList{QStringLiteral("settings.json")});
    // It doesn't run before the review.
    EXPECT_FALSE(lib.app(id)->isStarted());
    EXPECT_FALSE(lib.app(id)->actions().canRun());

    TestLoop::wait(lib.reviews().reviewOutsideChange(*lib.app(id)));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].changes.empty());
    EXPECT_TRUE(lib.app(id)->approval().changedOutside().isEmpty());
    EXPECT_TRUE(lib.app(id)->isStarted());
    EXPECT_FALSE(store.grants(id)->trusted);
    EXPECT_EQ(events(QStringLiteral("integrity.reviewed")).size(), 1u);
}

TEST_F(LibraryReviewsTest, AConnectionsFileChangedOutsideIsReviewedByTheAppsThatUseOne)
{
    const QByteArray feed = document(QStringLiteral("feed"), QStringLiteral(R"("permissions": ["net:api.example.com"],
        "sources": {"items": {"fetch": "https://api.example.com/items", "auth": "feed-key"}})"));
    put(QStringLiteral("feed"), feed);
    QByteArray other = feed;
    other.replace("\"feed\"", "\"other\"");
    put(QStringLiteral("other"), other);
    put(QStringLiteral("plain"), document(QStringLiteral("plain")));
    store.saveConnection(QStringLiteral("feed-key"), JSONObject(), QDateTime::currentDateTime());
    QFile connections(store.root + QStringLiteral("/connections.json"));
    ASSERT_TRUE(connections.open(QIODevice::Append));
    connections.write(" ");
    connections.close();
    ASSERT_FALSE(store.connectionsTrusted());
    allow = true;
    Library& lib = open();
    lib.reload();
    EXPECT_EQ(lib.app(QStringLiteral("feed"))->approval().changedOutside(),
              QStringList{QStringLiteral("connections.json")});
    EXPECT_FALSE(lib.app(QStringLiteral("feed"))->actions().canRun());
    // An app that uses no connection runs on.
    EXPECT_TRUE(lib.app(QStringLiteral("plain"))->approval().changedOutside().isEmpty());
    EXPECT_TRUE(lib.app(QStringLiteral("plain"))->isStarted());

    TestLoop::wait(lib.reviews().reviewOutsideChange(*lib.app(QStringLiteral("feed"))));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].connections, QStringList{QStringLiteral("feed-key")});
    EXPECT_TRUE(store.connectionsTrusted());
    EXPECT_TRUE(lib.app(QStringLiteral("feed"))->approval().changedOutside().isEmpty());
    // The other app that waited on the shared file alone is taken off its notice with it, without
    // a sheet of its own.
    RunningApp* waited = lib.app(QStringLiteral("other"));
    ASSERT_TRUE(waited);
    EXPECT_TRUE(waited->approval().changedOutside().isEmpty());
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(LibraryReviewsTest, AnApprovedOutsideChangeTurnsSyncOffAtTheRelay)
{
    const QByteArray bytes = document(QStringLiteral("notes"), QStringLiteral(R"("permissions": ["inbox:drop"],
        "sources": {"drop": {"inbox": "drop"}}, "state": {"count": {"type": "number", "default": 0, "sync": true}})"));
    put(QStringLiteral("notes"), bytes, true);
    QByteArray edited = bytes;
    edited.replace(R"(["inbox:drop"])", R"(["inbox:drop", "clipboard.read"])");
    QFile file(store.root + QStringLiteral("/apps/notes/app.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(edited);
    file.close();
    allow = true;
    Library& lib = open();
    lib.reload();
    ASSERT_FALSE(lib.app(QStringLiteral("notes"))->approval().changedOutside().isEmpty());

    TestLoop::wait(lib.reviews().reviewOutsideChange(*lib.app(QStringLiteral("notes"))));
    EXPECT_FALSE(store.grants(QStringLiteral("notes"))->sync);
    // Every inbox the device registers for it, the synced state's among them, is stopped.
    ASSERT_TRUE(spinUntil([&] { return relay->asked.size() >= 2; }));
    EXPECT_TRUE(relay->asked.contains(QStringLiteral("stop:notes/drop")));
    for (const QString& asked : relay->asked)
        EXPECT_TRUE(asked.startsWith(QStringLiteral("stop:notes/"))) << asked.toStdString();
}

TEST_F(LibraryReviewsTest, OnlyTheTextsAmongThePermissionsAreGranted)
{
    installScripted();
    QByteArray edited = QByteArray(scriptedText);
    edited.replace(R"("script:b.sh"])", R"("script:b.sh", 7])");
    editDocument(edited);
    allow = true;
    Library& lib = open();
    lib.reload();
    TestLoop::wait(lib.reviews().reviewOutsideChange(*lib.app(id)));
    EXPECT_EQ(store.grants(id)->granted, (QStringList{QStringLiteral("script:a.sh"), QStringLiteral("script:b.sh")}));
}

TEST_F(LibraryReviewsTest, ChangedScriptsAreMarkedNewAndPinnedAgainOnAllow)
{
    installScripted();
    store.writeFiles(id, {{QStringLiteral("scripts/a.sh"), QByteArray("echo A")},
                          {QStringLiteral("scripts/b.sh"), QByteArray("echo B")},
                          {QStringLiteral("assets/list.txt"), QByteArray("b")}});
    Library& lib = open();
    lib.reload();
    const QStringList changed{QStringLiteral("assets/list.txt"), QStringLiteral("scripts/a.sh"),
                              QStringLiteral("scripts/b.sh")};
    ASSERT_EQ(lib.app(id)->approval().changedFiles(), changed);

    const std::optional<GrantRecord> before = store.grants(id);
    TestLoop::wait(lib.reviews().reviewScriptChange(*lib.app(id)));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].from, QStringLiteral("a change on this computer"));
    EXPECT_EQ(requests[0].newOnly, (QStringList{QStringLiteral("script:a.sh"), QStringLiteral("script:b.sh")}));
    EXPECT_TRUE(requests[0].connections.isEmpty());
    EXPECT_EQ(store.grants(id), before);

    allow = true;
    TestLoop::wait(lib.reviews().reviewScriptChange(*lib.app(id)));
    GrantRecord expected = *before;
    expected.files = AppFiles::hashes(store.files(id));
    EXPECT_EQ(store.grants(id), expected);
    const std::vector<JSONValue> logged = events(QStringLiteral("app.reviewed"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["data"], json(R"(["assets/list.txt", "scripts/a.sh", "scripts/b.sh"])"));
    EXPECT_TRUE(lib.app(id)->approval().changedFiles().isEmpty());
}

TEST_F(LibraryReviewsTest, AnAppThatIsNotInstalledHasNothingToReview)
{
    installScripted();
    store.writeFiles(id, {{QStringLiteral("scripts/a.sh"), QByteArray("echo A")}});
    Library& lib = open();
    lib.reload();
    // Its card stays open after the app was archived: the review asks nothing and writes nothing.
    const std::shared_ptr<RunningApp> held = lib.appHandle(id);
    lib.archiving().archive(*held, QStringLiteral("user"));
    TestLoop::wait(lib.reviews().reviewScriptChange(*held));
    TestLoop::wait(lib.reviews().reviewOutsideChange(*held));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(events(QStringLiteral("app.reviewed")).empty());
}

} // namespace
} // namespace merrowby
