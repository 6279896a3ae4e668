#include "core/validate/Validator.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

// A JSON document of exactly `size` bytes: {"a":"xx…x"}.
QByteArray documentOfSize(qsizetype size)
{
    const QByteArray head = "{\"a\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

// The one error of an early result, after checking the shape every early result has.
Issue onlyError(const ValidationResult& result)
{
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.errors.size(), 1u);
    if (result.errors.empty())
        return Issue();
    const Issue& issue = result.errors.front();
    EXPECT_EQ(issue.path, QString());
    EXPECT_EQ(issue.allowed, std::nullopt);
    return issue;
}

TEST(ValidatorTest, PreChecksInOrder)
{
    struct Case {
        const char* label;
        QByteArray data;
        std::optional<QString> code; // none: no pre-check refuses it
        QString message;
    };
    const QByteArray oversizedNotJSON = QByteArray(262145, '{');
    const Case cases[] = {
        {"exactly the limit", documentOfSize(262144), std::nullopt, {}},
        {"one byte over", documentOfSize(262145), QStringLiteral("too_large"),
         QStringLiteral("The app is 256 KB; the limit is 256 KB. Move long text out of scripts or cards.")},
        {"300000 bytes", documentOfSize(300000), QStringLiteral("too_large"),
         QStringLiteral("The app is 292 KB; the limit is 256 KB. Move long text out of scripts or cards.")},
        // Size is tested first, before the bytes are read as JSON or scanned for keys.
        {"oversized and not JSON", oversizedNotJSON, QStringLiteral("too_large"),
         QStringLiteral("The app is 256 KB; the limit is 256 KB. Move long text out of scripts or cards.")},
        {"empty", QByteArray(), QStringLiteral("invalid_json"),
         QStringLiteral("Not valid JSON: Unexpected end of data at line 1, column 1.")},
        {"not JSON, with a repeated key", "{\"a\":1,\"a\":2", QStringLiteral("invalid_json"),
         QStringLiteral("Not valid JSON: Expected ',' or '}' in an object, found end of data at line 1, "
                        "column 13.")},
        {"a repeated key", "{\"a\":1,\"a\":2}", QStringLiteral("duplicate_key"),
         QStringLiteral("Key 'a' appears twice in the same object. Keep one")},
        {"a repeated key written with an escape", "{\"a\":1,\"\\u0061\":2}", QStringLiteral("duplicate_key"),
         QStringLiteral("Key 'a' appears twice in the same object. Keep one")},
        {"a plain app", "{\"schema\":\"merrowby/v0\"}", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ValidationResult result = Validator::check(c.data, {});
        if (!c.code) {
            for (const Issue& issue : result.errors)
                EXPECT_NE(issue.code, QStringLiteral("too_large"));
            continue;
        }
        const Issue issue = onlyError(result);
        EXPECT_EQ(issue.code, *c.code);
        EXPECT_EQ(issue.message, c.message) << qPrintable(issue.message);
    }
}

TEST(ValidatorTest, DuplicateKey)
{
    struct Case {
        const char* json;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {R"({"a":1,"a":2})", QStringLiteral("a")},
        // Keys are compared within one object only.
        {R"([{"a":1},{"a":2}])", std::nullopt},
        {R"({"a":{"b":1},"b":2})", std::nullopt},
        {R"({"x":[1,"a",{"a":1}],"a":2})", std::nullopt},
        {R"({"a":1,"b":{"c":1,"c":2}})", QStringLiteral("c")},
        // The first repeat in document order.
        {R"({"b":{"x":1,"x":2},"a":1,"a":2})", QStringLiteral("x")},
        {R"({"a":1,"a":{"x":1,"x":2}})", QStringLiteral("a")},
        {R"({"a":1,"b":2,"b":3,"a":4})", QStringLiteral("b")},
        // Values are never taken for keys, whatever they hold.
        {R"({"a":"a","b":"a"})", std::nullopt},
        {R"({"s":"{[,\"s\"]}","t":",\"s\":"})", std::nullopt},
        {R"({"s":"}\",{","s":2})", QStringLiteral("s")},
        {R"({"a\"b":1,"a\"b":2})", QStringLiteral("a\"b")},
        {R"({"a\\":1,"a\u005c":2})", QStringLiteral("a\\")},
        {R"({"\u00e9":1,"é":2})", QStringLiteral("é")},
        // Canonically equivalent keys are one key: a composed and a decomposed é.
        {"{\"\xc3\xa9\":1,\"e\xcc\x81\":2}", QStringLiteral("e\u0301")},
        {R"({"a":1,"A":2})", std::nullopt},
        // An unclosed string ends the scan.
        {R"({"a":1,"b":"x)", std::nullopt},
        {R"({"a":1,"a":2)", QStringLiteral("a")},
        {"", std::nullopt},
        {R"("just a text")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Validator::duplicateKey(QByteArray(c.json)), c.key);
        // The reader, which the validator asks, finds the same key in any document it reads.
        std::optional<QString> repeated;
        if (JSONValue::parseNotingRepeatedKey(QByteArray(c.json), nullptr, repeated)) {
            EXPECT_EQ(repeated, c.key);
        }
    }
}

TEST(ValidatorTest, DecodingErrorTextIsTheReadersSentence)
{
    JSONParseError error;
    ASSERT_FALSE(JSONValue::parse(QByteArray("[1,]"), &error));
    EXPECT_EQ(Validator::decodingErrorText(error), error.message);
    EXPECT_FALSE(error.message.isEmpty());
}

TEST(ValidatorTest, ParsedDocumentIsMeasuredByItsCompactEncoding)
{
    // 300008 bytes compact: refused whatever files come with it.
    const JSONValue big({{"a", QString(300000, u'x')}});
    const QMap<QString, QByteArray> files{{QStringLiteral("assets/a.png"), QByteArray("png")}};
    const Issue issue = onlyError(Validator::check(big, files));
    EXPECT_EQ(issue.code, QStringLiteral("too_large"));
    EXPECT_EQ(issue.message,
              QStringLiteral("The app is 292 KB; the limit is 256 KB. Move long text out of scripts or cards."));

    // Bytes padded with white space over the limit are refused, the same document parsed is not.
    const QByteArray padded = "{\"a\":" + QByteArray(262144, ' ') + "1}";
    EXPECT_EQ(onlyError(Validator::check(padded, {})).code, QStringLiteral("too_large"));
    const std::optional<JSONValue> parsed = JSONValue::parse(padded);
    ASSERT_TRUE(parsed);
    for (const Issue& found : Validator::check(*parsed, {}).errors)
        EXPECT_NE(found.code, QStringLiteral("too_large"));
}

TEST(ValidatorTest, WarningsAloneLeaveTheDocumentValid)
{
    const QByteArray app = R"({"schema": "merrowby/v0", "app": "hello", "name": "Hello",
        "permissions": ["notify"], "cards": [{"id": "main", "layout": {"text": "Hello"}}]})";
    const ValidationResult result = Validator::check(app, {});
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.errors.empty());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings.front().code, QStringLiteral("unused_permission"));
}

} // namespace
} // namespace merrowby
