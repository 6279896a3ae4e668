// The bucket form's Test against tests/peers/bucket-peer.mjs: s3rver with one bucket "photos"
// behind an HTTPS front that checks every signature. Runs under ctest's bucket_peer entry, which
// sets MERROWBY_PEERS_DIR.

#include "core/network/HTTPSession.h"
#include "core/shell/BucketForm.h"
#include "tests/core/async/TestLoop.h"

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
        if (qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR"))
            GTEST_SKIP() << "needs MERROWBY_PEERS_DIR (ctest's bucket_peer entry)";
        TestLoop::ensureApp();
        m_peer.setProgram(QStringLiteral("node"));
        m_peer.setArguments(
            {QDir(qEnvironmentVariable("MERROWBY_PEERS_DIR")).filePath("bucket-peer.mjs"), m_dir.path()});
        m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer.start();
        while (m_peer.waitForReadyRead(20000) && !m_peer.canReadLine()) {
        }
        const QList<QByteArray> words = m_peer.readLine().trimmed().split(' ');
        ASSERT_EQ(words.value(0), "READY");
        m_port = words.value(1).toInt();
        QFile ca(m_dir.filePath("ca.pem"));
        ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
        session->addCertificateAuthorities(ca.readAll());
    }
    void TearDown() override
    {
        m_peer.closeWriteChannel();
        if (!m_peer.waitForFinished(5000)) {
            m_peer.kill();
            m_peer.waitForFinished(5000);
        }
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
        form->fields.endpoint = QStringLiteral("https://127.0.0.1:%1").arg(m_port);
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
    QProcess m_peer;
    int m_port = 0;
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
