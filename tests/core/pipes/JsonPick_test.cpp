/*
 * Checks two pipes that work on JSON structure: json, which writes a value as text, and pick,
 * which takes one element out by key, index or dotted path. Both run through Formatters::apply
 * with the C locale and a fixed moment. A pick that finds nothing is expected to give null,
 * whatever the reason.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args = {})
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)), QLocale::c(), QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

} // namespace

TEST(JsonPipe, WritesIndentedOrOnOneLine)
{
    // The keys are given as b, a and come out as a, b, so the text does not depend on the order
    // they were written in.
    const JSONValue value{{"b", JSONValue::array({1, 2})}, {"a", "x"}};
    EXPECT_EQ(run(value, "json"), JSONValue("{\n  \"a\": \"x\",\n  \"b\": [\n    1,\n    2\n  ]\n}"));
    EXPECT_EQ(run(value, "json", {text("line")}), JSONValue("{\"a\":\"x\",\"b\":[1,2]}"));
    EXPECT_EQ(run(JSONValue::array({JSONValue::array({1}), 2}), "json"), JSONValue("[\n  [\n    1\n  ],\n  2\n]"));
    // Empty containers stay closed up, with no space or line break between the brackets.
    EXPECT_EQ(run(JSONValue{{"e", JSONValue(JSONArray())}, {"o", JSONValue(JSONObject())}}, "json", {text("line")}),
              JSONValue("{\"e\":[],\"o\":{}}"));
    // A text is passed through as it stands, neither parsed nor put in quotes.
    EXPECT_EQ(run("{not json", "json"), JSONValue("{not json"));
    // json sees null, so it writes the word where most pipes would give null back.
    EXPECT_EQ(run(JSONValue(), "json"), JSONValue("null"));
    EXPECT_EQ(run(JSONValue(JSONArray()), "json"), JSONValue("[]"));
    EXPECT_EQ(run(JSONValue{{"u", "a/b\"c"}}, "json", {text("line")}), JSONValue("{\"u\":\"a/b\\\"c\"}"));
    // The writer the action engine uses gives the same texts.
    EXPECT_EQ(Formatters::jsonText(value, std::nullopt), QStringLiteral("{\"a\":\"x\",\"b\":[1,2]}"));
}

TEST(PickPipe, KeysIndicesAndPaths)
{
    const JSONValue list = JSONValue::array({1, 2, 3});
    const JSONValue nested{{"a", JSONValue{{"b", 5}}}};
    // Holds both the whole key a.b and the path a then b. The whole key is tried first, so pick
    // gives 7, not 5.
    const JSONValue both{{"a.b", 7}, {"a", JSONValue{{"b", 5}}}};
    const JSONValue withList{{"a", JSONValue::array({10, 20})}};
    // On a list, -1 counts from the end, while 3 and -4 fall just outside three elements. A text
    // is read as a number after trimming, so "1.0" is index 1, but a fraction is no index. On an
    // object a number or boolean becomes its text, as 0 finds "0"; a null key does not become the
    // empty key. An empty path part, as in a..b, is not skipped.
    const struct {
        const char* label;
        JSONValue value;
        PipeArg key;
        JSONValue out;
    } cases[] = {
        {"-1", list, PipeArg::number(-1), 3},
        {"3", list, PipeArg::number(3), JSONValue()},
        {"'1'", list, text("1"), 2},
        {"' 1 '", list, text(" 1 "), 2},
        {"1.5", list, PipeArg::number(1.5), JSONValue()},
        {"-4", list, PipeArg::number(-4), JSONValue()},
        {"1e9", list, PipeArg::number(1e9), JSONValue()},
        {"'x'", list, text("x"), JSONValue()},
        {"true on list", list, PipeArg::boolean(true), JSONValue()},
        {"'1.0'", JSONValue::array({10, 20}), text("1.0"), 20},
        {"a.b", nested, text("a.b"), 5},
        {"whole key wins", both, text("a.b"), 7},
        {"a.1", withList, text("a.1"), 20},
        {"a.-1", withList, text("a.-1"), 20},
        {"a.x on list", withList, text("a.x"), JSONValue()},
        {"a..b", nested, text("a..b"), JSONValue()},
        {"a.b.c", nested, text("a.b.c"), JSONValue()},
        {"0 on object", JSONValue{{"0", "zero"}}, PipeArg::number(0), "zero"},
        {"true on object", JSONValue{{"true", 1}}, PipeArg::boolean(true), 1},
        {"null key", JSONValue{{"", 1}}, PipeArg::null(), JSONValue()},
        {"on text", "text", text("0"), JSONValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(run(c.value, "pick", {c.key}), c.out);
    }
    EXPECT_TRUE(run(list, "pick").isNull());
}

} // namespace merrowby
