#include "core/store/AppFilesParse.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

using TestJson::json;

namespace {

QStringList codes(const AppFiles::Parsed& parsed)
{
    QStringList out;
    for (const Issue& issue : parsed.issues)
        out << issue.path + u' ' + issue.code;
    return out;
}

AppFiles::Parsed parseJSON(const JSONValue& value)
{
    return AppFiles::parse(&value);
}

} // namespace

TEST(AppFilesParse, AbsentNullAndWrongType)
{
    EXPECT_TRUE(AppFiles::parse(nullptr).issues.empty());
    EXPECT_TRUE(parseJSON(JSONValue()).issues.empty());
    const AppFiles::Parsed text = parseJSON(JSONValue("scripts/a.sh"));
    ASSERT_EQ(text.issues.size(), 1u);
    EXPECT_EQ(text.issues[0].code, "invalid_type");
    EXPECT_EQ(text.issues[0].message,
              QString::fromUtf8(R"('files' is an object of path → text, like { "scripts/ports.sh": "#!/bin/sh\n…" })"));
}

TEST(AppFilesParse, EntriesInPathOrderWithOneFindingEach)
{
    const AppFiles::Parsed parsed = parseJSON(json(R"({
        "scripts/run.sh": "echo hi",
        "assets/logo.png": {"base64": "iVBORw0K"},
        "Icon.png": "x",
        "assets/bad.png": {"base64": "iVBO\nRw0K"},
        "assets/none.png": {"data": "x"},
        "assets/number.txt": 7,
        "scripts/bin.sh": {"base64": "/w=="}
    })"));
    EXPECT_EQ(codes(parsed), QStringList({"files.Icon.png invalid_path", "files.assets/bad.png invalid_value",
                                          "files.assets/none.png invalid_value", "files.assets/number.txt invalid_type",
                                          "files.scripts/bin.sh invalid_value"}));
    EXPECT_EQ(parsed.issues[0].allowed, QStringList({"scripts/<name>.sh", "assets/<name>", "icon.png"}));
    EXPECT_EQ(parsed.issues[4].message, "Scripts are UTF-8 text");
    EXPECT_EQ(parsed.files.keys(), QStringList({"assets/logo.png", "scripts/run.sh"}));
    EXPECT_EQ(parsed.files.value("scripts/run.sh"), QByteArray("echo hi"));
    EXPECT_EQ(parsed.files.value("assets/logo.png"), QByteArray::fromBase64("iVBORw0K"));
}

TEST(AppFilesParse, Base64IsTheStrictStandardAlphabet)
{
    // The test vectors of RFC 4648, section 10, then texts the strict decoder refuses.
    struct Case {
        const char* encoded;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"", QByteArray("")},
        {"Zg==", QByteArray("f")},
        {"Zm8=", QByteArray("fo")},
        {"Zm9v", QByteArray("foo")},
        {"Zm9vYg==", QByteArray("foob")},
        {"Zm9vYmE=", QByteArray("fooba")},
        {"Zm9vYmFy", QByteArray("foobar")},
        {"+/8=", QByteArray("\xfb\xff", 2)},
        {"Zm9v\nYmFy", std::nullopt},
        {"Zm9v YmFy", std::nullopt},
        {"-_8=", std::nullopt},
        {"Zm9vé", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        const AppFiles::Parsed parsed = parseJSON(JSONValue(
            {{QStringLiteral("assets/a.txt"),
              JSONValue({{QStringLiteral("base64"), QString::fromUtf8(c.encoded)}, {QStringLiteral("other"), 1}})}}));
        if (c.bytes) {
            EXPECT_TRUE(parsed.issues.empty());
            EXPECT_EQ(parsed.files.value(QStringLiteral("assets/a.txt")), *c.bytes);
        } else {
            EXPECT_EQ(codes(parsed), QStringList{QStringLiteral("files.assets/a.txt invalid_value")});
            EXPECT_TRUE(parsed.files.isEmpty());
        }
    }
}

TEST(AppFilesParse, SizeLimits)
{
    JSONObject files;
    files.insert("scripts/exact.sh", QString(qsizetype(AppFiles::maxScript), u'a'));
    files.insert("scripts/over.sh", QString(qsizetype(AppFiles::maxScript + 1), u'a'));
    files.insert("assets/big.txt", QString(qsizetype(AppFiles::maxAsset + 1), u'a'));
    const AppFiles::Parsed parsed = parseJSON(JSONValue(files));
    EXPECT_EQ(codes(parsed), QStringList({"files.assets/big.txt too_large", "files.scripts/over.sh too_large"}));
    EXPECT_EQ(parsed.issues[0].message, "assets/big.txt is 1024 KB; the limit is 1024 KB");
    EXPECT_EQ(parsed.issues[1].message, "scripts/over.sh is 256 KB; the limit is 256 KB");
    EXPECT_TRUE(parsed.files.contains("scripts/exact.sh"));

    // Six assets of 1 MiB each: all accepted, the total is over 5 MiB.
    JSONObject many;
    for (int i = 0; i < 6; ++i)
        many.insert(QStringLiteral("assets/f%1.txt").arg(i), QString(qsizetype(AppFiles::maxAsset), u'a'));
    const AppFiles::Parsed total = parseJSON(JSONValue(many));
    EXPECT_EQ(codes(total), QStringList({"files too_large"}));
    EXPECT_EQ(total.issues[0].message, "Files add up to 6144 KB; the limit is 5 MB");
    EXPECT_EQ(total.files.size(), 6);

    JSONObject five;
    for (int i = 0; i < 5; ++i)
        five.insert(QStringLiteral("assets/f%1.txt").arg(i), QString(qsizetype(AppFiles::maxAsset), u'a'));
    EXPECT_TRUE(parseJSON(JSONValue(five)).issues.empty());
}

TEST(AppFilesParse, TooManyEntriesStillParsesEveryOne)
{
    JSONObject fifty;
    for (int i = 0; i < 50; ++i)
        fifty.insert(QStringLiteral("assets/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    EXPECT_TRUE(parseJSON(JSONValue(fifty)).issues.empty());

    JSONObject more = fifty;
    more.insert("assets/x.exe", "x");
    const AppFiles::Parsed parsed = parseJSON(JSONValue(more));
    EXPECT_EQ(codes(parsed), QStringList({"files too_many", "files.assets/x.exe invalid_path"}));
    EXPECT_EQ(parsed.issues[0].message, "At most 50 files; this has 51");
    EXPECT_EQ(parsed.files.size(), 50);
}
} // namespace merrowby
