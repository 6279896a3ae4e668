#include "core/pipes/Formatters.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The digest coreutils' <algorithm>sum prints for the UTF-8 bytes of a text.
QString coreutilsDigest(const QString& program, const QString& text)
{
    QProcess process;
    process.start(program, {});
    process.write(text.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput()).section(u' ', 0, 0);
}

} // namespace

TEST(Encodings, Base64FollowsTheRfcVectors)
{
    // RFC 4648 section 10.
    const struct {
        const char* in;
        const char* base64;
        const char* hex;
    } vectors[] = {
        {"", "", ""},
        {"f", "Zg==", "66"},
        {"fo", "Zm8=", "666f"},
        {"foo", "Zm9v", "666f6f"},
        {"foob", "Zm9vYg==", "666f6f62"},
        {"fooba", "Zm9vYmE=", "666f6f6261"},
        {"foobar", "Zm9vYmFy", "666f6f626172"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.in);
        const QString in = QString::fromLatin1(v.in);
        EXPECT_EQ(Formatters::encode(in, "base64"), QString::fromLatin1(v.base64));
        EXPECT_EQ(Formatters::encode(in, "hex"), QString::fromLatin1(v.hex));
        EXPECT_EQ(Formatters::decode(QString::fromLatin1(v.base64), "base64"), in);
        EXPECT_EQ(Formatters::decode(QString::fromLatin1(v.hex).toUpper(), "hex"), in);
        EXPECT_EQ(Formatters::decode(Formatters::encode(in, "base64url"), "base64url"), in);
    }
}

TEST(Encodings, EncodeForms)
{
    const struct {
        QString text;
        QString form;
        QString out;
    } cases[] = {
        {"hé", "base64", "aMOp"},
        {"a", "base64", "YQ=="},
        {"a", "base64url", "YQ"},
        {"\u00fb\u00ff", "base64", "w7vDvw=="},
        {"?>?", "base64", "Pz4/"},
        {"?>?", "base64url", "Pz4_"},
        {"\u00f8>", "base64", "w7g+"},
        {"\u00f8>", "base64url", "w7g-"},
        {"A\u20ac", "hex", "41e282ac"},
        {"My;Net:1", "wifi", "My\\;Net\\:1"},
        {"a\\b,\"c\"", "wifi", "a\\\\b\\,\\\"c\\\""},
        {"line1\r\nline2", "vcard", "line1\\nline2"},
        {"a\nb\rc", "vcard", "a\\nb\\nc"},
        {"a,b;c", "vcard", "a\\,b\\;c"},
        {"a:b", "vcard", "a:b"},
        {";\u0301", "wifi", ";\u0301"}, // a listed character with a mark is another character
        {"<a href='x'>&", "html", "&lt;a href=&#39;x&#39;&gt;&amp;"},
        {"tab\there \"q\"", "backslash", "tab\\there \\\"q\\\""},
        {"some text", "url", "some text"},
        {"some text", "Base64", "some text"},
        {"some text", "", "some text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.form + u' ' + c.text).toStdString());
        EXPECT_EQ(Formatters::encode(c.text, c.form), c.out);
    }
}

TEST(Encodings, DecodeFormsGiveNoneForWhatDoesNotDecode)
{
    const struct {
        QString text;
        QString form;
        std::optional<QString> out;
    } cases[] = {
        {"YQ", "base64", "a"},
        {"YQ==", "base64", "a"},
        {"Y Q = =", "base64", "a"},
        {"YQ\n==", "base64url", "a"},
        {"Y", "base64", std::nullopt},    // remainder 1
        {"-_8", "base64", std::nullopt},  // +/8= is not UTF-8
        {"/w==", "base64", std::nullopt}, // 0xFF is not UTF-8
        {"Y=Q=", "base64", std::nullopt}, // a pad character in the middle
        {"YQ!=", "base64", std::nullopt},
        {"w7g-", "base64", "\u00f8>"},
        {"0x41 42", "hex", "AB"},
        {"0X4a", "hex", "J"},
        {"414", "hex", std::nullopt},
        {"4G", "hex", std::nullopt},
        {"\u0664\u0661", "hex", std::nullopt}, // non-ASCII digits
        {"", "hex", ""},
        {"ff", "hex", std::nullopt},
        {"a%20b+c", "url", "a b+c"},
        {"%C3%A9t%c3%a9", "url", "été"},
        {"%zz", "url", std::nullopt},
        {"100%", "url", std::nullopt},
        {"%ff", "url", std::nullopt},
        {"&lt;&bogus;", "html", "<&bogus;"},
        {"\\u00e9\\n", "backslash", "é\n"},
        {"\\ud83d", "backslash", std::nullopt},
        {"text", "", std::nullopt},
        {"text", "wifi", std::nullopt},
        {"text", "php", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.form + u' ' + c.text).toStdString());
        EXPECT_EQ(Formatters::decode(c.text, c.form), c.out);
    }
}

TEST(Encodings, DigestsMatchTheRfcVectorsAndCoreutils)
{
    // RFC 1321 appendix A.5.
    const struct {
        const char* in;
        const char* md5;
    } md5Vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : md5Vectors)
        EXPECT_EQ(Formatters::hash(QString::fromLatin1(v.in), "md5"), QString::fromLatin1(v.md5)) << v.in;

    const QString sha256OfNothing = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Formatters::hash(QString(), "sha256"), sha256OfNothing);
    // Unknown names, another letter case included, are SHA-256.
    for (const char* name : {"", "sha384", "MD5", "SHA1"})
        EXPECT_EQ(Formatters::hash(QString(), QString::fromLatin1(name)), sha256OfNothing) << name;

    const struct {
        const char* algorithm;
        const char* program;
        qsizetype length;
    } tools[] = {
        {"md5", "md5sum", 32}, {"sha1", "sha1sum", 40}, {"sha256", "sha256sum", 64}, {"sha512", "sha512sum", 128}};
    for (const QString& text : {QString(), QStringLiteral("abc"), QStringLiteral("héllo wörld \U0001F600\n")}) {
        for (const auto& tool : tools) {
            SCOPED_TRACE((QString::fromLatin1(tool.program) + u' ' + text).toStdString());
            const QString digest = Formatters::hash(text, QString::fromLatin1(tool.algorithm));
            EXPECT_EQ(digest.size(), tool.length);
            EXPECT_EQ(digest, coreutilsDigest(QString::fromLatin1(tool.program), text));
        }
    }
}

TEST(Encodings, FlagOfACountryCode)
{
    EXPECT_EQ(Formatters::flag(QStringLiteral(" de\t")), QStringLiteral("\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(Formatters::flag(QStringLiteral("US")), QStringLiteral("\U0001F1FA\U0001F1F8"));
    for (const char* text : {"", "d", "deu", "d1", "é1"})
        EXPECT_EQ(Formatters::flag(QString::fromUtf8(text)), std::nullopt) << text;
}

} // namespace merrowby
