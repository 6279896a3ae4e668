#include "core/json/JSONSource.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using JSONSource::Kind;
using JSONSource::Token;

QString joined(const std::vector<Token>& tokens)
{
    QString text;
    for (const Token& token : tokens)
        text += token.text;
    return text;
}

// The tokens that carry a kind, as "kind:text", white space left out.
QStringList marked(const std::vector<Token>& tokens)
{
    static const char* names[] = {"key", "string", "number", "keyword", "punctuation"};
    QStringList out;
    for (const Token& token : tokens)
        if (token.kind)
            out << QString::fromLatin1(names[int(*token.kind)]) + u':' + token.text;
    return out;
}

TEST(JSONSourcePretty, KeepsEveryValueAsWritten)
{
    const struct {
        const char* input;
        const char* laidOut;
    } cases[] = {
        {R"({"a":[]})", "{\n  \"a\": []\n}"},
        {R"({ "b" : 1.50, "a" : 1e3 , "c":-0.0})", "{\n  \"b\": 1.50,\n  \"a\": 1e3,\n  \"c\": -0.0\n}"},
        // Commas, colons, brackets and escaped quotes inside strings are not laid out.
        {R"(["x, y: {z}", "say \"hi\", [ok]", "back\\"])",
         "[\n  \"x, y: {z}\",\n  \"say \\\"hi\\\", [ok]\",\n  \"back\\\\\"\n]"},
        {R"({"e":"\u00e9\n\t","f":"é"})", "{\n  \"e\": \"\\u00e9\\n\\t\",\n  \"f\": \"é\"\n}"},
        {"[ [ ] , { \n } , [[ ]], {\"k\":{}}]", "[\n  [],\n  {},\n  [\n    []\n  ],\n  {\n    \"k\": {}\n  }\n]"},
        {"{}", "{}"},
        {" [\t] ", "[]"},
        {R"({"n":{"m":[1,true,null]}})",
         "{\n  \"n\": {\n    \"m\": [\n      1,\n      true,\n      null\n    ]\n  }\n}"},
        // Any value may stand at the top; the blanks around it go.
        {"  12.50 \n", "12.50"},
        {" \"a b\" ", "\"a b\""},
        {"false", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::optional<QString> laidOut = JSONSource::pretty(QByteArray(c.input));
        ASSERT_TRUE(laidOut.has_value());
        EXPECT_EQ(*laidOut, QString::fromUtf8(c.laidOut));
    }
}

TEST(JSONSourcePretty, TextThatIsNoJSONGivesNone)
{
    for (const char* input :
         {"", "   ", "{", R"({"a":1,})", "[1 2]", "tru", "01", "{'a':1}", "[1]x", "\"open", "\xff\xfe", "NaN"}) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(JSONSource::pretty(QByteArray(input)).has_value());
    }
    // Nested past the reader's depth: refused as the reader refuses it, not laid out.
    EXPECT_FALSE(JSONSource::pretty(QByteArray(600, '[') + QByteArray(600, ']')).has_value());
}

TEST(JSONSourceTokens, KindsOfEachRun)
{
    const struct {
        const char* input;
        QStringList kinds;
    } cases[] = {
        {R"({"a" : "b", "c":1})",
         {"punctuation:{", "key:\"a\"", "punctuation::", "string:\"b\"", "punctuation:,", "key:\"c\"",
          "punctuation::", "number:1", "punctuation:}"}},
        // Blanks of every kind between a key and its colon; the same string before a comma.
        {"[\"k\" \t\r\n: \"k\" ,]",
         {"punctuation:[", "key:\"k\"", "punctuation::", "string:\"k\"", "punctuation:,", "punctuation:]"}},
        {"true null false -12.5e3 hello",
         {"keyword:true", "keyword:null", "keyword:false", "number:-12.5e3", "number:hello"}},
        // A run stops at a quotation mark or punctuation, wherever it is.
        {"nope\"x\"12,3", {"keyword:nope", "string:\"x\"", "number:12", "punctuation:,", "number:3"}},
        // An escaped quote stays inside; an unclosed string runs to the end.
        {R"("a\"b": "c)", {"key:\"a\\\"b\"", "punctuation::", "string:\"c"}},
        {"\"ends in a backslash\\", {"string:\"ends in a backslash\\"}},
        {"\"é\": \"😀\"", {"key:\"é\"", "punctuation::", "string:\"😀\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const QString input = QString::fromUtf8(c.input);
        const std::vector<Token> tokens = JSONSource::tokens(input);
        EXPECT_EQ(marked(tokens), c.kinds);
        EXPECT_EQ(joined(tokens), input);
    }
}

TEST(JSONSourceTokens, WhiteSpaceIsOneTokenWithoutAKind)
{
    const std::vector<Token> tokens = JSONSource::tokens(QStringLiteral(" \t[\n\r 1  ]\n"));
    const std::vector<Token> expected{{" \t", std::nullopt}, {"[", Kind::Punctuation}, {"\n\r ", std::nullopt},
                                      {"1", Kind::Number},   {"  ", std::nullopt},     {"]", Kind::Punctuation},
                                      {"\n", std::nullopt}};
    EXPECT_EQ(tokens, expected);
    EXPECT_TRUE(JSONSource::tokens(QString()).empty());
}

TEST(JSONSourceTokens, JoinBackToAnyText)
{
    const QString pretty = *JSONSource::pretty(QByteArray(R"({"a":[1,{"b":"c\"d"}],"e":null})"));
    for (const QString& text :
         {pretty, QStringLiteral("not json at all: {]\"\\"), QStringLiteral("\"\\"),
          QString(QChar(0xD800)) + QStringLiteral("\"x") + QChar(0xDC00), QStringLiteral("\t\t")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(joined(JSONSource::tokens(text)), text);
    }
}

} // namespace
} // namespace merrowby
