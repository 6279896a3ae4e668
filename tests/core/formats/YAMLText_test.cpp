/*
 * Checks the YAML reader at two levels: whole documents through YAMLText::parse, and the single
 * steps stripComment, splitKey, readQuoted, scalar, isBalanced and readFlow called directly.
 * Document cases compare the resulting JSON or the exact error message with its line, using the
 * same shared checkers as the other text format tests. The direct calls show what a step hands
 * back, such as the text left after a closing quote, which a whole document would hide. Further
 * tests build very deep or very long input to hold the nesting caps and the cost of scanning
 * unclosed values.
 */
#include "core/formats/YAMLText.h"
#include "tests/core/TestJson.h"
#include "tests/core/TestText.h"
#include "tests/core/formats/TestFormats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using TestJson::json;

using TestFormats::Fails;
using TestFormats::Reads;

// Binds the shared checker to the YAML parser. Its fatal assertions leave only the checker, so the
// remaining cases of a table still run.
void expectReads(const Reads& c)
{
    TestFormats::expectReads(YAMLText::parse, c);
}

// A document that parses although it should fail is reported with the JSON it produced, which
// shows how it was misread.
void expectFails(const Fails& c)
{
    TestFormats::expectFails(YAMLText::parse, c);
}

// Turns the UTF-8 bytes of a table entry into a QString. The name is legal because u8 acts as a
// literal prefix only when a quote follows it directly.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(YAMLText, BlockStructure)
{
    // A colon splits a key from its value only before a blank or the end of the line, so 12:30 and
    // 'a:b' stay whole. A list may start in the same column as the key that owns it. Keys are
    // typed first and then turned back into text, so 1.0 becomes "1" and ~ becomes "". Once plain
    // text has begun, '--- x' merely continues it, and whatever follows a '...' line is ignored,
    // even a tab.
    const Reads cases[] = {
        {"", "null"},
        {"# note\n\n%YAML 1.2\n", "null"},
        {"a: 1", R"({"a": 1})"},
        {"- a\n- b", R"(["a", "b"])"},
        {"key:\n- x", R"({"key": ["x"]})"},
        {"- a: 1\n  b: 2\n- c: 3", R"([{"a": 1, "b": 2}, {"c": 3}])"},
        {"- - x\n  - y\n- z", R"([["x", "y"], "z"])"},
        {"-   a", R"(["a"])"},
        {"-\n  a: 1\n-\n- x", R"([{"a": 1}, null, "x"])"},
        {"a:\n  b:\n    c: 1\n  d: [1, 2]\ne:", R"({"a": {"b": {"c": 1}, "d": [1, 2]}, "e": null})"},
        {"a:\nb: 1", R"({"a": null, "b": 1})"},
        {"---\na: 1\n...\n\tanything at all", R"({"a": 1})"},
        {"%YAML 1.2\n---\na: 1", R"({"a": 1})"},
        {"--- |\n  text", R"("text\n")"},
        {"--- # note\na: 1", R"({"a": 1})"},
        {"--- 12", "12"},
        {"text\n--- x", R"("text --- x")"},
        {"a: b # note", R"({"a": "b"})"},
        {"hello\nworld", R"("hello world")"},
        {"12", "12"},
        {"a: b\n  c", R"({"a": "b c"})"},
        {"key:\n  text\n  more", R"({"key": "text more"})"},
        {"a: b\n\n  # between\n  c\nd: 1", R"({"a": "b c", "d": 1})"},
        {"- &a x", R"(["&a x"])"},
        {"'a b': c\n\"q\": d", R"({"a b": "c", "q": "d"})"},
        {"1.0: x\nTrue: y\n~: z", R"({"1": "x", "true": "y", "": "z"})"},
        {"a: 'x'  # note", R"({"a": "x"})"},
        {"time: 12:30\nurl: http://x.org/a#b", R"({"time": "12:30", "url": "http://x.org/a#b"})"},
        {"a: b: c", R"({"a": "b: c"})"},
        {"a:b", R"("a:b")"},
        {"a: 1\r\nb:\r\n  - 2\r\n", R"({"a": 1, "b": [2]})"},
        {"a: 1   \nb: 2\t", R"({"a": 1, "b": 2})"},
        // Text that is not valid UTF-8 reaches the reader as U+FFFD.
        {"a: \xff", R"({"a": "\ufffd"})"},
        // Inside a flow list an alias is only text: nothing is expanded.
        {"a: [*x, *x]", R"({"a": ["*x", "*x"]})"},
    };
    for (const Reads& c : cases)
        expectReads(c);
}

TEST(YAMLText, BlockScalars)
{
    // By default one line feed ends the text, a minus drops it and a plus keeps every trailing
    // one. In '|+' with only x, the empty rest after the last line feed counts as a line too,
    // hence two feeds. The first line sets the indent to remove, so 'deeper' keeps the two spaces
    // it has beyond that. When folding, a line feed becomes a space and a blank line becomes a
    // line feed.
    const Reads cases[] = {
        {"a: |\n  x\n  y\n\n", R"({"a": "x\ny\n"})"},
        {"a: |-\n  x\n  y\n\n", R"({"a": "x\ny"})"},
        {"a: |+\n  x\n  y\n\n\nb: 1", R"({"a": "x\ny\n\n\n", "b": 1})"},
        {"a: |+\n  x\n", R"({"a": "x\n\n"})"},
        {"a: |\nb: 1", R"({"a": "", "b": 1})"},
        {"a: >\n  one\n  two\n\n  three", R"({"a": "one two\nthree\n"})"},
        {"a: >\n  one\n    two", R"({"a": "one  two\n"})"},
        {"a: |\n  # not a comment\n    deeper\n  back", R"({"a": "# not a comment\n  deeper\nback\n"})"},
        {"a: |2\n  x", R"({"a": "x\n"})"},
        {"- |\n  x\n- y", R"(["x\n", "y"])"},
    };
    for (const Reads& c : cases)
        expectReads(c);
}

TEST(YAMLText, QuotedAndFlowValues)
{
    // A repeated key inside braces takes its last value, unlike in block mappings, where it is an
    // error. An escape the reader doesn't know stays as written, backslash included. Flow lists
    // may continue at column 0, while a quoted text that runs over a line is joined with a single
    // space, whatever the indent of the next line.
    const Reads cases[] = {
        {"a: [1,\n2]", R"({"a": [1, 2]})"},
        {"a: {x: 1,  # one\n  y: [2, 3]}", R"({"a": {"x": 1, "y": [2, 3]}})"},
        {"[1, {a: b}, 'c, d']", R"([1, {"a": "b"}, "c, d"])"},
        {"a: \"one\n   two\"", R"({"a": "one two"})"},
        {"a: 'it''s'", R"({"a": "it's"})"},
        {"a: \"\\u00e9\\x41\\t\\q\"", "{\"a\": \"\\u00e9A\\t\\\\q\"}"},
        {"a: {a: 1, a: 2}", R"({"a": {"a": 2}})"},
        {"\"a\\nb\"", R"("a\nb")"},
        // A line feed ends its character, so a combining mark on the next line starts a new one.
        {"a: \"x\n\xcc\x81y\"", R"({"a": "x \u0301y"})"},
    };
    for (const Reads& c : cases)
        expectReads(c);
}

TEST(YAMLText, FailuresNameTheirLine)
{
    // Keys are compared after typing and by their NFC forms, so 1.0 and 1 collide, as do both
    // spellings of é. An unclosed value is reported on the line where it opens, not where the text
    // ends. A bad escape such as a lone surrogate makes the quoted text unreadable and gives the
    // same 'Missing closing' message. The nested aliases stop at the first anchor, so nothing gets
    // a chance to expand.
    const Fails cases[] = {
        {"a: 1\n---\nb: 2", "Line 2: Only one document can be read"},
        {"a: 1\na: 2", "Line 2: 'a' appears twice"},
        {"a: 1\r\na: 2", "Line 2: 'a' appears twice"},
        {"1.0: x\n1: y", "Line 2: '1' appears twice"},
        {"\"é\": 1\n\"e\xcc\x81\": 2", "Line 2: 'e\xcc\x81' appears twice"},
        {"<<: x", "Line 1: Merge keys (<<) aren't read"},
        {"'<<': x", "Line 1: Merge keys (<<) aren't read"},
        {"a: &x 1", "Line 1: Anchors, aliases and tags aren't read"},
        {"a: *x", "Line 1: Anchors, aliases and tags aren't read"},
        {"a: !!str 1", "Line 1: Anchors, aliases and tags aren't read"},
        {"a: &a [\"lol\", \"lol\"]\nb: &b [*a, *a]\nc: &c [*b, *b]", "Line 1: Anchors, aliases and tags aren't read"},
        {"a:\n\tb: 1", "Line 2: Tabs can't indent YAML; use spaces"},
        {"x: 1\ny: 2\n\tz: 3", "Line 3: Tabs can't indent YAML; use spaces"},
        {"a: [1] x", "Line 1: Unexpected text after the closing bracket"},
        {"a: [1", "Line 1: Couldn't read the [ ] or { } list"},
        {"a: {b}", "Line 1: Couldn't read the [ ] or { } list"},
        {"a: \"x\" y", "Line 1: Unexpected text after the quoted value"},
        {"a: \"never\nb: 1\nc: 2", "Line 1: Missing closing \""},
        {"b: 1\na: 'never", "Line 2: Missing closing '"},
        {"a: \"\\ud800\"\nb: \"x\"", "Line 1: Missing closing \""},
        {"a: b\n  c: d", "Line 2: Unexpected indentation"},
        {"a: b\n  - c", "Line 2: Unexpected indentation"},
        {"a: 1\nb", "Line 2: Expected 'key: value'"},
        {"  a: 1\nb: 2", "Line 2: Unexpected indentation"},
        {"- a\nb: 1", "Line 2: Unexpected indentation"},
    };
    for (const Fails& c : cases)
        expectFails(c);
}

// A combining mark belongs to the character before it. In '- ' followed by an accent the accent
// sits on the space, so the dash is no longer followed by a plain blank and the line is text. Some
// literals are split before b or c because a hex escape takes in every hex digit that follows, and
// those letters would become part of it.
TEST(YAMLText, MarksFollowedByCombiningCharactersAreNoMarks)
{
    // Each mark the line structure looks for, with a combining acute accent on it.
    const Reads reads[] = {
        {"- \xcc\x81x", R"("- \u0301x")"},
        {"a #\xcc\x81"
         "b: c",
         R"({"a #\u0301b": "c"})"},
        {"a: b\n  - \xcc\x81"
         "c",
         R"({"a": "b - \u0301c"})"},
        {"--- \xcc\x81x", R"("--- \u0301x")"},
        {"%\xcc\x81x", R"("%\u0301x")"},
        {"...\xcc\x81\na: 1", R"("...\u0301 a: 1")"},
    };
    for (const Reads& c : reads)
        expectReads(c);
    // Here the accent turns a separator or marker into ordinary text in a place that doesn't allow
    // any, so the same rule shows up as an error. In the last case it sits on the third dash, and
    // the line is no longer a document marker.
    const Fails fails[] = {
        {"'a': \xcc\x81"
         "b",
         "Line 1: Unexpected text after the quoted value"},
        {"a: 1\n- \xcc\x81"
         "b",
         "Line 2: Expected 'key: value'"},
        {"a: 1\n---\xcc\x81\nb: 2", "Line 2: Expected 'key: value'"},
    };
    for (const Fails& c : fails)
        expectFails(c);
}

TEST(YAMLText, NestingIsCapped)
{
    // markers(2) gives '- - x', a list inside a list, all on one line.
    const auto markers = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("- ");
        return text + u'x';
    };
    Result<JSONValue> read = YAMLText::parse(markers(98));
    ASSERT_TRUE(read) << read.error().toStdString();
    // Points into the value held by read, so the walk has to be finished before read is assigned
    // again below.
    const JSONValue* inner = &*read;
    for (int i = 0; i < 98; ++i) {
        // Must hold before the next step, which takes the first element of the array.
        ASSERT_TRUE(inner->isArray());
        inner = &inner->arrayValue()->front();
    }
    EXPECT_EQ(*inner, JSONValue("x"));
    // One marker more than the accepted 98 is already too deep, which fixes the cap from both
    // sides.
    read = YAMLText::parse(markers(99));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Line 1: Nested too deeply");

    // Block mappings nested by indentation fail on the line that goes too deep.
    QString mappings;
    for (int i = 0; i < 120; ++i)
        mappings += QString(i, u' ') + QStringLiteral("k:\n");
    read = YAMLText::parse(mappings);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Line 100: Nested too deeply");

    // Flow collections have their own cap, far below the stack's.
    read = YAMLText::parse(QStringLiteral("a: ") + QString(100000, u'['));
    ASSERT_FALSE(read);
    // Reaching the flow cap gives the same message as a list that is never closed; the text
    // doesn't tell the two apart.
    EXPECT_EQ(read.error(), "Line 1: Couldn't read the [ ] or { } list");
}

TEST(YAMLText, LongUnclosedValuesReadInLinearTime)
{
    // Each added line carries the scan on; these would take minutes if every line started over.
    QString quoted = QStringLiteral("a: \"open\n");
    QString flow = QStringLiteral("a: [1,\n");
    for (int i = 0; i < 50000; ++i) {
        quoted += QStringLiteral("  word\n");
        flow += QStringLiteral("  2,\n");
    }
    // No time is measured here. A scan that started over on every line would show only as a test
    // that takes extremely long to finish.
    Result<JSONValue> read = YAMLText::parse(quoted);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Line 1: Missing closing \"");
    read = YAMLText::parse(flow);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Line 1: Couldn't read the [ ] or { } list");
}

TEST(YAMLText, CommentsAndKeyLines)
{
    // A hash sign starts a comment only at the start of the line or after a blank, and not inside
    // quotes. An escaped quote doesn't end a double-quoted text, so in the sixth case only the
    // second hash sign counts. The blanks before a comment go with it.
    const struct {
        const char* text;
        const char* stripped;
    } comments[] = {
        {"a: b # note", "a: b"},
        {"a: b#c", "a: b#c"},
        {"a: \"x # y\"", "a: \"x # y\""},
        {"# x", ""},
        {"x: 'it''s # y'", "x: 'it''s"},
        {"a: \"q\\\" # in\" # out", "a: \"q\\\" # in\""},
        {"a #\xcc\x81 b", "a #\xcc\x81 b"},
    };
    for (const auto& c : comments) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YAMLText::stripComment(u8(c.text)), u8(c.stripped));
    }

    using Pair = std::pair<QString, QString>;
    // The key comes back as written, quotes included, so that later steps can still tell 'a b' in
    // quotes from plain text. The first fitting colon splits, which leaves 'b: c' as the value of
    // a.
    const struct {
        const char* text;
        // Empty when the line isn't a key line: it is a list item, starts with a bracket, has
        // nothing before the colon, or has a comment starting before it.
        std::optional<Pair> split;
    } keys[] = {
        {"- a: 1", std::nullopt},
        {"-", std::nullopt},
        {"-a: 1", Pair{"-a", "1"}},
        {"-: x", Pair{"-", "x"}},
        {"'a b': c", Pair{"'a b'", "c"}},
        {"'a':b", std::nullopt},
        {"a #b: c", std::nullopt},
        {"[a]: b", std::nullopt},
        {"a: b: c", Pair{"a", "b: c"}},
        {"time: 12:30", Pair{"time", "12:30"}},
        {"a:b", std::nullopt},
        {"a:", Pair{"a", ""}},
        {": x", std::nullopt},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YAMLText::splitKey(u8(c.text)), c.split);
    }
}

TEST(YAMLText, QuotedScalars)
{
    using Pair = std::pair<QString, QString>;
    // A result exists only if the text starts with a quote that is closed later and every hex
    // escape is complete and names a real character. In single quotes a backslash is plain and a
    // doubled quote stands for one. A line break with the blanks around it, even with an empty
    // line between, folds to one space. The zero character is built from a QChar because a C
    // string would end at it.
    const struct {
        const char* text;
        // First the decoded text, then whatever follows the closing quote, untouched: in the third
        // case ' x' keeps its blank.
        std::optional<Pair> read;
    } cases[] = {
        {"\"a\\tb\"", Pair{"a\tb", ""}},
        {"\"\\u00e9\"", Pair{u8("é"), ""}},
        {"\"\\U0001F600!\" x", Pair{u8("😀!"), " x"}},
        {"\"a\\qb\"", Pair{"a\\qb", ""}},
        {"\"\\ud800\"", std::nullopt},
        {"\"\\u12\"", std::nullopt},
        {"\"\\x4g\"", std::nullopt},
        {"\"no close", std::nullopt},
        {"\"ends in \\", std::nullopt},
        {"'it''s' tail", Pair{"it's", " tail"}},
        {"'back\\slash'", Pair{"back\\slash", ""}},
        {"\"a\n   b\"", Pair{"a b", ""}},
        {"'a\n\n  b'", Pair{"a b", ""}},
        {"\"\\0\\/\\ \\\"\\\\\"", Pair{QString(QChar(0)) + "/ \"\\", ""}},
        {"plain", std::nullopt},
        // A quote followed by a combining mark is not a quote.
        {"\"a\"\xcc\x81\"", Pair{u8("a\"\xcc\x81"), ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YAMLText::readQuoted(u8(c.text)), c.read);
    }
}

TEST(YAMLText, PlainScalarTyping)
{
    // Words count only in lower case, capitalized or all capitals, so tRUE stays text. Unlike in
    // TOML, leading zeros are fine, a sign may follow 0x, and a bare dot at either end of a number
    // is accepted. Whatever can't be held as a number, such as 1e400 or a hex value past 63 bits,
    // stays text instead of becoming null or losing digits.
    const struct {
        const char* text;
        JSONValue typed;
    } cases[] = {
        {"~", JSONValue()},
        {"  NULL ", JSONValue()},
        {"", JSONValue()},
        {"True", true},
        {"FALSE", false},
        {"tRUE", "tRUE"},
        {"-.inf", JSONValue()},
        {".NaN", JSONValue()},
        {"+.Inf", "+.Inf"},
        {"0x1F", 31},
        {"0o17", 15},
        {"0x-1F", -31},
        {"0x", "0x"},
        {"0x1G", "0x1G"},
        {"0X1F", "0X1F"},
        {"0x8000000000000000", "0x8000000000000000"},
        {"+12", 12},
        {"007", 7},
        {"1e3", 1000},
        {".5", 0.5},
        {"5.", 5},
        {"1e400", "1e400"},
        {"1.2.3", "1.2.3"},
        {"1_000", "1_000"},
        {"yes", "yes"},
        {"off", "off"},
        {"12:30", "12:30"},
        {"\xd9\xa1\xd9\xa2", "\xd9\xa1\xd9\xa2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YAMLText::scalar(u8(c.text)), c.typed);
    }
    // 400 nines lie far beyond the range of a double, which ends near 1.8e308, so the digits are
    // kept as text.
    EXPECT_EQ(YAMLText::scalar(QString(400, u'9')), JSONValue(QString(400, u'9')));
    EXPECT_TRUE(std::signbit(*YAMLText::scalar(u"-0").numberValue()));
}

TEST(YAMLText, BalanceAndFlowValues)
{
    // False means that a bracket or quote is still open. In the second call the bracket comes
    // after an open quote and closes nothing. A surplus closing bracket counts as balanced, and an
    // apostrophe inside a word, as in don't, opens no quote.
    EXPECT_FALSE(YAMLText::isBalanced(u"[1, [2"));
    EXPECT_FALSE(YAMLText::isBalanced(u"[1, '2]"));
    EXPECT_TRUE(YAMLText::isBalanced(u"{a: 1}"));
    EXPECT_TRUE(YAMLText::isBalanced(u"a]"));
    EXPECT_TRUE(YAMLText::isBalanced(u"[don't]"));

    // Items are separated by commas alone, so '1 2' is one text. An empty place between commas is
    // null, but a comma before the closing bracket adds nothing. In braces a plain key needs a
    // blank after its colon, while a quoted key does not, which is why {a:b} fails and {"a":1}
    // reads.
    const struct {
        const char* text;
        const char* value; // JSON, or null for absent
    } cases[] = {
        {"[1, 2,]", "[1, 2]"},
        {"[1 2]", R"(["1 2"])"},
        {"{a: 1, a: 2}", R"({"a": 2})"},
        {"[a: b]", R"(["a: b"])"},
        {"{a: b: c}", R"({"a": "b: c"})"},
        {"{1: x}", R"({"1": "x"})"},
        {"[1, , 2]", "[1, null, 2]"},
        {"{'k': \"v\", url: http://x}", R"({"k": "v", "url": "http://x"})"},
        {"[]", "[]"},
        {"{ }", "{}"},
        {"{a:b}", nullptr},
        {"{\"a\":1}", R"({"a": 1})"},
        {"{a: }", R"({"a": null})"},
        {"{a}", nullptr},
        {"{: x}", nullptr},
        {"[1", nullptr},
        {"[1; 2]", R"(["1; 2"])"},
        {"['open]", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = YAMLText::readFlow(u8(c.text));
        // A null value marks text that must not be readable. The loop has to move on here, since
        // there is no JSON to compare with and read holds nothing.
        if (!c.value) {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->first, json(c.value));
    }

    // nested(2, "1") gives '[[1]]', and with empty inner text '[[]]'.
    const auto nested = [](int depth, const QString& inside) {
        return QString(depth, u'[') + inside + QString(depth, u']');
    };
    // An item inside the innermost list counts as a level of its own. That is why maxFlowDepth
    // brackets around a 1 fail while the same number around nothing is accepted.
    EXPECT_FALSE(YAMLText::readFlow(nested(YAMLText::maxFlowDepth, "1")).has_value());
    EXPECT_TRUE(YAMLText::readFlow(nested(YAMLText::maxFlowDepth - 1, "1")).has_value());
    EXPECT_TRUE(YAMLText::readFlow(nested(YAMLText::maxFlowDepth, "")).has_value());
}

} // namespace merrowby
