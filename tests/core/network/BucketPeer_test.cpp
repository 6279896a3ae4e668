// Uploads against tests/peers/bucket-peer.mjs: s3rver behind an HTTPS front that checks every
// Signature Version 4 signature. Runs under ctest's bucket_peer entry, which sets
// MERROWBY_PEERS_DIR.

#include "core/json/JSONValue.h"
#include "core/network/RedirectGuard.h"
#include "core/network/S3Target.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace merrowby {
namespace {

const SigV4::Credentials keys{"S3RVER", "S3RVER", "us-east-1"};

class BucketPeer : public ::testing::Test {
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

    S3Target bucket(const QString& name = QStringLiteral("photos"), const QString& prefix = QString(),
                    std::optional<QString> publicBase = std::nullopt) const
    {
        return S3Target::make("peer", name, prefix, std::move(publicBase),
                              QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)), "us-east-1", true);
    }
    JSONValue save(const QString& name, std::optional<QByteArray> data, std::optional<QString> file = std::nullopt,
                   const SigV4::Credentials& with = keys, std::optional<S3Target> to = std::nullopt)
    {
        return TestLoop::wait(S3::save(std::move(file), std::move(data), name, to ? *to : bucket(), with, 600, session),
                              20000);
    }
    HTTPAnswer get(const QString& link)
    {
        HTTPRequest request;
        request.url = QUrl(link, QUrl::StrictMode);
        RedirectGuard guard = RedirectGuard::sameOrigin(request.url);
        return TestLoop::wait(session->send(request, guard), 20000);
    }
    // The bytes the bucket holds under the key, read with a presigned link.
    QByteArray stored(const QString& key)
    {
        const QUrl link = SigV4::presign(S3::objectURL(bucket(), key), 60, keys, QDateTime::currentDateTimeUtc());
        const HTTPAnswer answer = get(link.toString(QUrl::FullyEncoded));
        EXPECT_EQ(answer.status, 200) << key.toStdString();
        return answer.body;
    }

    QTemporaryDir m_dir;
    QProcess m_peer;
    int m_port = 0;
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
};

TEST_F(BucketPeer, SavesUnderFreeNamesAndTheirPresignedLinksReadThemBack)
{
    const JSONValue first = save("report.pdf", QByteArray("first"));
    EXPECT_EQ(first["key"].stringValue(), "report.pdf");
    const JSONValue second = save("report.pdf", QByteArray("second"));
    EXPECT_EQ(second["key"].stringValue(), "report 2.pdf");
    const HTTPAnswer link = get(*second["url"].stringValue());
    EXPECT_EQ(link.status, 200);
    EXPECT_EQ(link.body, "second");
    EXPECT_EQ(link.header("Content-Type"), "application/pdf");
    EXPECT_EQ(stored("report.pdf"), "first");

    // Keys outside ASCII, spaces and a prefix are signed as they are sent.
    const S3Target nested = bucket("photos", QString::fromUtf8(" /été 2026/ "), "https://cdn.example.com");
    const JSONValue odd = save(QString::fromUtf8("plage (1).jpg"), QByteArray("sand"), std::nullopt, keys, nested);
    EXPECT_EQ(odd["key"].stringValue(), QString::fromUtf8("été 2026/plage (1).jpg"));
    EXPECT_EQ(odd["url"].stringValue(), "https://cdn.example.com/%C3%A9t%C3%A9%202026/plage%20%281%29.jpg");
    EXPECT_EQ(stored(QString::fromUtf8("été 2026/plage (1).jpg")), "sand");
}

TEST_F(BucketPeer, AFileIsStreamedAndAnEmptySaveMakesAnEmptyObject)
{
    QByteArray bytes(3 * 1048576 + 17, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) % 251);
    const QString path = m_dir.filePath("upload.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(save("upload.bin", std::nullopt, path)["key"].stringValue(), "upload.bin");
    EXPECT_EQ(stored("upload.bin"), bytes);
    EXPECT_EQ(save("nothing.txt", std::nullopt)["key"].stringValue(), "nothing.txt");
    EXPECT_EQ(stored("nothing.txt"), QByteArray());
}

TEST_F(BucketPeer, WrongKeysAndTamperedLinksAreRefused)
{
    const SigV4::Credentials wrong{"S3RVER", "not the secret", "us-east-1"};
    try {
        save("a.txt", QByteArray("x"), std::nullopt, wrong);
        ADD_FAILURE() << "a wrongly signed upload was taken";
    } catch (const S3::Failure& failed) {
        EXPECT_EQ(failed.message,
                  "The bucket refused the upload (HTTP 403). Check the connection's keys and the bucket name");
    }
    EXPECT_EQ(TestLoop::wait(S3::test(bucket(), keys, session), 20000), 200);
    EXPECT_EQ(TestLoop::wait(S3::test(bucket(), wrong, session), 20000), 403);
    EXPECT_EQ(TestLoop::wait(S3::test(bucket("no-such-bucket"), keys, session), 20000), 404);

    const QString link = *save("b.txt", QByteArray("y"))["url"].stringValue();
    EXPECT_EQ(get(link).status, 200);
    QUrl tampered(link, QUrl::StrictMode);
    QUrlQuery query(tampered);
    query.removeQueryItem("X-Amz-Expires");
    query.addQueryItem("X-Amz-Expires", "604800");
    tampered.setQuery(query);
    EXPECT_EQ(get(tampered.toString(QUrl::FullyEncoded)).status, 403);
}

} // namespace
} // namespace merrowby
