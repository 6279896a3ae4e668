// Uploads against tests/peers/bucket-peer.mjs: s3rver behind an HTTPS front that checks every
// Signature Version 4 signature. Runs under ctest's bucket_peer entry, which sets
// MERROWBY_PEERS_DIR.

#include "core/json/JSONValue.h"
#include "core/network/RedirectGuard.h"
#include "core/network/S3Target.h"
#include "core/network/SigV4_p.h"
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

// Key id, secret and region. The id and region are also spelled out in forged(), so the two places
// have to change together.
const SigV4::Credentials keys{"S3RVER", "S3RVER", "us-east-1"};

// Each test gets its own folder and its own peer process, so names taken in one test are free in
// the next. The helpers wait on the event loop and turn the asynchronous calls into plain ones.
class BucketPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before start(), which needs the same variable to find the script. A skip here also
        // keeps the test body from running.
        if (!BucketPeerProcess::available())
            GTEST_SKIP() << BucketPeerProcess::needs;
        // An ASSERT inside start() leaves only start(). This wrapper ends SetUp too, so no test
        // body runs against a peer without a port or certificate.
        ASSERT_NO_FATAL_FAILURE(m_peer.start(m_dir.path(), *session));
    }

    S3Target bucket(const QString& name = QStringLiteral("photos"), const QString& prefix = QString(),
                    std::optional<QString> publicBase = std::nullopt) const
    {
        // The origin is asked for on each call because the port is known only once the peer has
        // started.
        return S3Target::make("peer", name, prefix, std::move(publicBase), QUrl(m_peer.origin()), "us-east-1", true);
    }
    JSONValue save(const QString& name, std::optional<QByteArray> data, std::optional<QString> file = std::nullopt,
                   const SigV4::Credentials& with = keys, std::optional<S3Target> to = std::nullopt)
    {
        // The target is settled here because a default argument can't call bucket(), a non-static
        // member.
        return TestLoop::wait(S3::save(std::move(file), std::move(data), name, to ? *to : bucket(), with, 600, session),
                              20000);
    }
    HTTPAnswer get(const QString& link)
    {
        HTTPRequest request;
        // The signature covers the link as it is spelled, so a malformed one should be rejected by
        // QUrl rather than mended.
        request.url = QUrl(link, QUrl::StrictMode);
        RedirectGuard guard = RedirectGuard::sameOrigin(request.url);
        return TestLoop::wait(session->send(request, guard), 20000);
    }
    // A request signed by hand: `canonical` is signed as it stands and `names` are claimed as
    // signed, whatever the request really carries.
    HTTPAnswer forged(const QByteArray& method, const QString& path, const HTTPHeaders& headers,
                      std::optional<QByteArray> body, const QString& canonical, const QString& names,
                      const QString& amzDate)
    {
        HTTPRequest request;
        request.url = QUrl(m_peer.origin() + path, QUrl::StrictMode);
        request.method = method;
        request.headers = headers;
        request.body = std::move(body);
        request.headers.append({"x-amz-date", amzDate.toUtf8()});
        // The scope takes its day from the first eight characters of the date, 20260101 out of
        // 20260101T000000Z, and the signature is made with the same date. Nothing compares the
        // claimed names or the canonical text with the headers, as the rows depend on such
        // mismatches.
        request.headers.append(
            {"Authorization", "AWS4-HMAC-SHA256 Credential=S3RVER/" + amzDate.left(8).toUtf8()
                                  + "/us-east-1/s3/aws4_request, SignedHeaders=" + names.toUtf8()
                                  + ", Signature=" + SigV4::Detail::signature(canonical, amzDate, keys).toUtf8()});
        RedirectGuard guard([](const QUrl&) { return false; });
        return TestLoop::wait(session->send(request, guard), 20000);
    }
    // The bytes the bucket holds under the key, read with a presigned link.
    QByteArray stored(const QString& key)
    {
        // Signs a link of its own instead of using the one from save(), which may point at a
        // public base outside the peer. bucket() has no prefix here, so callers pass the complete
        // key.
        const QUrl link = SigV4::presign(S3::objectURL(bucket(), key), 60, keys, QDateTime::currentDateTimeUtc());
        const HTTPAnswer answer = get(link.toString(QUrl::FullyEncoded));
        // ASSERT_EQ can't be used in a function that returns a value, so a failed read is recorded
        // and the body still goes back to the caller.
        EXPECT_EQ(answer.status, 200) << key.toStdString();
        return answer.body;
    }

    // Declared before the peer and so destroyed after it: the process is stopped before its folder
    // is removed.
    QTemporaryDir m_dir;
    BucketPeerProcess m_peer;
    // The same session must serve every request, because start() adds the peer's certificate
    // authority to this one.
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
};

TEST_F(BucketPeer, SavesUnderFreeNamesAndTheirPresignedLinksReadThemBack)
{
    const JSONValue first = save("report.pdf", QByteArray("first"));
    EXPECT_EQ(first["key"].stringValue(), "report.pdf");
    // A taken name is not overwritten. The number goes before the extension, and the last check of
    // this part reads the first object again to see its bytes unchanged.
    const JSONValue second = save("report.pdf", QByteArray("second"));
    EXPECT_EQ(second["key"].stringValue(), "report 2.pdf");
    const HTTPAnswer link = get(*second["url"].stringValue());
    EXPECT_EQ(link.status, 200);
    EXPECT_EQ(link.body, "second");
    // save() is given no content type, so it has to come from the name.
    EXPECT_EQ(link.header("Content-Type"), "application/pdf");
    EXPECT_EQ(stored("report.pdf"), "first");

    // Keys outside ASCII, spaces and a prefix are signed as they are sent.
    const S3Target nested = bucket("photos", QString::fromUtf8(" /été 2026/ "), "https://cdn.example.com");
    // The prefix loses its outer spaces and slashes. The key keeps the plain letters, while the
    // link encodes them: é as %C3%A9, a space as %20 and the parentheses as %28 and %29, with the
    // slashes left bare. With a public base the link starts there and carries no signature.
    const JSONValue odd = save(QString::fromUtf8("plage (1).jpg"), QByteArray("sand"), std::nullopt, keys, nested);
    EXPECT_EQ(odd["key"].stringValue(), QString::fromUtf8("été 2026/plage (1).jpg"));
    EXPECT_EQ(odd["url"].stringValue(), "https://cdn.example.com/%C3%A9t%C3%A9%202026/plage%20%281%29.jpg");
    EXPECT_EQ(stored(QString::fromUtf8("été 2026/plage (1).jpg")), "sand");
}

TEST_F(BucketPeer, AFileIsStreamedAndAnEmptySaveMakesAnEmptyObject)
{
    // The 17 extra bytes keep the size off any round block size, so a lost tail would show.
    QByteArray bytes(3 * 1048576 + 17, '\0');
    // The values start 0, 138, 25 and repeat every 251 bytes, which doesn't line up with blocks
    // sized by powers of two, so swapped or repeated blocks change the content. The product
    // reaches about 25 billion, too much for a 32-bit int.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) % 251);
    const QString path = m_dir.filePath("upload.bin");
    {
        // The inner block closes the file, which flushes its buffer, before save() reads it by
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(save("upload.bin", std::nullopt, path)["key"].stringValue(), "upload.bin");
    EXPECT_EQ(stored("upload.bin"), bytes);
    EXPECT_EQ(save("nothing.txt", std::nullopt)["key"].stringValue(), "nothing.txt");
    // stored() also expects status 200, which tells an empty object from a missing one.
    EXPECT_EQ(stored("nothing.txt"), QByteArray());
}

TEST_F(BucketPeer, WrongKeysAndTamperedLinksAreRefused)
{
    // Only the secret differs, so the refusal comes from the signature and not from an unknown key
    // id.
    const SigV4::Credentials wrong{"S3RVER", "not the secret", "us-east-1"};
    try {
        save("a.txt", QByteArray("x"), std::nullopt, wrong);
        ADD_FAILURE() << "a wrongly signed upload was taken";
    } catch (const S3::Failure& failed) {
        EXPECT_EQ(failed.message,
                  "The bucket refused the upload (HTTP 403). Check the connection's keys and the bucket name");
    }
    // test() hands back the status where save() throws, so wrong keys (403) and a missing bucket
    // (404) can be told apart by number.
    EXPECT_EQ(TestLoop::wait(S3::test(bucket(), keys, session), 20000), 200);
    EXPECT_EQ(TestLoop::wait(S3::test(bucket(), wrong, session), 20000), 403);
    EXPECT_EQ(TestLoop::wait(S3::test(bucket("no-such-bucket"), keys, session), 20000), 404);

    const QString link = *save("b.txt", QByteArray("y"))["url"].stringValue();
    // The untouched link has to work first, so that the 403 below can be put down to the edit.
    EXPECT_EQ(get(link).status, 200);
    QUrl tampered(link, QUrl::StrictMode);
    QUrlQuery query(tampered);
    // addQueryItem alone would leave both values in the query. 604800 seconds is seven days, the
    // longest life Signature Version 4 allows, so the new value is in range and it is the
    // signature that no longer fits.
    query.removeQueryItem("X-Amz-Expires");
    query.addQueryItem("X-Amz-Expires", "604800");
    tampered.setQuery(query);
    EXPECT_EQ(get(tampered.toString(QUrl::FullyEncoded)).status, 403);
}

// Signatures that add up but sign too little, too late or the wrong body are refused as a bucket
// refuses them, and bytes that aren't a request at all don't stop the bucket.
TEST_F(BucketPeer, RequestsThatSignTooLittleAreRefused)
{
    // Read once and used in both the canonical text and the header. A second look at the clock
    // could differ by a second and spoil the row that is meant to pass.
    const QString now = SigV4::Detail::amzDate(QDateTime::currentDateTimeUtc());
    // The port isn't the default for HTTPS, so the Host header carries it and the signed text has
    // to as well.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_peer.port());
    const QString empty = SigV4::emptyPayloadHash;
    // Each canonical text is method, path, an empty query line, the signed headers, a blank line,
    // their names and the body's hash. The last row is the control: it shows that signing by hand
    // works, so the other rows fail for what they change. The PUT row expects 400 rather than 403,
    // because its signature adds up and only the body contradicts the hash.
    const struct {
        const char* name;
        QByteArray method;
        HTTPHeaders headers; // sent beside x-amz-date and Authorization
        std::optional<QByteArray> body;
        QString canonical;
        QString names;
        QString amzDate;
        int status;
    } cases[] = {
        {"host left unsigned",
         "HEAD",
         {{"x-amz-content-sha256", empty.toUtf8()}},
         std::nullopt,
         "HEAD\n/photos\n\nx-amz-content-sha256:" + empty + "\nx-amz-date:" + now
             + "\n\nx-amz-content-sha256;x-amz-date\n" + empty,
         "x-amz-content-sha256;x-amz-date",
         now,
         403},
        {"an x-amz header sent but not signed",
         "HEAD",
         {{"x-amz-content-sha256", empty.toUtf8()}, {"x-amz-meta-note", "added"}},
         std::nullopt,
         "HEAD\n/photos\n\nhost:" + host + "\nx-amz-content-sha256:" + empty + "\nx-amz-date:" + now
             + "\n\nhost;x-amz-content-sha256;x-amz-date\n" + empty,
         "host;x-amz-content-sha256;x-amz-date",
         now,
         403},
        {"signed an hour ago",
         "HEAD",
         {{"x-amz-content-sha256", empty.toUtf8()}},
         std::nullopt,
         "HEAD\n/photos\n\nhost:" + host + "\nx-amz-content-sha256:" + empty
             + "\nx-amz-date:20260101T000000Z\n\nhost;x-amz-content-sha256;x-amz-date\n" + empty,
         "host;x-amz-content-sha256;x-amz-date",
         "20260101T000000Z",
         403},
        {"a body that isn't the one whose hash is signed",
         "PUT",
         {{"x-amz-content-sha256", empty.toUtf8()}},
         QByteArray("not empty"),
         "PUT\n/photos/forged.txt\n\nhost:" + host + "\nx-amz-content-sha256:" + empty + "\nx-amz-date:" + now
             + "\n\nhost;x-amz-content-sha256;x-amz-date\n" + empty,
         "host;x-amz-content-sha256;x-amz-date",
         now,
         400},
        {"the same request signed in full",
         "HEAD",
         {{"x-amz-content-sha256", empty.toUtf8()}},
         std::nullopt,
         "HEAD\n/photos\n\nhost:" + host + "\nx-amz-content-sha256:" + empty + "\nx-amz-date:" + now
             + "\n\nhost;x-amz-content-sha256;x-amz-date\n" + empty,
         "host;x-amz-content-sha256;x-amz-date",
         now,
         200},
    };
    // The path has to match the second line of the row's canonical text, or the row would be
    // refused for the wrong reason.
    for (const auto& c : cases)
        EXPECT_EQ(forged(c.method, c.method == "PUT" ? "/photos/forged.txt" : "/photos", c.headers, c.body, c.canonical,
                         c.names, c.amzDate)
                      .status,
                  c.status)
            << c.name;

    // A broken escape and a presigned-looking query without its parts: refused, and the bucket
    // still serves.
    for (const char* path : {"/photos/a?%ZZ=1", "/photos/a?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Signature=00"}) {
        HTTPRequest request;
        // StrictMode would make the address with %ZZ an invalid QUrl, leaving nothing to send.
        request.url = QUrl(m_peer.origin() + path, QUrl::TolerantMode);
        RedirectGuard guard([](const QUrl&) { return false; });
        EXPECT_EQ(TestLoop::wait(session->send(request, guard), 20000).status, 403) << path;
    }
    EXPECT_EQ(TestLoop::wait(S3::test(bucket(), keys, session), 20000), 200);
}

} // namespace
} // namespace merrowby
