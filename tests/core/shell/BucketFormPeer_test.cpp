// The bucket form's Test against tests/peers/bucket-peer.mjs: s3rver with one bucket "photos"
// behind an HTTPS front that checks every signature. Runs under ctest's bucket_peer entry, which
// sets MERROWBY_PEERS_DIR.

#include "core/network/HTTPSession.h"
#include "core/shell/BucketForm.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/network/BucketPeerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

class BucketPeerForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!BucketPeerProcess::available())
            GTEST_SKIP() << BucketPeerProcess::needs;
        ASSERT_NO_FATAL_FAILURE(m_peer.start(m_dir.path(), *session));
    }

    // The line a test of the form shows, with the fields as a person fills them.
    QString tested(const QString& bucket, const QString& secret, std::optional<QString> saved = std::nullopt)
    {
        Secrets keys = Secrets::memory();
        if (saved)
            keys.write("peer", *saved);
        auto form = std::make_shared<BucketForm>(
            std::nullopt, nullptr, keys, [](JSONValue) {}, [] {});
        form->fields.connection = "peer";
        form->fields.endpoint = m_peer.origin();
        form->fields.region = "us-east-1";
        form->fields.pathStyle = true;
        form->fields.bucket = bucket;
        if (!saved) {
            form->fields.accessKeyID = " S3RVER ";
            form->fields.secret = secret;
        }
        TestLoop::wait(BucketForm::test(form, session, {}), 30000);
        EXPECT_EQ(form->problem, std::nullopt);
        return form->testResult.value_or("<none>");
    }

    QTemporaryDir m_dir;
    BucketPeerProcess m_peer;
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
};

TEST_F(BucketPeerForm, ATestSaysWhatTheBucketAnswered)
{
    EXPECT_EQ(tested("photos", "S3RVER\t"), "✓ Reached photos");
    EXPECT_EQ(tested("nowhere", "S3RVER"), "No bucket nowhere at this endpoint (404)");
    EXPECT_EQ(tested("photos", "wrong"), "The keys were refused for photos (403). Check they can access this bucket");
    // With no keys typed, the saved pair of the name signs.
    EXPECT_EQ(tested("photos", "", S3::secret("S3RVER", "S3RVER")), "✓ Reached photos");
}

} // namespace
} // namespace merrowby
