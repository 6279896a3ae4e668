// files.save into a storage setting's bucket, against tests/peers/bucket-peer.mjs (s3rver
// behind an HTTPS front that checks every signature): the step signs with the keys the
// connection keeps, uploads a text or a file the app may read, and links for its "expires".
// Runs under ctest's bucket_peer entry, which sets MERROWBY_PEERS_DIR.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/network/RedirectGuard.h"
#include "core/network/S3Target.h"
#include "core/network/Secrets.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/network/BucketPeerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestJson::json;

// Each test gets its own peer process and temporary directory, so names saved by one test are free
// again in the next.
class BucketPeerSaves : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString top;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<FileAccess> access = std::make_shared<FileAccess>();
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
    // Both entries use the same key ID, but "wrong" has another secret, so its signatures don't
    // match what the peer expects. The connection "absent" used below has no entry at all.
    Secrets secrets =
        Secrets::memory({{"peer", S3::secret("S3RVER", "S3RVER")}, {"wrong", S3::secret("S3RVER", "not the secret")}});
    // Declared after dir and so destroyed before it, which matters because the peer is given a
    // folder inside dir.
    BucketPeerProcess peer;

    void SetUp() override
    {
        // Skipping here leaves SetUp, and the test's body doesn't run, so a machine without the
        // peer reports a skip and not a failure.
        if (!BucketPeerProcess::available())
            GTEST_SKIP() << BucketPeerProcess::needs;
        ASSERT_TRUE(dir.isValid());
        // A fatal failure inside start() would return from start() alone; this wrapper makes SetUp
        // stop as well. The peer has to be up before target() is called, since that reads its
        // origin.
        ASSERT_NO_FATAL_FAILURE(peer.start(dir.filePath("peer"), *session));

        top = QFileInfo(dir.path()).canonicalFilePath();
        for (const char* folder : {"tmp", "elsewhere"})
            ASSERT_TRUE(QDir().mkpath(top + '/' + folder));
        access->tmp = top + "/tmp";
        access->storage = {"backup", "stale"};
        access->buckets.insert("backup", target("peer"));
        access->buckets.insert("stale", target("wrong"));
        access->buckets.insert("nokeys", target("absent"));
        access->app = "notes";
        host.files = access;
        host.session = session;
    }
    S3Target target(const QString& connection) const
    {
        // "steps" becomes the folder in front of each saved name, so "note.txt" is stored as
        // "steps/note.txt".
        return S3Target::make(connection, "photos", "steps", std::nullopt, QUrl(peer.origin()), "us-east-1", true);
    }

    // Makes no folders, so the name has to lie in one that SetUp made.
    QString put(const QString& name, const QByteArray& bytes)
    {
        QFile out(top + '/' + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    JSONValue run(const QString& step)
    {
        const QStringList allowed{"files.write:backup", "files.write:stale", "files.write:nokeys"};
        host.grants = GrantSubject(QStringLiteral("notes"), allowed, allowed, log, Origin::user());
        // Has to follow the line above, which replaces the whole grants object; set earlier, the
        // reader would be lost and the step could not find its keys.
        host.grants.secrets = SecretReader{secrets.read, secrets.exists};
        Scope scope = host.scope;
        // The coroutine uses the lambda's captures while it runs. The lambda lives until the end
        // of this full statement, and the wait inside it finishes first.
        return TestLoop::wait(
                   [&]() -> QCoro::Task<std::optional<JSONValue>> {
                       co_return co_await ActionRunner::runStep(json(step.toUtf8().constData()), scope, host, {});
                   }(),
                   30000)
            .value_or(JSONValue());
    }

    // The bytes a link reads back, with the lifetime it was signed for.
    std::pair<QByteArray, QString> follow(const JSONValue& saved)
    {
        HTTPRequest request;
        // Nothing but the link is sent, so a 200 shows that the signature in its query is enough
        // to read the file. Strict parsing keeps the address from being repaired, which could
        // change what was signed. A missing url gives an empty address.
        request.url = QUrl(saved["url"].stringValue().value_or(QString()), QUrl::StrictMode);
        RedirectGuard guard = RedirectGuard::sameOrigin(request.url);
        const HTTPAnswer answer = TestLoop::wait(session->send(request, guard), 20000);
        EXPECT_EQ(answer.status, 200) << request.url.toString().toStdString();
        return {answer.body, QUrlQuery(request.url).queryItemValue("X-Amz-Expires")};
    }
};

TEST_F(BucketPeerSaves, UploadsTextOrAReadableFileUnderAFreeNameLinkedForItsLifetime)
{
    // The 19 bytes are the 18 in the literal and its closing zero, so the upload has to keep bytes
    // that aren't text, a zero among them.
    const QString picture = put("tmp/shot.png", QByteArray("\x89PNG picture bytes", 19));
    // In a folder that the file access was not given, so the step treats this path as plain words
    // to save.
    const QString outside = put("elsewhere/secret.txt", "not for the app");
    struct Case {
        QString step;
        QString key;
        QByteArray stored;
        QString lifetime;
    };
    // The cases share one bucket and their order matters: the second asks for " note.txt ", which
    // is trimmed to the name the first one took, and so becomes "note 2.txt". The default lifetime
    // is 7 × 86400 = 604800 seconds.
    const std::vector<Case> cases{
        {R"({"files.save": {"to": "$settings.backup", "data": "hello", "name": "note.txt"}, "expires": 60})",
         "steps/note.txt", "hello", "60"},
        // The name is taken now: the next free one, and seven days when no lifetime is given.
        {R"({"files.save": {"to": "$settings.backup | upper", "data": "again", "name": " note.txt "}})",
         "steps/note 2.txt", "again", "604800"},
        // A lifetime that isn't a whole number of seconds is the seven days too.
        {R"({"files.save": {"to": "$settings.backup", "data": "x", "name": "a.txt"}, "expires": "60"})", "steps/a.txt",
         "x", "604800"},
        {R"({"files.save": {"to": "$settings.backup", "data": "y", "name": "b.txt"}, "expires": 1.5})", "steps/b.txt",
         "y", "604800"},
        // A file the app may read goes up itself; a path it may not read goes up as its text.
        {R"({"files.save": {"to": "$settings.backup", "data": ")" + picture + R"(", "name": "shot.png"}})",
         "steps/shot.png", QByteArray("\x89PNG picture bytes", 19), "604800"},
        {R"({"files.save": {"to": "$settings.backup", "data": ")" + outside + R"(", "name": "path.txt"}})",
         "steps/path.txt", outside.toUtf8(), "604800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.toStdString());
        const JSONValue saved = run(c.step);
        EXPECT_EQ(saved["kind"].stringValue(), "s3");
        EXPECT_EQ(saved["key"].stringValue(), c.key);
        // A file saved to a bucket has a key and a link but no local path.
        EXPECT_TRUE(saved["path"].isNull());
        // Reads the upload back through its link, so the stored bytes and the signed lifetime are
        // checked at the peer and not taken from the step's answer.
        const auto [stored, lifetime] = follow(saved);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(lifetime, c.lifetime);
    }
}

TEST_F(BucketPeerSaves, KeysTheBucketRefusesOrNoKeysEndTheStepWithTheirSentences)
{
    // The prefix separates the two endings: wrong keys are an Error that comes from the bucket's
    // answer, while missing keys are a refusal by the grants.
    const auto failure = [&](const QString& step) -> QString {
        try {
            run(step);
        } catch (const GrantDenied& denied) {
            return "denied: " + denied.message;
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    };
    EXPECT_EQ(failure(R"({"files.save": {"to": "$settings.stale", "data": "x", "name": "a.txt"}})"),
              "The bucket refused the upload (HTTP 403). Check the connection's keys and the bucket name");
    EXPECT_EQ(failure(R"({"files.save": {"to": "$settings.nokeys", "data": "x", "name": "a.txt"}})"),
              "denied: The bucket connection 'absent' has no keys on this computer: add them in the app's ⋯ › "
              "Settings…");
    // Nothing went up under the name.
    EXPECT_EQ(run(R"({"files.save": {"to": "$settings.backup", "data": "x", "name": "a.txt"}})")["key"].stringValue(),
              "steps/a.txt");
}

} // namespace
} // namespace merrowby
