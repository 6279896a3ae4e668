/*
 * Feeds raw bytes and an optional mode to Parse::output and compares the resulting JSON value;
 * input that doesn't fit its mode still gives a value, never an error.
 */
#include "core/network/Parse.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(Parse, ReadsEachModeAndNeverFails)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> mode;
        JSONValue value;
    };
    // Without a known mode, output that parses as JSON becomes that value and the rest becomes
    // trimmed text; "Lines" isn't "lines", so "[1]" is read as an array. Lines are trimmed, blank
    // ones dropped, and a vertical tab also ends a line. In "feed", markup without items gives an
    // empty array but plain text gives null. The ill-formed literal is split because "\xFFa" would
    // be a single escape.
    const std::vector<Case> cases{
        {"empty json", "", std::nullopt, JSONValue("")},
        {"empty text", "", "text", JSONValue("")},
        {"empty lines", "", "lines", JSONValue(JSONArray())},
        {"object", "{\"a\":1}", std::nullopt, JSONValue{{"a", 1}}},
        {"object as text", " {\"a\":1}\n", "text", JSONValue("{\"a\":1}")},
        {"not json", "  hello \n", std::nullopt, JSONValue("hello")},
        {"scalar", "42", std::nullopt, JSONValue(42)},
        {"bool", "true", "json", JSONValue(true)},
        {"lines", "a\r\n\r\n  b  \n", "lines", JSONValue::array({"a", "b"})},
        {"blank lines dropped", "x\n \t \n\xE2\x80\xA8y\x0Bz", "lines", JSONValue::array({"x", "y", "z"})},
        {"ill-formed utf-8",
         "\xFF"
         "a",
         "text",
         JSONValue(QString::fromUtf8("\uFFFD"
                                     "a"))},
        {"mode case matters", "[1]", "Lines", JSONValue::array({1})},
        {"feed without items", "<rss/>", "feed", JSONValue(JSONArray())},
        {"feed item", "\xEF\xBB\xBF<rss><channel><item><title>A</title></item></channel></rss>", "feed",
         JSONValue::array(
             {JSONValue{{"title", "A"}, {"link", ""}, {"date", JSONValue()}, {"summary", ""}, {"id", ""}}})},
        {"no feed", "hello", "feed", JSONValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse::output(c.bytes, c.mode), c.value);
    }
}

} // namespace
} // namespace merrowby
