// Full access, senders and permission changes through the library over a real store: full
// access needs a sandboxed run first and the person's yes, and lapses when a script changes;
// blocking hands the record to the live app without a reload; a sender is saved once; a
// withdrawn permission reloads the app; missing permissions are granted on Allow with old pins
// kept; and an archive or second full-access change while one is under way is refused.

#include "app/library/LibraryArchive.h"
#include "app/library/LibraryChanges.h"
#include "app/library/LibraryGrants.h"
#include "core/store/AppFiles.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QDir>

namespace merrowby {
namespace {

using namespace LibraryOps;

class LibraryGrantsTest : public Fixture {
protected:
    // An app that runs a script, approved with its script pinned, sandboxed run as given.
    QByteArray scripted(const QString& id, const QString& name = QStringLiteral("\"Scripted\""))
    {
        const QByteArray bytes = QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": %2,
            "permissions": ["script:a.sh"],
            "cards": [{"id": "main", "layout": {"column": [{"button": "A", "on": "a"}]}}],
            "actions": {"a": {"steps": [{"script": "a.sh"}]}}})")
                                     .arg(id, name)
                                     .toUtf8();
        store.install(id, bytes, {{QStringLiteral("scripts/a.sh"), QByteArray("echo a")}}, false);
        GrantRecord record = approval(bytes);
        record.files = {{QStringLiteral("scripts/a.sh"), AppFiles::sha256("echo a")}};
        store.saveGrants(id, record);
        return bytes;
    }

    void markSandboxedRun(const QString& id)
    {
        GrantRecord record = *store.grants(id);
        record.sandboxedRun = true;
        store.saveGrants(id, record);
    }

    // The person's answers to the full-access question, and the alerts shown.
    void answerQuestions(bool yes)
    {
        runtime.ask = [this, yes](QString title, QString, QString accept) -> QCoro::Task<bool> {
            asked.append(title + QStringLiteral(" / ") + accept);
            co_return yes;
        };
        runtime.alert = [this](QString title, QString text) { alerts.append(title + u'|' + text); };
    }

    QStringList asked;
    QStringList alerts;
};

TEST_F(LibraryGrantsTest, FullAccessBeforeASandboxedRunSaysRunOnceFirstAndWritesNothing)
{
    // The document's name when it is a text, else the app id.
    const struct {
        QString id;
        QString name;
        QString title;
    } cases[] = {{QStringLiteral("named"), QStringLiteral("\"Notes\""), QStringLiteral("Run Notes once first")},
                 {QStringLiteral("nameless"), QStringLiteral("7"), QStringLiteral("Run nameless once first")}};
    for (const auto& entry : cases) {
        scripted(entry.id, entry.name);
        answerQuestions(true);
        alerts.clear();
        Library& lib = open();
        lib.reload();
        RunningApp* app = lib.app(entry.id);
        ASSERT_TRUE(app) << entry.id.toStdString();
        const std::optional<GrantRecord> stored = store.grants(entry.id);

        TestLoop::wait(lib.grants().setTrusted(*app, true));

        EXPECT_EQ(alerts, QStringList{entry.title
                                      + QStringLiteral("|Then you can see what the sandbox blocks, and "
                                                       "turn on Trusted if it really needs full access.")});
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(store.grants(entry.id), stored);
        EXPECT_TRUE(events(QStringLiteral("sandbox.trusted")).empty());
    }
}

TEST_F(LibraryGrantsTest, FullAccessIsAskedPinnedAndLapsesWhenAScriptChanges)
{
    const QString id = QStringLiteral("scripted");
    scripted(id);
    markSandboxedRun(id);

    // Declined: nothing changes.
    answerQuestions(false);
    Library& lib = open();
    lib.reload();
    TestLoop::wait(lib.grants().setTrusted(*lib.app(id), true));
    EXPECT_EQ(asked,
              QStringList{QStringLiteral("Run Scripted with full access to your computer? / Run with Full Access")});
    EXPECT_FALSE(store.grants(id)->trusted);
    EXPECT_TRUE(events(QStringLiteral("sandbox.trusted")).empty());

    // Agreed: the key is pinned, the app reloaded trusted.
    answerQuestions(true);
    Library& again = open();
    again.reload();
    RunningApp* before = again.app(id);
    TestLoop::wait(again.grants().setTrusted(*before, true));
    ASSERT_TRUE(store.grants(id)->trusted);
    RunningApp* trusted = again.app(id);
    EXPECT_NE(trusted, before);
    EXPECT_TRUE(trusted->approval().isTrusted());
    const std::vector<JSONValue> logged = events(QStringLiteral("sandbox.trusted"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["via"], JSONValue(QStringLiteral("user")));
    EXPECT_EQ(logged[0]["app"], JSONValue(id));

    // One script changes: the stored key no longer matches, although grants.json still holds it,
    // and the app is re-pinned only by a review.
    store.writeFiles(id, {{QStringLiteral("scripts/a.sh"), QByteArray("echo changed")}});
    const std::optional<QString> key = store.grants(id)->trusted;
    GrantRecord repinned = *store.grants(id);
    repinned.files = AppFiles::hashes(store.files(id));
    store.saveGrants(id, repinned);
    again.reloadApp(id);
    EXPECT_EQ(store.grants(id)->trusted, key);
    EXPECT_FALSE(again.app(id)->approval().isTrusted());

    // Turning it off clears the key and logs it.
    TestLoop::wait(again.grants().setTrusted(*again.app(id), false));
    EXPECT_FALSE(store.grants(id)->trusted);
    EXPECT_EQ(events(QStringLiteral("sandbox.untrusted")).size(), 1u);
}

TEST_F(LibraryGrantsTest, ASecondChangeWhileTheQuestionIsOpenIsRefusedWithASentence)
{
    const QString id = QStringLiteral("scripted");
    scripted(id);
    markSandboxedRun(id);
    Wakeup answer;
    runtime.ask = [&](QString, QString, QString) -> QCoro::Task<bool> {
        co_await answer;
        co_return true;
    };
    runtime.alert = [this](QString title, QString) { alerts.append(title); };
    Library& lib = open();
    lib.reload();
    RunningApp* app = lib.app(id);

    QCoro::Task<void> first = lib.grants().setTrusted(*app, true);
    EXPECT_TRUE(lib.changes().isChanging(id));
    const QString busy = QStringLiteral("Another change to Scripted is still under way. Try again once it's done.");
    // A second full-access change, an archive and a restore of the same id are refused.
    TestLoop::wait(lib.grants().setTrusted(*app, false));
    EXPECT_EQ(alerts, QStringList{busy});
    try {
        lib.archiving().archive(*app, QStringLiteral("user"));
        ADD_FAILURE() << "archived while a change was under way";
    } catch (const Error& error) {
        EXPECT_EQ(error.message, busy);
    }
    EXPECT_TRUE(store.isInstalled(id));
    StoreFiles::ArchivedApp archived;
    archived.id = id;
    archived.name = QStringLiteral("Scripted");
    EXPECT_THROW(lib.archiving().restore(archived, false), Error);
    EXPECT_TRUE(events(QStringLiteral("app.archived")).empty());

    answer.fire();
    TestLoop::wait(std::move(first));
    EXPECT_FALSE(lib.changes().isChanging(id));
    EXPECT_TRUE(lib.app(id)->approval().isTrusted());
    EXPECT_TRUE(events(QStringLiteral("sandbox.untrusted")).empty());
    // Once it has ended, the archive goes through.
    lib.archiving().archive(*lib.app(id), QStringLiteral("user"));
    EXPECT_FALSE(store.isInstalled(id));
}

TEST_F(LibraryGrantsTest, BlockingHandsTheRecordToTheLiveAppAndSendersAreSavedOnce)
{
    put(QStringLiteral("inbox"), document(QStringLiteral("inbox")));
    Library& lib = open();
    lib.reload();
    RunningApp* live = lib.app(QStringLiteral("inbox"));

    lib.grants().noteAppSender(QStringLiteral("sender"), QStringLiteral("inbox"));
    EXPECT_EQ(store.grants(QStringLiteral("inbox"))->appSenders, QStringList{QStringLiteral("sender")});
    // Known already: nothing is written (a record saved meanwhile stays as it is).
    GrantRecord meanwhile = *store.grants(QStringLiteral("inbox"));
    meanwhile.granted = QStringList{QStringLiteral("marker")};
    store.saveGrants(QStringLiteral("inbox"), meanwhile);
    lib.grants().noteAppSender(QStringLiteral("sender"), QStringLiteral("inbox"));
    EXPECT_EQ(store.grants(QStringLiteral("inbox"))->granted, QStringList{QStringLiteral("marker")});

    lib.grants().setBlocked(QStringLiteral("inbox"), QStringLiteral("sender"), true);
    EXPECT_EQ(lib.app(QStringLiteral("inbox")), live);
    EXPECT_TRUE(live->isStarted());
    EXPECT_EQ(live->approval().grants()->blockedApps, QStringList{QStringLiteral("sender")});
    const std::vector<JSONValue> blocked = events(QStringLiteral("app.blocked"));
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0]["name"], JSONValue(QStringLiteral("sender")));

    lib.grants().setBlocked(QStringLiteral("inbox"), QStringLiteral("sender"), false);
    EXPECT_FALSE(store.grants(QStringLiteral("inbox"))->blockedApps);
    EXPECT_EQ(events(QStringLiteral("app.unblocked")).size(), 1u);

    // An app that isn't installed (or was archived) has no record: nothing is written.
    lib.grants().setBlocked(QStringLiteral("gone"), QStringLiteral("sender"), true);
    lib.grants().noteAppSender(QStringLiteral("sender"), QStringLiteral("gone"));
    EXPECT_FALSE(store.grants(QStringLiteral("gone")));
    EXPECT_EQ(events(QStringLiteral("app.blocked")).size(), 1u);
}

TEST_F(LibraryGrantsTest, RevokingReloadsAndGrantingMissingKeepsOldPins)
{
    const QString id = QStringLiteral("notify");
    const QByteArray bytes = document(id, QStringLiteral(R"("permissions": ["cli:ls", "net:api.example.com", "cli:cat"],
        "sources": {"items": {"fetch": "https://api.example.com/items", "auth": "feed-key"}})"));
    store.install(id, bytes, {}, false);
    // Approved before the document asked for the host, "cli:cat" and the connection; "ls" was
    // pinned where it lay then.
    GrantRecord record = approval(bytes);
    record.granted = QStringList{QStringLiteral("cli:ls")};
    record.binaries.insert(QStringLiteral("ls"), PinnedBinary{QStringLiteral("/old/place/ls"), 0});
    store.saveGrants(id, record);

    std::vector<ApprovalRequest> requests;
    bool allow = false;
    services.askApproval = [&](ApprovalRequest request) -> QCoro::Task<bool> {
        requests.push_back(std::move(request));
        co_return allow;
    };
    Library& lib = open();
    lib.reload();

    // Refused: no change, no event.
    TestLoop::wait(lib.grants().allowMissing(*lib.app(id)));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].from, QStringLiteral("Settings"));
    EXPECT_EQ(requests[0].newOnly, (QStringList{QStringLiteral("net:api.example.com"), QStringLiteral("cli:cat")}));
    EXPECT_EQ(requests[0].connections, QStringList{QStringLiteral("feed-key")});
    EXPECT_EQ(store.grants(id), record);

    allow = true;
    TestLoop::wait(lib.grants().allowMissing(*lib.app(id)));
    const GrantRecord granted = *store.grants(id);
    EXPECT_EQ(granted.granted, (QStringList{QStringLiteral("cli:ls"), QStringLiteral("net:api.example.com"),
                                            QStringLiteral("cli:cat")}));
    EXPECT_EQ(granted.connections, QStringList{QStringLiteral("feed-key")});
    EXPECT_EQ(granted.binaries.value(QStringLiteral("ls")).path, QStringLiteral("/old/place/ls"));
    const std::vector<JSONValue> logged = events(QStringLiteral("permission.granted"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["data"], json(R"(["net:api.example.com", "cli:cat", "connection:feed-key"])"));
    // Nothing missing any more: no sheet.
    TestLoop::wait(lib.grants().allowMissing(*lib.app(id)));
    EXPECT_EQ(requests.size(), 2u);

    RunningApp* before = lib.app(id);
    lib.grants().revokePermission(QStringLiteral("cli:ls"), *before);
    EXPECT_FALSE(store.grants(id)->granted.contains(QStringLiteral("cli:ls")));
    EXPECT_FALSE(store.grants(id)->binaries.contains(QStringLiteral("ls")));
    EXPECT_NE(lib.app(id), before);
    const std::vector<JSONValue> revoked = events(QStringLiteral("permission.revoked"));
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_EQ(revoked[0]["name"], JSONValue(QStringLiteral("cli:ls")));
}

} // namespace
} // namespace merrowby
