#include "core/json/JSONValue.h"
#include "core/network/SigV4.h"
#include "core/network/SigV4_p.h"

#include <QProcess>
#include <QTimeZone>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The example keys and moment of the published S3 signing examples.
const SigV4::Credentials example{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1"};
const QDateTime exampleTime = QDateTime(QDate(2013, 5, 24), QTime(0, 0), QTimeZone::utc());
const QString exampleScope = QStringLiteral("Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, ");

TEST(SigV4, SignsThePublishedExamples)
{
    struct Case {
        const char* name;
        const char* method;
        const char* url;
        QMap<QString, QString> headers;
        QString payload;
        const char* signedNames;
        const char* signature;
    };
    const Case cases[] = {
        {"GET object with a range",
         "GET",
         "https://examplebucket.s3.amazonaws.com/test.txt",
         {{"Range", "bytes=0-9"}},
         SigV4::emptyPayloadHash,
         "host;range;x-amz-content-sha256;x-amz-date",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PUT object with an escaped key",
         "PUT",
         "https://examplebucket.s3.amazonaws.com/test%24file.text",
         {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
         "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072",
         "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"GET bucket lifecycle, a query item without a value",
         "GET",
         "https://examplebucket.s3.amazonaws.com/?lifecycle",
         {},
         SigV4::emptyPayloadHash,
         "host;x-amz-content-sha256;x-amz-date",
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        {"list objects, query sorted",
         "GET",
         "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J",
         {},
         SigV4::emptyPayloadHash,
         "host;x-amz-content-sha256;x-amz-date",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<QString, QString> added =
            SigV4::sign(c.method, QUrl(c.url, QUrl::StrictMode), c.headers, c.payload, example, exampleTime);
        EXPECT_EQ(added.keys(), (QStringList{"Authorization", "x-amz-content-sha256", "x-amz-date"}));
        EXPECT_EQ(added.value("x-amz-date"), "20130524T000000Z");
        EXPECT_EQ(added.value("x-amz-content-sha256"), c.payload);
        EXPECT_EQ(added.value("Authorization"), "AWS4-HMAC-SHA256 " + exampleScope + "SignedHeaders="
                                                    + QString(c.signedNames) + ", Signature=" + c.signature);
    }
}

// The published texts between the request and its signature, byte for byte: the canonical request
// and the string to sign of the ranged GET and of the presigned link.
TEST(SigV4, BuildsThePublishedCanonicalRequestsAndStringsToSign)
{
    const QString date = QStringLiteral("20130524T000000Z");
    const QString empty = SigV4::emptyPayloadHash;
    const QString get = SigV4::Detail::canonicalRequest("GET", QUrl("https://examplebucket.s3.amazonaws.com/test.txt"),
                                                        {{"Range", "bytes=0-9"}}, empty, date);
    EXPECT_EQ(get,
              "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\nx-amz-content-sha256:" + empty
                  + "\nx-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n" + empty);
    EXPECT_EQ(SigV4::Detail::stringToSign(get, date, example),
              "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
              "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");

    const QString presigned =
        SigV4::Detail::presignedRequest(QUrl("https://examplebucket.s3.amazonaws.com/test.txt"), 86400, example, date);
    EXPECT_EQ(presigned, "GET\n/test.txt\nX-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F"
                         "20130524%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-"
                         "Amz-SignedHeaders=host\nhost:examplebucket.s3.amazonaws.com\n\nhost\nUNSIGNED-PAYLOAD");
    EXPECT_EQ(SigV4::Detail::stringToSign(presigned, date, example),
              "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
              "3bfa292879f6447bbcda7001decf97f4a54dc650c8942174ae0a9121cf58ad04");
}

TEST(SigV4, PresignsThePublishedExampleAndKeepsItsLifetimeInBounds)
{
    const QUrl link =
        SigV4::presign(QUrl("https://examplebucket.s3.amazonaws.com/test.txt?old=1"), 86400, example, exampleTime);
    // The query the URL had is replaced, not signed.
    EXPECT_EQ(link.toString(QUrl::FullyEncoded),
              "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential="
              "AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Date=20130524T000000Z&X-Amz-"
              "Expires=86400&X-Amz-SignedHeaders=host&X-Amz-Signature="
              "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
    const std::pair<qint64, const char*> lifetimes[] = {{0, "1"},       {-5, "1"},          {1, "1"},          {2, "2"},
                                                        {3600, "3600"}, {604800, "604800"}, {604801, "604800"}};
    for (const auto& [given, written] : lifetimes) {
        const QUrl url = SigV4::presign(QUrl("https://b.example.com/k"), given, example, exampleTime);
        EXPECT_EQ(QUrlQuery(url).queryItemValue("X-Amz-Expires"), written) << given;
    }
}

TEST(SigV4, HostFormIsWhatTheClientWrites)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://h.example.com:443/a", "h.example.com"},
        {"https://h.example.com:9000/a", "h.example.com:9000"},
        {"http://h.example.com:80/a", "h.example.com"},
        {"http://h.example.com:443/a", "h.example.com:443"},
        {"https://h.example.com/a", "h.example.com"},
        {"https://127.0.0.1:4569/b", "127.0.0.1:4569"},
        {"https://[::1]:4569/b", "[::1]:4569"},
        // A host outside ASCII is written, and so signed, in its ASCII form.
        {"https://b\xC3\xBC"
         "cher.example.com/a",
         "xn--bcher-kva.example.com"},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(SigV4::Detail::hostForm(QUrl(QString::fromUtf8(url))), host) << url;
}

TEST(SigV4, CanonicalRequestTakesThePathAsWrittenAndNormalisesHeaders)
{
    const QString date = QStringLiteral("20130524T000000Z");
    QString names;
    const QString request = SigV4::Detail::canonicalRequest("PUT", QUrl("https://b.example.com/a%20b//./c?z&y=2&y=1"),
                                                            {{"Content-Type", "  text/plain  "},
                                                             {"X-Note", "\tone   two  "},
                                                             {"Host", "evil.example"},
                                                             {"X-Amz-Date", "19990101T000000Z"},
                                                             {"x-amz-content-sha256", "given"}},
                                                            SigV4::unsignedPayload, date, &names);
    EXPECT_EQ(request, "PUT\n"
                       "/a%20b//./c\n"
                       "y=1&y=2&z=\n"
                       "content-type:text/plain\n"
                       "host:b.example.com\n"
                       "x-amz-content-sha256:UNSIGNED-PAYLOAD\n"
                       "x-amz-date:20130524T000000Z\n"
                       "x-note:one two\n"
                       "\n"
                       "content-type;host;x-amz-content-sha256;x-amz-date;x-note\n"
                       "UNSIGNED-PAYLOAD");
    EXPECT_EQ(names, "content-type;host;x-amz-content-sha256;x-amz-date;x-note");
    // An empty path signs "/"; a HEAD without headers signs the three the signer adds.
    EXPECT_EQ(SigV4::Detail::canonicalRequest("HEAD", QUrl("https://b.example.com"), {}, SigV4::emptyPayloadHash, date,
                                              &names)
                  .section(u'\n', 1, 1),
              "/");
    EXPECT_EQ(names, "host;x-amz-content-sha256;x-amz-date");
}

TEST(SigV4, StampsTheUTCDateWhateverTheZoneOfTheTimeGiven)
{
    // Late evening five hours west of Greenwich is the next day in UTC.
    const QDateTime evening(QDate(2026, 3, 9), QTime(22, 30, 5), QTimeZone(-5 * 3600));
    EXPECT_EQ(SigV4::Detail::amzDate(evening), "20260310T033005Z");
    const QString header =
        SigV4::sign("HEAD", QUrl("https://b.example.com/"), {}, SigV4::emptyPayloadHash, example, evening)
            .value("Authorization");
    EXPECT_TRUE(header.contains("/20260310/us-east-1/s3/aws4_request")) << header.toStdString();
}

TEST(SigV4, EncodesAllButTheUnreservedCharacters)
{
    struct Case {
        QString text;
        bool keepSlash;
        const char* encoded;
    };
    const Case cases[] = {
        {"AZaz09-._~", false, "AZaz09-._~"},
        {"a b/c", true, "a%20b/c"},
        {"a b/c", false, "a%20b%2Fc"},
        {"!$&'()*+,;=:@", true, "%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40"},
        {QString::fromUtf8("café/ü"), true, "caf%C3%A9/%C3%BC"},
        {"100%", false, "100%25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SigV4::encode(c.text, c.keepSlash), c.encoded) << c.text.toStdString();
}

// botocore's signer, an independent reading of the scheme, signs the same requests alike.
TEST(SigV4, AgreesWithBotocore)
{
    struct Case {
        const char* method;
        const char* url;
        QMap<QString, QString> headers;
        QString payload;
        qint64 expires = 0; // > 0: a presigned link
    };
    const Case cases[] = {
        {"HEAD", "https://127.0.0.1:4569/photos/report%202.pdf", {}, SigV4::emptyPayloadHash},
        {"PUT",
         "https://photos.s3.eu.example.com/a/caf%C3%A9%20menu.txt",
         {{"Content-Type", "text/plain"}},
         SigV4::unsignedPayload},
        {"PUT",
         "https://s3.example.com:9000/b/k?uploads&x=2&x=1",
         {{"Content-Type", " image/png "}},
         SigV4::unsignedPayload},
        {"HEAD", "https://b.s3.example.com/", {}, SigV4::emptyPayloadHash},
        {"GET", "https://photos.s3.example.com/2026/a%20b.jpg", {}, SigV4::unsignedPayload, 3600},
        // Query values with spaces, slashes, "+", "~" and letters outside ASCII, sub-delimiters
        // in the path, and a header with inner runs of spaces.
        {"GET",
         "https://s3.example.com:9000/photos/a%21%2A%27%28%29.txt?prefix=a%20b%2Fc&marker=~%2B%C3%A9&list-type=2",
         {{"X-Amz-Meta-Note", "one   two  three"}},
         SigV4::emptyPayloadHash},
        {"GET", "https://127.0.0.1:4569/photos/caf%C3%A9%20%281%29.jpg", {}, SigV4::unsignedPayload, 604800},
    };
    const SigV4::Credentials keys{"AKEXAMPLE", "secret/with+signs", "eu-west-3"};
    const QDateTime when(QDate(2026, 12, 27), QTime(23, 59, 58), QTimeZone::utc());
    JSONArray requests;
    QStringList ours;
    for (const Case& c : cases) {
        JSONObject headers;
        for (auto it = c.headers.constBegin(); it != c.headers.constEnd(); ++it)
            headers.insert(it.key(), it.value());
        JSONObject request{{"method", c.method},
                           {"url", c.url},
                           {"headers", JSONValue(headers)},
                           {"payload", c.payload},
                           {"date", "20261227T235958Z"},
                           {"key", keys.accessKeyID},
                           {"secret", keys.secretAccessKey},
                           {"region", keys.region}};
        const QUrl url(c.url, QUrl::StrictMode);
        if (c.expires > 0) {
            request.insert("expires", double(c.expires));
            ours << SigV4::presign(url, c.expires, keys, when).toString(QUrl::FullyEncoded);
        } else {
            ours << SigV4::sign(c.method, url, c.headers, c.payload, keys, when).value("Authorization");
        }
        requests.push_back(JSONValue(request));
    }
    QProcess signer;
    signer.start("python3", {MERROWBY_SOURCE_DIR "/tests/core/network/sigv4-botocore.py"});
    ASSERT_TRUE(signer.waitForStarted(10000));
    signer.write(JSONValue(requests).encoded());
    signer.closeWriteChannel();
    ASSERT_TRUE(signer.waitForFinished(30000));
    ASSERT_EQ(signer.exitCode(), 0) << signer.readAllStandardError().toStdString();
    const std::optional<JSONValue> theirs = JSONValue::parse(signer.readAllStandardOutput());
    ASSERT_TRUE(theirs && theirs->arrayValue());
    ASSERT_EQ(theirs->arrayValue()->size(), size_t(ours.size()));
    for (qsizetype i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i].toStdString(),
                  (*theirs->arrayValue())[size_t(i)].stringValue().value_or(QString()).toStdString());
}

} // namespace
} // namespace merrowby
