// Signed bundles and install links. The signing key is made here by openssl and never leaves
// the test; the published RFC 8032 vectors hold the Ed25519 check to the standard.

#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"
#include "core/store/InstallLink.h"
#include "core/store/Signatures.h"
#include "core/store/Signatures_p.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Each vector must verify as it stands and fail after a change to either the signature or the
// message.
TEST(Signatures, RFC8032Vectors)
{
    struct Vector {
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    // The first message is empty, so the check must also accept a signature over no bytes at all.
    // All values are hex and are decoded before use.
    const Vector vectors[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
         "e24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "aeeb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        // Names the failing vector by its public key, since the expectations in the loop are the
        // same for all of them.
        SCOPED_TRACE(v.publicKey);
        const QByteArray key = QByteArray::fromHex(v.publicKey);
        const QByteArray message = QByteArray::fromHex(v.message);
        const QByteArray signature = QByteArray::fromHex(v.signature);
        EXPECT_TRUE(Signatures::verifies(key, signature, message));
        QByteArray flipped = signature;
        // Flips one bit and leaves the length at 64 bytes, so the refusal has to come from the
        // signature check itself and not from a test of the size.
        flipped[10] = char(flipped[10] ^ 1);
        EXPECT_FALSE(Signatures::verifies(key, flipped, message));
        EXPECT_FALSE(Signatures::verifies(key, signature, message + "x"));
    }
}

// Pins the layout of the signed bytes: a heading line, the app id, the version, then one line per
// file with its path, a tab and its hash. Each line ends in a newline. Any change to this layout
// makes signatures made earlier stop matching.
TEST(Signatures, TheSignedMessage)
{
    const QByteArray empty = Signatures::message(QStringLiteral("a"), 1, {});
    const QList<QByteArray> lines = empty.split('\n');
    // Three lines that each end in a newline split into four parts, the last one empty. With no
    // files, nothing follows the version.
    ASSERT_EQ(lines.size(), 4);
    // The heading is held only to being non-empty and lower case; its exact text is not fixed
    // here.
    EXPECT_FALSE(lines[0].isEmpty());
    EXPECT_EQ(lines[0], lines[0].toLower());
    EXPECT_EQ(lines.mid(1), (QList<QByteArray>{"a", "1", ""}));
    // A negative version is written as a plain decimal with its sign, not refused at this stage.
    EXPECT_TRUE(Signatures::message(QStringLiteral("a"), -4, {}).endsWith("\na\n-4\n"));
    // Byte order of the paths: upper case first, and UTF-8 beyond ASCII last.
    const QByteArray hashed = Signatures::message(QStringLiteral("a"), 1,
                                                  {{QStringLiteral("b"), QStringLiteral("2")},
                                                   {QStringLiteral("B"), QStringLiteral("1")},
                                                   {QStringLiteral("é"), QStringLiteral("4")},
                                                   {QStringLiteral("\uFF41"), QStringLiteral("5")},
                                                   {QStringLiteral("\U0001F600"), QStringLiteral("6")}});
    // A QMap orders QString keys by UTF-16 units, which differs from byte order beyond the basic
    // plane. U+1F600 starts with the surrogate D83D and would sort before U+FF41, yet in UTF-8 it
    // starts with F0 and U+FF41 with EF, so it must come last. Walking the map in its own order
    // would fail here.
    EXPECT_TRUE(hashed.endsWith(QStringLiteral("B\t1\nb\t2\né\t4\n\uFF41\t5\n\U0001F600\t6\n").toUtf8()))
        << hashed.toStdString();
}

// A key pair made by openssl for one test: the public half for the trusted map, and signing of
// any message with the private half.
class SigningKey {
public:
    // EXPECT is used because the fatal ASSERT macros can't return from a constructor. When openssl
    // fails, the key file is missing or short, and the test that uses the key checks its length
    // before going on.
    SigningKey()
    {
        EXPECT_TRUE(openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                             QStringLiteral("-out"), path(QStringLiteral("key.pem"))}));
        EXPECT_TRUE(openssl({QStringLiteral("pkey"), QStringLiteral("-in"), path(QStringLiteral("key.pem")),
                             QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER"),
                             QStringLiteral("-out"), path(QStringLiteral("pub.der"))}));
        // The raw key is the last 32 bytes of the DER form.
        publicKey = QString::fromLatin1(
            StoreTestSupport::contents(path(QStringLiteral("pub.der"))).value_or(QByteArray()).right(32).toBase64());
    }
    // Returns the signature as base64, the form the manifest carries. The message goes through a
    // file because openssl reads its input there, and -rawin makes it sign the bytes themselves
    // and not a digest prepared beforehand.
    QString sign(const QByteArray& message)
    {
        StoreTestSupport::put(path(QStringLiteral("message")), message);
        EXPECT_TRUE(
            openssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
                     QStringLiteral("-inkey"), path(QStringLiteral("key.pem")), QStringLiteral("-in"),
                     path(QStringLiteral("message")), QStringLiteral("-out"), path(QStringLiteral("signature"))}));
        return QString::fromLatin1(
            StoreTestSupport::contents(path(QStringLiteral("signature"))).value_or(QByteArray()).toBase64());
    }
    QString publicKey;

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // True only when the program started, ended within 30 seconds and returned 0. The openssl
    // command must be on the search path and know Ed25519.
    static bool openssl(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("openssl"), arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    // Holds the private key, the message and the signature files; the folder is deleted with this
    // object.
    QTemporaryDir m_dir;
};

// One manifest is signed properly and must verify. The cases then change one thing at a time, so
// each expected status can be traced to a single difference.
TEST(Signatures, ManifestsAreCheckedOverTheFilesThatArrived)
{
    SigningKey key;
    // 32 bytes make 44 base64 characters. A failed key generation stops the test here, before its
    // empty key could confuse the later results.
    ASSERT_EQ(key.publicKey.size(), 44);
    // Maps a key id to the public key and to the name that a verified status reports along with
    // the id.
    const QMap<QString, Signatures::Key> trusted{
        {QStringLiteral("gallery-1"), {key.publicKey, QStringLiteral("apps.example")}}};
    const QMap<QString, QString> hashes{{QStringLiteral("app.json"), AppFiles::sha256("{}")},
                                        {QStringLiteral("scripts/run.sh"), AppFiles::sha256("echo\n")}};
    // The id and version signed here must equal the ones in the manifest below, because check
    // builds the message again from the manifest and the hashes.
    const QString signature = key.sign(Signatures::message(QStringLiteral("notes"), 3, hashes));
    const JSONValue manifest{{QStringLiteral("app_id"), "notes"},
                             {QStringLiteral("version"), 3},
                             {QStringLiteral("key_id"), "gallery-1"},
                             {QStringLiteral("signature"), signature}};
    // The only case that succeeds, compared as a whole status, so the key id and the name are
    // covered too.
    EXPECT_EQ(Signatures::check(manifest, hashes, trusted),
              Signatures::Status::verified(QStringLiteral("gallery-1"), QStringLiteral("apps.example")));

    const QString malformed = QStringLiteral("Its signature is malformed");
    const QString changed =
        QStringLiteral("Its signature doesn't match its files: it was changed after the Directory signed it");
    // A file that arrived but was not there at signing. Its extra line changes the message, so the
    // signature no longer fits.
    QMap<QString, QString> added = hashes;
    added.insert(QStringLiteral("README.md"), AppFiles::sha256("later"));
    struct Case {
        const char* what;
        JSONValue manifest;
        QMap<QString, QString> hashes;
        QMap<QString, Signatures::Key> trusted;
        Signatures::Status status;
    };
    // Gives the manifest with the listed members replaced; the others keep their signed values.
    auto with = [&](JSONObject members) { return manifest.merging(members); };
    // Works on a copy of the members, so the manifest stays whole for the other cases. The
    // parameter hides the signing key of the same name.
    auto without = [&](const char* key) {
        JSONObject members = *manifest.objectValue();
        members.remove(QString::fromLatin1(key));
        return JSONValue(members);
    };
    // The reasons fall into groups. Without a signature member the bundle is merely unsigned, and
    // so is a manifest that is no object. An id missing from the trusted map is named in the
    // reason, with 'none' for an absent one. Members of the wrong type or length are malformed:
    // AAAA decodes to three bytes, where a signature needs 64 and a key 32. Only a well-formed
    // signature that fails the check is reported as a change.
    const Case cases[] = {
        {"no signature", without("signature"), hashes, trusted, Signatures::Status::unsigned_()},
        {"not an object", JSONValue(1), hashes, trusted, Signatures::Status::unsigned_()},
        {"no key id", without("key_id"), hashes, trusted,
         Signatures::Status::invalid(QStringLiteral("It's signed with a key this Merrowby doesn't know ('none')"))},
        {"unknown key", with({{QStringLiteral("key_id"), "gallery-9"}}), hashes, trusted,
         Signatures::Status::invalid(
             QStringLiteral("It's signed with a key this Merrowby doesn't know ('gallery-9')"))},
        {"version as text", with({{QStringLiteral("version"), "3"}}), hashes, trusted,
         Signatures::Status::invalid(malformed)},
        {"no app id", without("app_id"), hashes, trusted, Signatures::Status::invalid(malformed)},
        {"signature not base64", with({{QStringLiteral("signature"), "***"}}), hashes, trusted,
         Signatures::Status::invalid(malformed)},
        {"short signature", with({{QStringLiteral("signature"), "AAAA"}}), hashes, trusted,
         Signatures::Status::invalid(malformed)},
        {"a trusted key that isn't a key",
         manifest,
         hashes,
         {{QStringLiteral("gallery-1"), {QStringLiteral("AAAA"), QString()}}},
         Signatures::Status::invalid(malformed)},
        {"a file added later", manifest, added, trusted, Signatures::Status::invalid(changed)},
        {"another version", with({{QStringLiteral("version"), 4}}), hashes, trusted,
         Signatures::Status::invalid(changed)},
        {"another app", with({{QStringLiteral("app_id"), "other"}}), hashes, trusted,
         Signatures::Status::invalid(changed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signatures::Status status = Signatures::check(c.manifest, c.hashes, c.trusted);
        // Compared as int and as std::string so that a failure prints readable values.
        EXPECT_EQ(int(status.state), int(c.status.state));
        EXPECT_EQ(status.reason.toStdString(), c.status.reason.toStdString());
    }
}

// Exactly one key is trusted in the built program, under the id gallery-1.
TEST(Signatures, TheTrustedKeyIsTheDeploymentsOne)
{
    const auto& trusted = Signatures::trusted();
    ASSERT_EQ(trusted.keys(), QStringList{QStringLiteral("gallery-1")});
    // The same address twice shows that the map is one shared object and not built anew on each
    // call.
    EXPECT_EQ(&trusted, &Signatures::trusted());
    // A bundle read by the program is checked under that key: a signature under an unknown id is
    // reported, not refused.
    auto read = Bundles::readJSON(R"({"quillet":2,"app":{"app":"x"},"app_json":"{\"app\":\"x\"}",)"
                                  R"("manifest":{"app_id":"x","version":1,"key_id":"k","signature":"AAAA"}})");
    ASSERT_TRUE(read) << read.error().toStdString();
    // This signature is also too short, yet the unknown key is what gets reported: the key id is
    // looked up before the signature is decoded.
    EXPECT_EQ(read->signature,
              Signatures::Status::invalid(QStringLiteral("It's signed with a key this Merrowby doesn't know ('k')")));
}

// The same host rules apply twice, first to the address inside an install link and then to each
// redirect met while downloading.
TEST(InstallLinks, OnlyHTTPSOnAllowedHosts)
{
    const QSet<QString> allowed{QStringLiteral("localhost"), QStringLiteral("apps.example"),
                                QStringLiteral("127.0.0.1")};
    const QString notALink =
        QStringLiteral("This isn't a Merrowby install link (merrowby://install?url=https://\u2026)");
    const QString https = QStringLiteral("Install links must point at an https:// address");
    // The hosts come out sorted although a QSet has no fixed order, so the message is the same on
    // every run.
    const QString unlisted =
        QStringLiteral("Apps can be installed by link only from 127.0.0.1, apps.example, localhost; ");
    struct Case {
        const char* link;
        const char* target; // empty when refused
        QString message;
    };
    // Scheme and hosts match in any letter case, but the parameter name does not: URL= is refused.
    // An encoded address is decoded first, and the first url parameter wins when there are two.
    // Hosts must match in full, so apps.example.evil is not apps.example, while the port plays no
    // part. A user name in the address is refused with the same message as a scheme other than
    // https.
    const Case cases[] = {
        {"merrowby://install?url=https://apps.example/b.quillet", "https://apps.example/b.quillet", {}},
        {"MERROWBY://INSTALL?url=https://APPS.example/b", "https://apps.example/b", {}},
        {"merrowby://install?url=https%3A%2F%2Flocalhost%3A8443%2Fdownload%3Fid%3D1",
         "https://localhost:8443/download?id=1",
         {}},
        {"merrowby://install?url=https://127.0.0.1/x&url=https://evil.example/x", "https://127.0.0.1/x", {}},
        {"merrowby://card/x?url=https://apps.example/b", "", notALink},
        {"other://install?url=https://apps.example/b", "", notALink},
        {"merrowby://install?URL=https://apps.example/b", "", notALink},
        {"merrowby://install?url=", "", notALink},
        {"merrowby://install", "", notALink},
        {"merrowby://install?url=http://apps.example/b", "", https},
        {"merrowby://install?url=https://me@apps.example/b", "", https},
        {"merrowby://install?url=https://me:pw@apps.example/b", "", https},
        {"merrowby://install?url=file:///etc/passwd", "", https},
        {"merrowby://install?url=https://127.0.0.2/b", "",
         unlisted + QStringLiteral("127.0.0.2 isn't one of them. Download the file and open it instead")},
        {"merrowby://install?url=https://apps.example.evil/b", "",
         unlisted + QStringLiteral("apps.example.evil isn't one of them. Download the file and open it instead")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        auto target = InstallLink::target(QUrl(QString::fromUtf8(c.link)), allowed);
        // An empty target text marks a case that must be refused, and only then is the message
        // compared.
        if (*c.target) {
            ASSERT_TRUE(target) << target.error().toStdString();
            EXPECT_EQ(target->toString().toStdString(), c.target);
        } else {
            ASSERT_FALSE(target);
            EXPECT_EQ(target.error().toStdString(), c.message.toStdString());
        }
    }

    // A redirect gets a plain yes or no. A new port on an allowed host is followed; a step down to
    // http, a user name, another host or no host at all is not.
    const std::pair<const char*, bool> redirects[] = {
        {"https://apps.example/next", true}, {"HTTPS://Localhost:9/x", true},       {"http://apps.example/next", false},
        {"https://u@apps.example/", false},  {"https://elsewhere.example/", false}, {"https:/no-host", false},
    };
    for (const auto& [url, follows] : redirects)
        EXPECT_EQ(InstallLink::allowsRedirect(QUrl(QString::fromUtf8(url)), allowed), follows) << url;
}

} // namespace
} // namespace merrowby
