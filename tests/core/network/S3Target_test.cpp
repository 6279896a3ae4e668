/*
 * Tests the S3 target code in two halves: plain functions for prefixes, addresses, content types
 * and key text, then whole saves over HTTP to a loopback bucket. The S3Save fixture waits for a
 * save to finish and hands back its JSON or its failure message, while the bucket keeps the
 * requests it got. A test can therefore check both the result and the exact order of HEAD probes
 * and PUTs. Answers are installed before the save starts, and loops over several cases call
 * forget() first so that requests of an earlier case aren't counted.
 */
#include "core/json/JSONValue.h"
#include "core/network/S3Target.h"
#include "tests/core/network/FakeBucket.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

const SigV4::Credentials keys{"AK", "SK", "auto"};

// Path style is the default so that the bucket name goes into the path and the host of the
// loopback address stays as it is. Virtual-host style would put "photos." in front of that host.
S3Target target(const QString& endpoint, bool pathStyle = true, const QString& prefix = QString(),
                std::optional<QString> publicBase = std::nullopt)
{
    return S3Target::make("keys", "photos", prefix, std::move(publicBase), QUrl(endpoint), "auto", pathStyle);
}

// The parse result is dereferenced unchecked, so the text must be valid JSON.
JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

TEST(S3Target, PrefixesLoseSlashesAndSpacesAtTheirEndsAndEndWithOneSlash)
{
    // Slashes and spaces are stripped in any mixture: "  / /" shrinks to nothing, and an empty
    // prefix gets no slash, since a key must not start with one. Doubled slashes inside stay, and
    // tabs and newlines don't count as spaces.
    const std::pair<QString, QString> cases[] = {
        {" /photos/2026/ ", "photos/2026/"},
        {"/", ""},
        {"", ""},
        {"  / /", ""},
        {"backups", "backups/"},
        {"a//b", "a//b/"},
        {"\tkeep\n", "\tkeep\n/"},
    };
    for (const auto& [given, normalised] : cases) {
        EXPECT_EQ(S3::normalisedPrefix(given), normalised) << given.toStdString();
        // make() has to normalise too, so that a target's prefix can be put straight in front of a
        // name.
        EXPECT_EQ(target("https://s3.example.com", true, given).prefix, normalised);
    }
}

TEST(S3Target, ASettingAndItsConnectionRecordGiveATargetOnlyWhenUsable)
{
    // The prefix is stored normalised, " /2026/ " as "2026/", but the public base keeps its
    // closing slash; joining the two is left to the code that builds links.
    const JSONValue setting = json(R"({"kind": "s3", "connection": "keys", "bucket": "photos",
                                       "prefix": " /2026/ ", "public_base": "https://cdn.example.com/"})");
    const JSONValue record = json(R"({"endpoint": "https://s3.eu.example.com:9000", "region": "eu-1",
                                      "path_style": true})");
    EXPECT_EQ(S3Target::fromSetting(setting, &record),
              (S3Target{"keys", "photos", "2026/", "https://cdn.example.com/", QUrl("https://s3.eu.example.com:9000"),
                        "eu-1", true}));
    // What a record leaves out: region "auto", virtual-host style; a string "true" is no boolean.
    const JSONValue sparse = json(R"({"endpoint": "https://s3.example.com", "path_style": "true"})");
    // A prefix that isn't text counts as none instead of spoiling the setting. An empty public
    // base stays an empty string, which is not equal to std::nullopt in the comparison below.
    const JSONValue plain = json(R"({"kind": "s3", "connection": "keys", "bucket": "b", "prefix": 3,
                                     "public_base": ""})");
    EXPECT_EQ(S3Target::fromSetting(plain, &sparse),
              (S3Target{"keys", "b", "", QString(""), QUrl("https://s3.example.com"), "auto", false}));

    const struct {
        const char* name;
        const char* setting;
        std::optional<const char*> record;
    } refused[] = {
        {"kind not s3", R"({"kind": "folder", "connection": "keys", "bucket": "b"})", R"({"endpoint": "https://s"})"},
        {"no kind", R"({"connection": "keys", "bucket": "b"})", R"({"endpoint": "https://s"})"},
        {"no bucket", R"({"kind": "s3", "connection": "keys"})", R"({"endpoint": "https://s"})"},
        {"connection not text", R"({"kind": "s3", "connection": 1, "bucket": "b"})", R"({"endpoint": "https://s"})"},
        {"not an object", R"("/tmp/folder")", R"({"endpoint": "https://s"})"},
        {"no record", R"({"kind": "s3", "connection": "keys", "bucket": "b"})", std::nullopt},
        {"http endpoint", R"({"kind": "s3", "connection": "keys", "bucket": "b"})", R"({"endpoint": "http://s"})"},
        {"upper-case scheme", R"({"kind": "s3", "connection": "keys", "bucket": "b"})", R"({"endpoint": "HTTPS://s"})"},
        {"endpoint that doesn't parse", R"({"kind": "s3", "connection": "keys", "bucket": "b"})",
         R"({"endpoint": "https://s:port"})"},
        {"no endpoint", R"({"kind": "s3", "connection": "keys", "bucket": "b"})", R"({"region": "eu"})"},
    };
    for (const auto& c : refused) {
        // Holds the record for as long as the call needs it, since fromSetting() takes a pointer;
        // a row without a record passes nullptr.
        const std::optional<JSONValue> given = c.record ? std::optional(json(*c.record)) : std::nullopt;
        EXPECT_FALSE(S3Target::fromSetting(json(c.setting), given ? &*given : nullptr)) << c.name;
    }
}

TEST(S3Target, ObjectAndBucketAddressesEncodeTheKeyOnceAndPlaceTheBucketByStyle)
{
    // The endpoint brings a port, a closing slash and a query. Port and query must survive, and
    // the slash must not be doubled in front of the bucket.
    const S3Target path =
        S3Target::make("k", "my photos", "", std::nullopt, QUrl("https://s3.example.com:9000/?x=1"), "auto", true);
    // Slashes in the key stay separators while "é" becomes its two UTF-8 bytes, %C3%A9, and a
    // space %20. Encoding twice would show up as %25C3 or %2520.
    EXPECT_EQ(S3::objectURL(path, QString::fromUtf8("2026/été plage.jpg")).toString(QUrl::FullyEncoded),
              "https://s3.example.com:9000/my%20photos/2026/%C3%A9t%C3%A9%20plage.jpg?x=1");
    EXPECT_EQ(S3::bucketURL(path).toString(QUrl::FullyEncoded), "https://s3.example.com:9000/my%20photos?x=1");
    // Here the bucket moves into the host name and the path holds the key alone. The parentheses
    // must come out as %28 and %29, because Signature Version 4 leaves just letters, digits and
    // -._~ unencoded, and an address that differs from the signed one is refused.
    const S3Target host =
        S3Target::make("k", "photos", "", std::nullopt, QUrl("https://s3.eu.example.com"), "auto", false);
    EXPECT_EQ(S3::objectURL(host, "a b/c(1).txt").toString(QUrl::FullyEncoded),
              "https://photos.s3.eu.example.com/a%20b/c%281%29.txt");
    // Without a key the path is a bare "/", whereas path style ends at the bucket name with no
    // slash after it.
    EXPECT_EQ(S3::bucketURL(host).toString(QUrl::FullyEncoded), "https://photos.s3.eu.example.com/");
    // A slash in a bucket name stays inside its path segment.
    EXPECT_EQ(S3::bucketURL(target("https://s3.example.com")).path(QUrl::FullyEncoded), "/photos");
    // Left unencoded, "a/b" would be read as bucket "a" with the key "b/k".
    EXPECT_EQ(S3::objectURL(S3Target::make("k", "a/b", "", std::nullopt, QUrl("https://s"), "auto", true), "k")
                  .path(QUrl::FullyEncoded),
              "/a%2Fb/k");
}

TEST(S3Target, ContentTypesComeFromTheLastExtension)
{
    // The extension is what follows the last dot of the last path part, in any letter case. A dot
    // in a folder name, at the start or at the end of the name gives no extension, and those names
    // get the same fallback type as an unknown extension.
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "application/pdf"},         {"shot.PNG", "image/png"},
        {"archive.tar.gz", "application/gzip"},    {"notes.txt", "text/plain"},
        {"README", "application/octet-stream"},    {"odd.zzqq", "application/octet-stream"},
        {"trailing.", "application/octet-stream"}, {"v1.2/README", "application/octet-stream"},
        {"docs/a.pdf", "application/pdf"},         {".pdf", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(S3::contentType(name), type) << name;
}

TEST(S3Target, KeyTextAndTheCredentialsMadeOfIt)
{
    // The quote inside the secret key has to be escaped, or the stored text couldn't be parsed
    // again by credentials().
    EXPECT_EQ(S3::secret("AK/1", "S\"K/2"), R"({"access_key_id":"AK/1","secret_access_key":"S\"K/2"})");
    EXPECT_EQ(S3::credentials(S3::secret("AK", "SK"), "eu-1"), (SigV4::Credentials{"AK", "SK", "eu-1", "s3"}));
    // An empty region falls back to "auto", as a record without a region does.
    EXPECT_EQ(S3::credentials(S3::secret("AK", "SK"), "")->region, "auto");
    // Both members must be there as non-empty text inside a JSON object. Anything else gives no
    // credentials, so a request is never signed with half a key.
    for (const char* unusable : {R"({"access_key_id": "", "secret_access_key": "SK"})",
                                 R"({"access_key_id": "AK", "secret_access_key": ""})", R"({"access_key_id": "AK"})",
                                 R"({"access_key_id": 1, "secret_access_key": "SK"})", "AK:SK", R"(["AK", "SK"])"})
        EXPECT_FALSE(S3::credentials(unusable, "eu-1")) << unusable;
}

// The upload logic against a loopback bucket whose answers each test chooses.
class S3Save : public ::testing::Test {
protected:
    // With neither data nor file the upload is empty; with both, the file wins. Without a target
    // of its own a test gets the bucket "photos" with no prefix and no public base.
    JSONValue save(const QString& name, std::optional<QByteArray> data = QByteArray("hello"),
                   std::optional<QString> file = std::nullopt, std::optional<S3Target> to = std::nullopt)
    {
        // 3600 is the lifetime of the presigned link in seconds, which comes back as
        // X-Amz-Expires. The wait is capped at 10 seconds so that a hanging save can't block the
        // run.
        return TestLoop::wait(
            S3::save(std::move(file), std::move(data), name, to ? *to : target(bucket.base()), keys, 3600, session),
            10000);
    }
    // Catches S3::Failure alone, so any other exception still fails the test. A save that succeeds
    // gives "no failure", which then shows up in the caller's comparison.
    QString failure(const QString& name, std::optional<QString> file = std::nullopt)
    {
        try {
            save(name, QByteArray("x"), std::move(file));
        } catch (const S3::Failure& failed) {
            return failed.message;
        }
        return QStringLiteral("no failure");
    }
    // Answers 200 to a HEAD of the taken paths, 404 to others, and `put` to a PUT.
    void taken(QSet<QByteArray> paths, int put = 200)
    {
        // Captured by value, because the bucket calls this during later saves, when the arguments
        // of taken() are gone. The paths are compared as sent, so a taken name must be written
        // percent-encoded.
        bucket.answer([paths, put](const FakeBucket::Request& request) {
            if (request.method == "PUT")
                return FakeBucket::Answer{put};
            return FakeBucket::Answer{paths.contains(request.path) ? 200 : 404};
        });
    }

    FakeBucket bucket;
    // Declared after the bucket, so the fixture drops its hold on the session before the bucket is
    // destroyed.
    std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
};

TEST_F(S3Save, AFreeNameIsUploadedUnderThePrefixWithItsTypeAndAPresignedLink)
{
    taken({});
    const JSONValue result =
        save("report.pdf", QByteArray("%PDF-1.7"), std::nullopt, target(bucket.base(), true, "/2026 reports/"));
    // One probe finds the name free and one PUT follows; both carry the normalised prefix "2026
    // reports/".
    EXPECT_EQ(bucket.lines(),
              (QList<QByteArray>{"HEAD /photos/2026%20reports/report.pdf", "PUT /photos/2026%20reports/report.pdf"}));
    const FakeBucket::Request& head = bucket.requests()[0];
    const FakeBucket::Request& put = bucket.requests()[1];
    // The probe has no body and signs the hash of an empty one. The upload declares its payload
    // unsigned, so the body needn't be read through for a hash before it is sent.
    EXPECT_EQ(head.headers.value("x-amz-content-sha256"), SigV4::emptyPayloadHash.toUtf8());
    EXPECT_TRUE(head.headers.value("authorization").contains("SignedHeaders=host;x-amz-content-sha256;x-amz-date,"));
    EXPECT_EQ(put.headers.value("x-amz-content-sha256"), "UNSIGNED-PAYLOAD");
    EXPECT_EQ(put.headers.value("content-type"), "application/pdf");
    // The content type is signed along with the rest. The comma at the end of the searched text
    // closes the list, so an extra signed header would fail here.
    EXPECT_TRUE(put.headers.value("authorization")
                    .contains("SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date,"));
    EXPECT_EQ(put.body, "%PDF-1.7");

    const JSONObject& members = *result.objectValue();
    EXPECT_EQ(members.size(), 4);
    EXPECT_EQ(result["kind"].stringValue(), "s3");
    EXPECT_EQ(result["key"].stringValue(), "2026 reports/report.pdf");
    EXPECT_TRUE(result["path"].isNull());
    const QUrl link(*result["url"].stringValue());
    EXPECT_EQ(link.path(QUrl::FullyEncoded), "/photos/2026%20reports/report.pdf");
    EXPECT_EQ(QUrlQuery(link).queryItemValue("X-Amz-Expires"), "3600");
    // With host as the one signed header, a plain GET of the link works without any special
    // headers.
    EXPECT_EQ(QUrlQuery(link).queryItemValue("X-Amz-SignedHeaders"), "host");
}

TEST_F(S3Save, TakenNamesAreNumberedBeforeTheLastExtension)
{
    // Numbering starts at 2: with report.pdf and "report 2.pdf" both taken, the third probe finds
    // "report 3.pdf" free.
    const struct {
        const char* name;
        QSet<QByteArray> taken;
        const char* uploaded;
    } cases[] = {
        {"report.pdf", {"/photos/report.pdf", "/photos/report%202.pdf"}, "report 3.pdf"},
        {"archive.tar.gz", {"/photos/archive.tar.gz"}, "archive.tar 2.gz"},
        {"notes", {"/photos/notes"}, "notes 2"},
        // Only the last part of a name with folders has an extension; a leading dot is none.
        {"v1.2/notes", {"/photos/v1.2/notes"}, "v1.2/notes 2"},
        {"v1.2/a.txt", {"/photos/v1.2/a.txt"}, "v1.2/a 2.txt"},
        {".env", {"/photos/.env"}, ".env 2"},
    };
    for (const auto& c : cases) {
        bucket.forget();
        taken(c.taken);
        EXPECT_EQ(save(c.name)["key"].stringValue(), c.uploaded) << c.name;
        // One HEAD for each taken name, one for the free name and one PUT: 2 + 2 = 4 requests for
        // report.pdf.
        EXPECT_EQ(bucket.requests().size(), c.taken.size() + 2) << c.name;
        EXPECT_EQ(bucket.requests().back().headers.value("content-type"), S3::contentType(c.name).toUtf8());
    }
}

TEST_F(S3Save, OnlyNotFoundAndForbiddenLeaveANameFree)
{
    // S3 answers 403 instead of 404 for a missing object when the keys may not list the bucket, so
    // a 403 can't count as taken; such keys could otherwise never upload.
    for (int status : {403, 404}) {
        bucket.forget();
        bucket.answer([status](const FakeBucket::Request& request) {
            return FakeBucket::Answer{request.method == "PUT" ? 200 : status};
        });
        EXPECT_EQ(save("a.txt")["key"].stringValue(), "a.txt");
        EXPECT_EQ(bucket.lines(), (QList<QByteArray>{"HEAD /photos/a.txt", "PUT /photos/a.txt"}));
    }
    // A probe the bucket can't answer, or one sent elsewhere, ends the save with nothing written.
    for (int status : {500, 503, 400, 301, 307}) {
        bucket.forget();
        bucket.answer([status](const FakeBucket::Request&) {
            return FakeBucket::Answer{status, "/photos/elsewhere.txt"};
        });
        EXPECT_EQ(failure("a.txt"), "The bucket refused the upload (HTTP " + QString::number(status)
                                        + "). Check the connection's keys and the bucket name");
        // A single line proves three things: the other path wasn't asked, no second name was tried
        // and no PUT was sent.
        EXPECT_EQ(bucket.lines(), (QList<QByteArray>{"HEAD /photos/a.txt"})) << status;
    }
}

TEST_F(S3Save, NinetyNineTakenNamesEndTheSaveWithoutAnUpload)
{
    bucket.answer([](const FakeBucket::Request&) { return FakeBucket::Answer{200}; });
    EXPECT_EQ(failure("shot.png"), "Too many files named shot.png in the bucket");
    // The plain name and the numbers 2 to 99 make 99 probes, after which the save gives up.
    ASSERT_EQ(bucket.requests().size(), 99);
    EXPECT_EQ(bucket.lines().front(), "HEAD /photos/shot.png");
    EXPECT_EQ(bucket.lines().back(), "HEAD /photos/shot%2099.png");
}

TEST_F(S3Save, ARefusedOrRedirectedUploadFailsAndIsNotSentOn)
{
    for (int status : {403, 500, 307, 302}) {
        bucket.forget();
        bucket.answer([status](const FakeBucket::Request& request) {
            // The probe must find the name free, or the save would never get to the PUT under
            // test.
            return request.method == "PUT" ? FakeBucket::Answer{status, "/photos/other.txt"} : FakeBucket::Answer{404};
        });
        EXPECT_EQ(failure("a.txt"), "The bucket refused the upload (HTTP " + QString::number(status)
                                        + "). Check the connection's keys and the bucket name");
        // Even a 307, which asks for the same method and body at the new place, must not lead to a
        // second PUT.
        EXPECT_EQ(bucket.lines(), (QList<QByteArray>{"HEAD /photos/a.txt", "PUT /photos/a.txt"}));
    }
}

TEST_F(S3Save, AFileIsStreamedInPlaceOfTheBytesAndNothingUploadsAnEmptyObject)
{
    taken({});
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QByteArray bytes(300000, 'p');
    // A byte that is never valid in UTF-8 shows that the file isn't passed through text on its
    // way.
    bytes[0] = '\xff';
    {
        // The block closes the file, which flushes it, before the save opens it by its path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    save("photo.jpg", QByteArray("ignored"), path);
    EXPECT_EQ(bucket.requests().back().body, bytes);
    EXPECT_EQ(bucket.requests().back().headers.value("content-length"), QByteArray::number(bytes.size()));
    bucket.forget();
    taken({});
    save("empty.bin", std::nullopt);
    EXPECT_EQ(bucket.requests().back().method, "PUT");
    EXPECT_EQ(bucket.requests().back().headers.value("content-length"), "0");
    EXPECT_TRUE(bucket.requests().back().body.isEmpty());
}

TEST_F(S3Save, FilesOverFiveGigabytesAreRefusedBeforeAnyRequest)
{
    // The size check has to come before the probe, so none of these answers may be used.
    taken({}, 500);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(S3::maxSinglePut + 1)); // sparse: no disk is used
    }
    EXPECT_EQ(failure("big.bin", path), "Files over 5 GB need multipart upload, which isn't in this build yet");
    EXPECT_TRUE(bucket.requests().isEmpty());
    // At the limit the save goes on to ask the bucket (which then refuses).
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(S3::maxSinglePut));
    }
    // Refusing the probe ends the save there, so the 5 GB are never sent.
    bucket.answer([](const FakeBucket::Request&) { return FakeBucket::Answer{500}; });
    EXPECT_EQ(failure("big.bin", path),
              "The bucket refused the upload (HTTP 500). Check the connection's keys and the bucket name");
    EXPECT_EQ(bucket.lines(), (QList<QByteArray>{"HEAD /photos/big.bin"}));
}

TEST_F(S3Save, PublicLinksJoinTheBaseAndTheEncodedKey)
{
    // A base with or without a closing slash is joined to the key by exactly one. An empty base
    // means the same as none, and the link is presigned.
    const struct {
        std::optional<QString> base;
        const char* link; // none: presigned
    } cases[] = {
        {"https://cdn.example.com/", "https://cdn.example.com/d%C3%A9j%C3%A0/a%20b.txt"},
        {"https://cdn.example.com/files", "https://cdn.example.com/files/d%C3%A9j%C3%A0/a%20b.txt"},
        {QString(""), nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        bucket.forget();
        taken({});
        const QString link = *save("a b.txt", QByteArray("x"), std::nullopt,
                                   target(bucket.base(), true, QString::fromUtf8("déjà"), c.base))["url"]
                                  .stringValue();
        // A presigned link carries the time and a signature and differs from run to run, so just
        // its fixed beginning is compared.
        if (c.link)
            EXPECT_EQ(link, c.link);
        else
            EXPECT_TRUE(link.startsWith(bucket.base() + "/photos/d%C3%A9j%C3%A0/a%20b.txt?X-Amz-Algorithm="))
                << link.toStdString();
    }
}

TEST_F(S3Save, ATestOfTheBucketGivesItsStatus)
{
    bucket.answer([](const FakeBucket::Request&) { return FakeBucket::Answer{403}; });
    // A refusal comes back as a plain number here and isn't thrown, unlike in a save. The probe
    // goes to the bucket's own address, without a key.
    EXPECT_EQ(TestLoop::wait(S3::test(target(bucket.base()), keys, session), 10000), 403);
    EXPECT_EQ(bucket.lines(), (QList<QByteArray>{"HEAD /photos"}));
    EXPECT_EQ(bucket.requests()[0].headers.value("x-amz-content-sha256"), SigV4::emptyPayloadHash.toUtf8());
}

} // namespace
} // namespace merrowby
