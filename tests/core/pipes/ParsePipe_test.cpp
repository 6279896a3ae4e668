/*
 * Checks the parse pipe: which kinds of value each format accepts, what it returns for them, and
 * what it says when reading fails. parsed() applies the pipe under fixed conditions, and most
 * cases are rows of one table. The later tests cover JSON messages, partly by calling
 * Formatters::readJSON directly, and the length limit that applies before a format's reader runs.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Serves as the current time, which the cron case needs: its next runs are counted from here,
// Thursday 1 January 1970 at 00:00 UTC.
const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());

JSONValue parsed(const JSONValue& value, std::vector<PipeArg> args)
{
    return Formatters::apply(value, Pipe("parse", std::move(args)), QLocale::c(), QTimeZone::utc(), epoch);
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

} // namespace

TEST(ParsePipe, WhichValuesAreReadAndHow)
{
    // Values that are already structured. They pass through json and toml unchanged, while url and
    // feed give null for them.
    const JSONValue list = JSONValue::array({1, "a"});
    // Also the expected result of reading "a: 1" as YAML and "a = 1" as TOML.
    const JSONValue object{{"a", 1}};
    struct Case {
        // Used only to name the row when it fails.
        const char* what;
        JSONValue value;
        std::vector<PipeArg> args;
        JSONValue expected;
    };
    // With "error" the pipe returns the message in place of the value, so a successful read gives
    // null: "[1]" gives null with the flag. The color format ignores the flag and still returns
    // its value. Format names are case-sensitive, and booleans give null. Line numbers in messages
    // count from 1 over the whole text. The cron times are 09:00 on Thursday (32400) and Friday
    // (118800), then Monday to Wednesday from 378000, which is 4 * 86400 + 32400, so the weekend
    // is skipped.
    const Case cases[] = {
        {"json number with spaces", " 42\n", {text("json")}, 42},
        {"json text", "\"word\"", {text("json")}, "word"},
        {"json null", "null", {text("json")}, JSONValue()},
        {"json null, errors", "null", {text("json"), text("error")}, JSONValue()},
        {"json object", "{\"a\": [1, true]}", {text("json")}, JSONValue{{"a", JSONValue::array({1, true})}}},
        {"blank json", " \t\n", {text("json")}, JSONValue()},
        {"blank json, errors", " \t\n", {text("json"), text("error")}, "Nothing to parse"},
        {"valid json, errors", "[1]", {text("json"), text("error")}, JSONValue()},
        {"number read through its text", 42, {text("json")}, 42},
        {"number as url", 42, {text("url")}, JSONValue()},
        {"milliseconds as date", 1.7e12, {text("date")}, 1.7e9},
        {"text as date", "2024-01-02T03:04:05Z", {text("date")}, 1704164645},
        {"list as json", list, {text("json")}, list},
        {"object as toml", object, {text("toml")}, object},
        {"list as yaml, errors", list, {text("yaml"), text("error")}, JSONValue()},
        {"object as url", object, {text("url")}, JSONValue()},
        {"true", true, {text("json")}, JSONValue()},
        {"false as date", false, {text("date")}, JSONValue()},
        {"null", JSONValue(), {text("json")}, JSONValue()},
        {"capital format", "1", {text("JSON")}, JSONValue()},
        {"no format", "1", {}, JSONValue()},
        {"number format", "1", {PipeArg::number(1)}, JSONValue()},
        {"php", "a:2:{i:0;b:1;i:1;s:1:\"x\";}", {text("php")}, JSONValue::array({true, "x"})},
        {"bad php", "N;N;", {text("php")}, JSONValue()},
        {"error flag elsewhere", "#fff", {text("color"), text("error")}, Formatters::readColor("#fff")},
        {"yaml text", "a: 1", {text("yaml")}, object},
        {"yaml text, errors", "a: 1", {text("yaml"), text("error")}, JSONValue()},
        {"bad yaml", "a: 1\nb", {text("yaml")}, JSONValue()},
        {"bad yaml, errors", "a: 1\nb", {text("yaml"), text("error")}, "Line 2: Expected 'key: value'"},
        {"yaml on line 3, errors",
         "x: 1\ny: 2\n\tz: 3",
         {text("yaml"), text("error")},
         "Line 3: Tabs can't indent YAML; use spaces"},
        {"toml text", "a = 1", {text("toml")}, object},
        {"toml text, errors", "a = ", {text("toml"), text("error")}, "Line 1: Expected a value"},
        {"toml on line 3, errors", "x = 1\ny = 2\na =", {text("toml"), text("error")}, "Line 3: Expected a value"},
        // A cron line reads as its description and next runs, a feed as its items; text that is
        // neither gives null.
        {"cron",
         " 0 9 * * 1-5 ",
         {text("cron")},
         JSONValue{{"text", "At 09:00, on Monday to Friday"},
                   {"next", JSONValue::array({32400, 118800, 378000, 464400, 550800})}}},
        {"bad cron", "0 9 * *", {text("cron")}, JSONValue()},
        {"feed", "<rss/>", {text("feed")}, JSONValue(JSONArray())},
        {"no feed", "hello", {text("feed")}, JSONValue()},
        {"list as feed", list, {text("feed")}, JSONValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parsed(c.value, c.args), c.expected);
    }
}

TEST(ParsePipe, JsonErrorsSayWhatIsWrong)
{
    // Only a non-empty text is required, so the wording of JSON syntax messages may change without
    // breaking this test.
    const JSONValue message = parsed("{", {text("json"), text("error")});
    ASSERT_TRUE(message.isString());
    EXPECT_FALSE(message.stringValue()->isEmpty());
    EXPECT_EQ(parsed("{", {text("json")}), JSONValue());
    EXPECT_EQ(Formatters::readJSON("").message, "Nothing to parse");
    // A failed read leaves the value as nullopt, which is distinct from an optional holding a JSON
    // null.
    EXPECT_EQ(Formatters::readJSON("[1,]").value, std::nullopt);
}

TEST(ParsePipe, LongTextsAreGuardedBeforeAnyReader)
{
    // Spaces show which check comes first: a blank text that reached the JSON reader would give
    // "Nothing to parse", so the length message for over means the limit was applied before
    // reading.
    const QString limit(Formatters::textToolLimit, u' ');
    const QString over = limit + u' ';
    // Spells out the number, so a limit other than 100000 in the message fails here.
    const QString tooLong = QStringLiteral("The text is too long (over 100000 characters)");
    EXPECT_EQ(parsed(over, {text("json")}), JSONValue());
    EXPECT_EQ(parsed(over, {text("json"), text("error")}), tooLong);
    // The same message for another format shows that the limit is not particular to JSON.
    EXPECT_EQ(parsed(over, {text("xml"), text("error")}), tooLong);
    // At the limit the text is read (and, blank, has nothing in it).
    EXPECT_EQ(parsed(limit, {text("json"), text("error")}), "Nothing to parse");
}

} // namespace merrowby
