/*
 * Checks TOMLText::parse from the outside: a TOML document goes in, and either the JSON value it
 * yields or the exact error text, line included, is compared. Most tests are tables of cases sent
 * one by one through two small wrappers that bind the shared checkers to this parser. The nesting
 * tests build their documents in code instead, because these have to land exactly on a cap or one
 * step past it. Two caps are at work there: TOMLText::maxDepth for open arrays and inline tables,
 * and JSONValue::maxDepth for the levels of the result.
 */
#include "core/formats/TOMLText.h"
#include "tests/core/TestText.h"
#include "tests/core/formats/TestFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace merrowby {

namespace {

using TestFormats::Fails;
using TestFormats::Reads;

// A fatal assertion in the shared checker returns from that checker alone, so a failing case is
// reported and the loop that calls this wrapper still goes on to the next one.
void expectReads(const Reads& c)
{
    // parse is handed over as a plain function pointer, so its type has to match
    // TestFormats::Parse exactly. Even an added parameter with a default value would stop this
    // from compiling.
    TestFormats::expectReads(TOMLText::parse, c);
}

// The whole message is compared, not a part of it, so rewording an error in the parser means
// changing the tables here as well.
void expectFails(const Fails& c)
{
    TestFormats::expectFails(TOMLText::parse, c);
}

} // namespace

TEST(TOMLText, TablesKeysAndArraysOfTables)
{
    // A header that passes through an array of tables continues in its newest element: after two
    // [[p]], [p.q] puts y into the second one. A table that exists only because a longer header
    // named it may still get its own header later, as [a] does after [a.b]. Inline tables may span
    // lines, hold comments and end in a comma.
    const Reads cases[] = {
        {"", "{}"},
        {"# only a comment\n\n   \n# another", "{}"},
        {"a = 1\nb = 'x'", R"({"a": 1, "b": "x"})"},
        {"[a.b]\nx = 1\n[a]\ny = 2", R"({"a": {"b": {"x": 1}, "y": 2}})"},
        {"a.b.c = 1\n[a.b.d]\ne = 2", R"({"a": {"b": {"c": 1, "d": {"e": 2}}}})"},
        {"[[p]]\nx = 1\n[[p]]\nx = 2\n[p.q]\ny = 3", R"({"p": [{"x": 1}, {"x": 2, "q": {"y": 3}}]})"},
        {"\"a b\" = 1\n'' = 2\n\"c\" . x = 3", R"({"a b": 1, "": 2, "c": {"x": 3}})"},
        {"a . b = 1", R"({"a": {"b": 1}})"},
        {"site.\"google.com\" = true", R"({"site": {"google.com": true}})"},
        {"a = { x = 1, y.z = 2 }", R"({"a": {"x": 1, "y": {"z": 2}}})"},
        {"a = {\n  x = 1, # one\n  y = 2,\n}", R"({"a": {"x": 1, "y": 2}})"},
        {"a = {}", R"({"a": {}})"},
        {"a = [1, 'two', [3], {x = 4},]", R"({"a": [1, "two", [3], {"x": 4}]})"},
        {"a = [\n  1, # first\n\n  2\n]", R"({"a": [1, 2]})"},
        {"a = []", R"({"a": []})"},
        {"a = true\nb = false\nc = [true,false]", R"({"a": true, "b": false, "c": [true, false]})"},
        {"a = 1\r\n[t]\r\nb = 2\r\n", R"({"a": 1, "t": {"b": 2}})"},
        {"[ t . u ] # note\nv = 1", R"({"t": {"u": {"v": 1}}})"},
    };
    for (const Reads& c : cases)
        expectReads(c);
}

TEST(TOMLText, StringsAndEscapes)
{
    // A line feed right after the opening triple quote is dropped, and CRLF inside the text
    // becomes a plain line feed. A backslash at the end of a line swallows all blanks and line
    // feeds up to the next text, so one, two and three end up on a single line. Up to two quotes
    // directly before the closing three belong to the text: x followed by five quotes reads as x
    // with two quotes.
    const Reads cases[] = {
        {R"(a = "t\tb\u00E9\U0001F600\e\"\\")", "{\"a\": \"t\\tb\\u00e9\\ud83d\\ude00\\u001b\\\"\\\\\"}"},
        {R"(a = 'C:\path\n')", R"({"a": "C:\\path\\n"})"},
        {"a = \"\"\"\nline one\nline two\"\"\"", R"({"a": "line one\nline two"})"},
        {"a = \"\"\"\r\none\r\ntwo\"\"\"", R"({"a": "one\ntwo"})"},
        {"a = \"\"\"one \\\n    two \\  \n\n   three\"\"\"", R"({"a": "one two three"})"},
        {"a = \"\"\"x\"\"\"\"", R"({"a": "x\""})"},
        {"a = \"\"\"x\"\"\"\"\"", R"({"a": "x\"\""})"},
        {"a = \"\"\"say \"\"hi\"\" \"\"\"", R"({"a": "say \"\"hi\"\" "})"},
        {"a = '''\nraw \\n ''quoted'' '''", R"({"a": "raw \\n ''quoted'' "})"},
        {"a = '''x''''", R"({"a": "x'"})"},
        {"a = \"tab\there\"", "{\"a\": \"tab\\there\"}"},
    };
    for (const Reads& c : cases)
        expectReads(c);
}

TEST(TOMLText, NumbersDatesAndSpecialFloats)
{
    // JSON has no infinity or NaN, so these read as null, and so does 1e400, while 1e-400 shrinks
    // to 0. Dates and times stay text exactly as spelled. Only their shape counts, not the
    // calendar, which is why 2024-13-45 passes. The hex value with all 63 lower bits set is the
    // largest one taken; the next one up is refused in NumberFormsThatAreNoNumbers.
    const Reads cases[] = {
        {"a = 0x1F\nb = 0b1010\nc = 0o17\nd = 0xdead_BEEF", R"({"a": 31, "b": 10, "c": 15, "d": 3735928559})"},
        {"a = 1_000\nb = 1e3\nc = -1.5E-2\nd = +7\ne = 0\nf = 3.141_5",
         R"({"a": 1000, "b": 1000, "c": -0.015, "d": 7, "e": 0, "f": 3.1415})"},
        {"a = inf\nb = -nan\nc = +inf\nd = nan", R"({"a": null, "b": null, "c": null, "d": null})"},
        {"a = 1979-05-27T07:32:00Z\nb = 1979-05-27 07:32:00.999-07:00\nc = 07:32\nd = 1979-05-27\ne = 00:32:00.5",
         R"({"a": "1979-05-27T07:32:00Z", "b": "1979-05-27 07:32:00.999-07:00", "c": "07:32", "d": "1979-05-27", "e": "00:32:00.5"})"},
        {"a = 2024-13-45", R"({"a": "2024-13-45"})"},
        {"a = 1979-05-27t07:32", R"({"a": "1979-05-27t07:32"})"},
        // Huge numbers: a long integer loses precision, a float past a double's range reads as inf does.
        {"a = 99999999999999999999\nb = 1e400\nc = 1e-400", R"({"a": 1e20, "b": null, "c": 0})"},
        {"a = 0x7FFFFFFFFFFFFFFF", R"({"a": 9223372036854775807})"},
    };
    for (const Reads& c : cases)
        expectReads(c);
    // Minus zero gets its own check because an ordinary number comparison treats -0 and 0 as
    // equal, so a row in the table above could not tell whether the sign was kept.
    const Result<JSONValue> minusZero = TOMLText::parse(u"a = -0");
    ASSERT_TRUE(minusZero);
    EXPECT_TRUE(std::signbit(*(*minusZero)["a"].numberValue()));
}

TEST(TOMLText, FailuresNameTheirLine)
{
    // A table made by a dotted key can't be reopened by a header, though a new table may be added
    // below it. A blank after a date joins the token only if a time seems to follow: in
    // '1979-05-27 x' the x is left over after the value, while '1979-05-27 07:32x' is refused as
    // one piece. A lone carriage return doesn't end a line. With six quotes after x, five are used
    // up as two of text and three that close, and the sixth is left over.
    const Fails cases[] = {
        {"a = 1\na = 2", "Line 2: The key 'a' is defined twice"},
        {"a = 1\na = \"\"\"\nx\n\"\"\"", "Line 4: The key 'a' is defined twice"},
        {"[a]\n[a]", "Line 2: The table [a] is defined twice"},
        {"a.b = 1\n[a]", "Line 2: The table [a] is defined twice"},
        {"a.b.c = 1\n[a.b]", "Line 2: The table [a.b] is defined twice"},
        {"[[p]]\n[p]", "Line 2: 'p' is already defined as something else"},
        {"a = {}\n[a]", "Line 2: 'a' is already defined as something else"},
        {"a = 1\na.b = 2", "Line 2: 'a' is already a value, so it can't hold a table"},
        {"a = 1\n[a.b.c]", "Line 2: 'a' is already a value, so it can't hold a table"},
        {"[a]\n[[a]]", "Line 2: 'a' is already defined, not as an array of tables"},
        {"a = {b = 1}\na.c = 2", "Line 2: 'a' is already a value, so it can't hold a table"},
        {"x = 1\n\na =", "Line 3: Expected a value"},
        {"a = # nothing", "Line 1: Expected a value"},
        {"a =", "Line 1: Expected a value"},
        {"key", "Line 1: Expected = after the key 'key'"},
        {"a.b c = 1", "Line 1: Expected = after the key 'a.b'"},
        {"a = 1 b = 2", "Line 1: Expected the end of the line after the value"},
        {"a = 1\rb = 2", "Line 1: Expected the end of the line after the value"},
        {"[a] x", "Line 1: Expected the end of the line after the value"},
        {"[a]]", "Line 1: Expected the end of the line after the value"},
        {"[a", "Line 1: Expected ] to close the table name"},
        {"[[a]", "Line 1: Expected ]] to close the table name"},
        {"= 1", "Line 1: Expected a key (letters, digits, - and _, or a quoted name)"},
        {"a.é = 1", "Line 1: Expected a key (letters, digits, - and _, or a quoted name)"},
        {"\"\"\"a\"\"\" = 1", "Line 1: A key can't be a multi-line string"},
        {"a = \"open\nb = 1", "Line 1: This text has no closing \""},
        {"a = 'open", "Line 1: This text has no closing '"},
        {"a = \"\"\"open\n\n", "Line 3: This text has no closing \"\"\""},
        {"a = '''open\n", "Line 2: This text has no closing '''"},
        {"a = \"\\", "Line 1: The text ends after a \\"},
        {"a = \"\\x41\"", "Line 1: \\x isn't an escape TOML knows"},
        {"a = \"\\u12\"", "Line 1: \\u needs 4 hex digits"},
        {"a = \"\\U00110000\"", "Line 1: \\U00110000 isn't a character"},
        {"a = \"\\uD800\"", "Line 1: \\uD800 isn't a character"},
        {"a = '''x''''''", "Line 1: Expected the end of the line after the value"},
        {"a = [1 2]", "Line 1: Expected , or ] in the array"},
        {"a = [1,", "Line 1: Expected a value"},
        {"a = [1", "Line 1: Expected , or ] in the array"},
        {"a = {x = 1 y = 2}", "Line 1: Expected , or } in the inline table"},
        {"a = {x = 1", "Line 1: Expected , or } in the inline table"},
        {"a = {x = 1, x = 2}", "Line 1: The key 'x' is defined twice"},
        {"a = {x\n= 1}", "Line 1: Expected = after the key 'x'"},
        // Keys are the same key when their NFC forms are; the message spells the later one.
        {"\"é\" = 1\n\"e\xcc\x81\" = 2", "Line 2: The key 'e\xcc\x81' is defined twice"},
        {"a = \"\"\"x\"\"\"\"\"\"", "Line 1: Expected the end of the line after the value"},
        {"a = \"\"\"x\\  ", "Line 1: \\  isn't an escape TOML knows"},
        {"a = 1979-05-27 x", "Line 1: Expected the end of the line after the value"},
        {"a = 1979-05-27 07:32x", "Line 1: '1979-05-27 07:32x' isn't a TOML value (text needs quotes)"},
        {"a = true_1", "Line 1: 'true_1' isn't a TOML value (text needs quotes)"},
        {"a = truex", "Line 1: 'truex' isn't a TOML value (text needs quotes)"},
        {"a = hello", "Line 1: 'hello' isn't a TOML value (text needs quotes)"},
    };
    for (const Fails& c : cases)
        expectFails(c);
}

TEST(TOMLText, NumberFormsThatAreNoNumbers)
{
    // An underscore needs a digit on both sides, a sign can't go before a base prefix, and
    // prefixes, inf and nan count only in lower case. 0x8000000000000000 is one more than a signed
    // 64-bit integer holds and is refused, whereas a decimal integer that long is accepted with
    // lost precision.
    for (const char* text : {"0x_1F", "0x1F_", "0x1__F", "0x-1F", "0X1F", "007", "1.", ".5", "1__0", "_1", "+0x1", "0x",
                             "0b102", "1e", "1.e5", "0x8000000000000000", "Inf", "NaN"}) {
        const QString name = QString::fromUtf8(text);
        // Fails holds bare pointers into the temporary byte arrays made here. Those live until the
        // end of this full expression, so the call may use them, but storing the Fails in a
        // variable first would leave both pointers dangling.
        expectFails(
            {QStringLiteral("a = %1").arg(name).toUtf8().constData(),
             QStringLiteral("Line 1: '%1' isn't a TOML value (text needs quotes)").arg(name).toUtf8().constData()});
    }
}

TEST(TOMLText, NestingIsCappedAcrossArraysAndInlineTables)
{
    // Alternates arrays and inline tables from the outside in, so both kinds have to draw on the
    // same count: a depth of 3 gives 'a = [{b = [1]}]'.
    const auto nested = [](int depth) {
        QString text = QStringLiteral("a = ");
        for (int i = 0; i < depth; ++i)
            text += i % 2 ? QStringLiteral("{b = ") : QStringLiteral("[");
        text += u'1';
        // Runs backwards so that each closing bracket matches the innermost one still open.
        for (int i = depth - 1; i >= 0; --i)
            text += i % 2 ? u'}' : u']';
        return text;
    };
    // The pair of calls pins the boundary from both sides: exactly maxDepth open brackets are
    // accepted, one more is refused.
    EXPECT_TRUE(TOMLText::parse(nested(TOMLText::maxDepth)));
    const Result<JSONValue> deeper = TOMLText::parse(nested(TOMLText::maxDepth + 1));
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error(), "Line 1: Nested too deeply");
    // Far deeper than the cap still stops at it, without running out of stack.
    const Result<JSONValue> far = TOMLText::parse(QStringLiteral("a = ") + QString(200000, u'['));
    // None of these brackets is ever closed, yet depth is what gets reported, because the cap is
    // met long before the end of the text.
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error(), "Line 1: Nested too deeply");
}

TEST(TOMLText, HeadersAndDottedKeysCostNoOpenDepth)
{
    // Joins the given number of keys with dots, so path(3) is 'a.a.a'.
    const auto path = [](int keys) {
        QStringList names;
        for (int i = 0; i < keys; ++i)
            names.push_back(QStringLiteral("a"));
        return names.join(u'.');
    };
    // arrays(2) is '[[1]]'. Inside an inline table one level is already taken by the brace, so
    // there only maxDepth - 1 arrays fit.
    const auto arrays = [](int count) { return QString(count, u'[') + u'1' + QString(count, u']'); };
    // Only open arrays and inline tables count: under a header or a dotted key, as many as at the
    // top.
    const std::pair<QString, bool> documents[] = {
        {QStringLiteral("[a.b.c]\nx = ") + arrays(TOMLText::maxDepth), true},
        {QStringLiteral("[a.b.c]\nx = ") + arrays(TOMLText::maxDepth + 1), false},
        {QStringLiteral("[[a.b.c]]\nx = ") + arrays(TOMLText::maxDepth), true},
        {QStringLiteral("a.b.c.x = ") + arrays(TOMLText::maxDepth), true},
        {QStringLiteral("x = {a.b.c = ") + arrays(TOMLText::maxDepth - 1) + u'}', true},
        {QStringLiteral("x = {a.b.c = ") + arrays(TOMLText::maxDepth) + u'}', false},
        {u'[' + path(120) + QStringLiteral("]\nb = 1"), true},
        {path(120) + QStringLiteral(" = 1"), true},
        {u'[' + path(120) + QStringLiteral("]\nb = ") + arrays(TOMLText::maxDepth), true},
    };
    for (const auto& [document, accepted] : documents) {
        // The trace is cut to 60 characters because some of these documents hold paths of 120 keys
        // and many brackets.
        SCOPED_TRACE(document.left(60).toStdString());
        const Result<JSONValue> read = TOMLText::parse(document);
        EXPECT_EQ(bool(read), accepted);
        // A document wrongly accepted has already been reported by the line above; testing read
        // here as well keeps error() from being called on a successful result.
        if (!accepted && !read) {
            // The brackets stand on the last line of each refused document, so its line feeds plus
            // one give the expected line: 2 below the [a.b.c] header, 1 for the inline table.
            EXPECT_EQ(read.error(), QStringLiteral("Line %1: Nested too deeply").arg(document.count(u'\n') + 1));
        }
    }
    const Result<JSONValue> deep = TOMLText::parse(u'[' + path(120) + QStringLiteral("]\nb = 1"));
    ASSERT_TRUE(deep);
    // The root object is one level and the 120 keys of the header add one table each, so the
    // result is exactly 121 levels deep.
    EXPECT_TRUE(deep->nestsDeeperThan(120));
    EXPECT_FALSE(deep->nestsDeeperThan(121));
}

TEST(TOMLText, TheResultNestsNoDeeperThanAJSONValue)
{
    // A result deeper than a JSON value may nest could be neither written nor read back, and
    // converting it would recurse without end: each form stops where the result would pass the
    // cap (the root object is one level, an array of tables and its table two).
    const auto path = [](int keys) {
        QStringList names;
        for (int i = 0; i < keys; ++i)
            names.push_back(QStringLiteral("a"));
        return names.join(u'.');
    };
    // One way of writing a deep path. document builds the text for a number of keys, and keysAtCap
    // is the largest number that still parses.
    struct Form {
        const char* name;
        // A std::function rather than a function pointer, since the lambdas stored here capture
        // path.
        std::function<QString(int)> document;
        int keysAtCap;
        const char* tooDeep;
    };
    const int cap = JSONValue::maxDepth;
    const Form forms[] = {
        {"dotted key", [&](int keys) { return path(keys) + QStringLiteral(" = 1"); }, cap, "Line 1: Nested too deeply"},
        {"header", [&](int keys) { return u'[' + path(keys) + QStringLiteral("]\nb = 1"); }, cap - 1,
         "Line 1: Nested too deeply"},
        {"array of tables", [&](int keys) { return QStringLiteral("[[") + path(keys) + QStringLiteral("]]\nb = 1"); },
         cap - 2, "Line 1: Nested too deeply"},
        {"inline table", [&](int keys) { return QStringLiteral("x = {") + path(keys) + QStringLiteral(" = 1}"); },
         cap - 1, "Line 1: Nested too deeply"},
        {"array under a header", [&](int keys) { return u'[' + path(keys) + QStringLiteral("]\nb = [1]"); }, cap - 2,
         "Line 2: Nested too deeply"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const Result<JSONValue> atCap = TOMLText::parse(form.document(form.keysAtCap));
        ASSERT_TRUE(atCap) << atCap.error().toStdString();
        // A result exactly at the cap must still survive the round trip that the cap is there to
        // keep possible.
        EXPECT_TRUE(atCap->readBack().has_value());
        const Result<JSONValue> deeper = TOMLText::parse(form.document(form.keysAtCap + 1));
        ASSERT_FALSE(deeper);
        EXPECT_EQ(deeper.error(), form.tooDeep);
    }
    // Far deeper paths stop at the cap, on their line, without running out of stack.
    const std::pair<QString, const char*> far[] = {
        {path(30000) + QStringLiteral(" = 1"), "Line 1: Nested too deeply"},
        {QStringLiteral("x = 1\n[") + path(50000) + u']', "Line 2: Nested too deeply"},
        {QStringLiteral("\n\n[[") + path(50000) + QStringLiteral("]]"), "Line 3: Nested too deeply"},
        {QStringLiteral("x = {") + path(50000) + QStringLiteral(" = 1}"), "Line 1: Nested too deeply"},
    };
    for (const auto& [document, message] : far) {
        const Result<JSONValue> read = TOMLText::parse(document);
        // This assertion sits in the test body itself, so unlike in the wrappers a failure ends
        // the whole test and the remaining documents aren't tried.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), message);
    }
}

// In the first document ten line feeds come before 'd =': three inside the array, two inside the
// string, two inside the inline table, and one after each of the three. Missing any of them would
// give a line below 11.
TEST(TOMLText, LineCountsEveryLineFeed)
{
    // Line feeds inside arrays, inline tables, strings and comments all count.
    expectFails({"a = [\n1,\n# c\n2]\nb = \"\"\"\n\n\"\"\"\nc = {\nx = 1,\n}\nd =", "Line 11: Expected a value"});
    // Text that is not valid UTF-8 reaches the reader as U+FFFD, which is no value.
    expectFails({"a = \xff", "Line 1: '\xef\xbf\xbd' isn't a TOML value (text needs quotes)"});
}

} // namespace merrowby
