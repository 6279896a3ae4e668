/*
 * Checks the pipes that count, total, cut, filter, sort and search lists, with most cases held in
 * tables of value, pipe name, arguments and expected result. The function check sends each row
 * through run, and so through Formatters::apply, with the US locale unless a test passes another.
 * Expected values show how a pipe treats input it cannot use: some return it unchanged, some give
 * null, and where and search give an empty list. The last test repeats the main pipes on a large
 * generated list whose totals can be worked out by hand.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);

JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args = {}, const QLocale& locale = us)
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)), locale, QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

PipeArg num(double n)
{
    return PipeArg::number(n);
}

// Entries keep the order given, so a test can pass y before x and show that order plays no part in
// the comparison.
PipeArg object(std::initializer_list<std::pair<const char*, PipeArg>> entries)
{
    PipeArg::Object list;
    for (const auto& [key, value] : entries)
        list.emplace_back(QString::fromUtf8(key), value);
    return PipeArg::object(std::move(list));
}

JSONValue list(std::initializer_list<JSONValue> elements)
{
    return JSONValue::array(elements);
}

// The text must be valid JSON, since the result of parse is dereferenced at once.
JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

struct Case {
    JSONValue value;
    const char* name;
    std::vector<PipeArg> args;
    JSONValue out;
};

// The rows carry no label, so the trace names the pipe and the input. A failed row does not stop
// the ones after it.
void check(const std::vector<Case>& cases, const QLocale& locale = us)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.plainText().toStdString());
        const JSONValue result = run(c.value, c.name, c.args, locale);
        EXPECT_EQ(result, c.out) << result.plainText().toStdString();
    }
}

} // namespace

// count goes by the characters a reader sees: an accent joins its letter, and a hand with a skin
// tone is one. share uses the loose truth test of where, so "yes" counts as done and three of four
// give 0.75. An empty list gives 0, not a division by zero.
TEST(ListPipes, CountsTotalsAndShares)
{
    const JSONValue tasks = json(R"([{"done":true},{"done":false},{"done":true},{"done":"yes"}])");
    // Totals skip what does not read as a finite number: "x", and the text of 400 nines, which is
    // too large for a double. With a key, elements lacking it are skipped as well: 2.5 + 1 = 3.5,
    // without the bare 4. A sum that overflows gives null, but avg of the same two numbers is
    // still 1e308, so it cannot simply divide that sum. With no numbers at all, sum gives 0 while
    // avg and max give null.
    check({
        {QStringLiteral("he\u0301llo"), "count", {}, 5},
        {QStringLiteral("\U0001F44B\U0001F3FD"), "count", {}, 1},
        {json("{}"), "count", {}, 0},
        {false, "count", {}, 1},
        {JSONValue(), "count", {}, 0},
        {tasks, "share", {text("done")}, 0.75},
        {json("[]"), "share", {text("done")}, 0},
        {tasks, "share", {text("missing")}, 0},
        {"text", "share", {text("done")}, 0},
        {JSONValue(), "share", {}, 0},
        {list({"1", "x", 2}), "sum", {}, 3},
        {JSONValue(), "sum", {}, 0},
        {json(R"([{"n":"2.5"},{"n":1},{"m":9},4])"), "sum", {text("n")}, 3.5},
        {list({1e308, 1e308}), "sum", {}, JSONValue()},
        {list({1, QString(400, u'9')}), "max", {}, 1},
        {list({1, QString(400, u'9')}), "sum", {}, 1},
        {list({1e308, 1e308}), "avg", {}, 1e308},
        {json("[]"), "avg", {}, JSONValue()},
        {list({1, 2, "6"}), "avg", {}, 3},
        {list({3, "1.5"}), "min", {}, 1.5},
        {list({3, "1.5", "9x"}), "max", {}, 3},
        {list({"x"}), "max", {}, JSONValue()},
        {JSONValue(), "avg", {}, JSONValue()},
    });
}

// limit takes from the front for a positive number and from the end for a negative one. Zero, a
// fraction, a text or no argument leaves the value whole, and so does a number beyond the length.
// pluck puts null where the key is missing, so positions still match the input.
TEST(ListPipes, SlicesAndReshapes)
{
    const JSONValue three = list({1, 2, 3});
    // flat opens one level only. unique tells 1 from "1" and true from "true", but ignores the
    // order of keys and treats the composed and decomposed é as equal. join leaves out nulls and
    // uses a comma and space by default. split trims its parts, drops empty ones and cuts at line
    // feeds by default; an empty separator gives the whole text as one element.
    check({
        {"abcdef", "limit", {num(3)}, "abc"},
        {"abcdef", "limit", {num(-2)}, "ef"},
        {QStringLiteral("e\u0301e\u0301x"), "limit", {num(1)}, QStringLiteral("e\u0301")},
        {three, "limit", {num(10)}, three},
        {three, "limit", {num(2)}, list({1, 2})},
        {three, "limit", {num(-1)}, list({3})},
        {three, "limit", {num(-100001)}, three},
        {three, "limit", {num(0)}, three},
        {three, "limit", {num(2.5)}, three},
        {three, "limit", {text("3")}, three},
        {three, "limit", {}, three},
        {json(R"({"a":1})"), "limit", {num(1)}, json(R"({"a":1})")},
        {json(R"([{"name":"a"},5,{"x":1}])"), "pluck", {text("name")}, list({"a", JSONValue(), JSONValue()})},
        {three, "pluck", {}, three},
        {json("[1,[2,[3]]]"), "flat", {}, json("[1,2,[3]]")},
        {"flat", "flat", {}, "flat"},
        {list({1, "1", 1, JSONValue(), JSONValue()}), "unique", {}, list({1, "1", JSONValue()})},
        {json(R"([{"a":1,"b":2},{"b":2,"a":1},true,"true"])"), "unique", {}, json(R"([{"a":1,"b":2},true,"true"])")},
        {list({QStringLiteral("e\u0301"), QStringLiteral("\u00e9")}), "unique", {}, list({QStringLiteral("e\u0301")})},
        {list({"a", JSONValue(), 2, true}), "join", {}, "a, 2, true"},
        {list({"a", "b"}), "join", {text("")}, "ab"},
        {json("[]"), "join", {}, ""},
        {"a, b,,c", "split", {text(",")}, list({"a", "b", "c"})},
        {" a \n\n b\n", "split", {}, list({"a", "b"})},
        {"a b", "split", {text("")}, list({"a b"})},
        {12, "split", {}, 12},
        {JSONValue(), "join", {}, JSONValue()},
    });
}

TEST(WhereFilter, ConditionForms)
{
    // A number argument compares by value, so 5 finds "05" as well as 5, but not 5.5.
    const JSONValue numbers = json(R"([{"n":"05"},{"n":5},{"n":5.5},{"n":"five"}])");
    // A text argument compares exactly: neither the leading space nor the small b is forgiven.
    const JSONValue names = json(R"([{"name":" Bob"},{"name":"bob"},{"name":"Bob"}])");
    // Covers both sides of the loose truth test: 1, "no", [0] and "x" pass, while 0, an empty
    // text, an empty list, null and a missing key do not.
    const JSONValue done = json(R"([{"done":true},{"done":"true"},{"done":1},{"done":"no"},{"done":0},{"done":""},
                                    {"done":[0]},{"done":[]},{"done":null},{"other":1},{"done":"x"}])");
    // true means two things. As the second of two arguments it is compared, keeping only true and
    // "true"; in an object, or with the key alone, it asks for the loose truth test. A null
    // argument also matches a missing key and an element that is no object, such as 3, but not
    // false. All conditions of an object must hold, and an empty object, an unresolved binding or
    // no argument keeps nothing. A value that is not a list gives an empty list.
    check({
        {numbers, "where", {text("n"), num(5)}, json(R"([{"n":"05"},{"n":5}])")},
        {names, "where", {text("name"), text("Bob")}, json(R"([{"name":"Bob"}])")},
        {done, "where", {text("done"), PipeArg::boolean(true)}, json(R"([{"done":true},{"done":"true"}])")},
        {done,
         "where",
         {object({{"done", PipeArg::boolean(true)}})},
         json(R"([{"done":true},{"done":"true"},{"done":1},{"done":"no"},{"done":[0]},{"done":"x"}])")},
        {done,
         "where",
         {text("done")},
         json(R"([{"done":true},{"done":"true"},{"done":1},{"done":"no"},{"done":[0]},{"done":"x"}])")},
        {done,
         "where",
         {text("done"), PipeArg::boolean(true), text("x")},
         json(R"([{"done":true},{"done":"true"},{"done":1},{"done":"no"},{"done":[0]},{"done":"x"}])")},
        {json(R"([{"done":null},{},3,{"done":false}])"),
         "where",
         {text("done"), PipeArg::null()},
         json(R"([{"done":null},{},3])")},
        {json(R"([{"archived":true},{},"text"])"),
         "where",
         {object({{"archived", PipeArg::boolean(false)}})},
         json(R"([{},"text"])")},
        {json(R"([{"team":"red","active":true},{"team":"red"},{"team":"blue","active":true}])"),
         "where",
         {object({{"team", text("red")}, {"active", PipeArg::boolean(true)}})},
         json(R"([{"team":"red","active":true}])")},
        {json(R"([{"a":null},{}])"), "where", {object({{"a", PipeArg::null()}})}, json(R"([{"a":null},{}])")},
        {json(R"([{"a":1}])"), "where", {object({{"a", PipeArg::binding(Binding("x", {}, {}))}})}, json("[]")},
        {json(R"([{"a":{"x":1,"y":2}}])"),
         "where",
         {text("a"), object({{"y", num(2)}, {"x", num(1)}})},
         json(R"([{"a":{"x":1,"y":2}}])")},
        {done, "where", {object({})}, json("[]")},
        {done, "where", {num(5)}, json("[]")},
        {done, "where", {}, json("[]")},
        {json(R"({"done":true})"), "where", {text("done")}, json("[]")},
        {"text", "where", {text("done")}, json("[]")},
        {JSONValue(), "where", {text("done")}, json("[]")},
    });
}

TEST(SortPipe, NumbersThenWordsThenNulls)
{
    // Ids 2 and 4 have no due value, one by a missing key and one by null. They tie, and must keep
    // this order at the end in both directions.
    const JSONValue dated =
        json(R"([{"id":1,"due":3},{"id":2},{"id":3,"due":1},{"id":4,"due":null},{"id":5,"due":2}])");
    // Texts that read as numbers sort among the numbers and stay texts: 2, "9", 10. The minus
    // reverses numbers and words within their groups but does not swap the groups, so 2, 1 still
    // come before "b", "a", and nulls stay last. Digits inside words compare by value, which puts
    // "item 9" before "item 10". An argument that is not a text is ignored.
    check({
        {list({10, "9", "b", "A", JSONValue(), 2}), "sort", {}, list({2, "9", 10, "A", "b", JSONValue()})},
        {list({1, 3, JSONValue(), 2}), "sort", {text("-")}, list({3, 2, 1, JSONValue()})},
        {list({"b", 1, "a", 2}), "sort", {text("-")}, list({2, 1, "b", "a"})},
        {dated,
         "sort",
         {text("due")},
         json(R"([{"id":3,"due":1},{"id":5,"due":2},{"id":1,"due":3},{"id":2},{"id":4,"due":null}])")},
        {dated,
         "sort",
         {text("-due")},
         json(R"([{"id":1,"due":3},{"id":5,"due":2},{"id":3,"due":1},{"id":2},{"id":4,"due":null}])")},
        {list({"item 10", "item 9", "Apple", "apple", "Äpfel"}),
         "sort",
         {},
         list({"Äpfel", "Apple", "apple", "item 9", "item 10"})},
        {list({"apple", "Apple"}), "sort", {text("-")}, list({"apple", "Apple"})},
        {list({3, 1}), "sort", {num(1)}, list({1, 3})},
        {"text", "sort", {}, "text"},
        {json(R"({"b":1})"), "sort", {}, json(R"({"b":1})")},
    });
    // Words in the reading order of the locale.
    check({{list({"z", "ö", "o"}), "sort", {}, list({"o", "ö", "z"})}}, QLocale(QLocale::German, QLocale::Germany));
    check({{list({"z", "ö", "o"}), "sort", {}, list({"o", "ö", "z"})}}, QLocale(QLocale::Turkish, QLocale::Turkey));
    // Swedish counts ö as a letter of its own after z, whereas German and Turkish place it right
    // after o.
    check({{list({"ö", "z", "o"}), "sort", {}, list({"o", "z", "ö"})}}, QLocale(QLocale::Swedish, QLocale::Sweden));
}

TEST(SearchPipe, EveryWordAnywhereFoldingCaseAccentsAndWidth)
{
    // The words of a query may match in different fields: for "ann smi", Joanne supplies the first
    // and Smithfield the second. Ann alone lacks the second word and is dropped.
    const JSONValue people = json(R"([{"name":"Ann Smith"},{"name":"Joanne","city":"Smithfield"},{"name":"Ann"}])");
    const JSONValue mixed = json(R"([{"name":"Café"},{"name":"cafe"},{"name":"ｃａｆｅ"},"red",12,"a1b",true,null])");
    // A blank or missing query keeps the whole list, but a value that is not a list gives an empty
    // one even when its text would match. The second argument names the keys to look in, split at
    // commas; plain elements have no keys and drop out, and a list of nothing but commas matches
    // nothing. Keys themselves are not searched. Folding also removes the Japanese voicing mark,
    // so ガイド finds ｶｲﾄ.
    check({
        {people, "search", {text("ann smi")}, json(R"([{"name":"Ann Smith"},{"name":"Joanne","city":"Smithfield"}])")},
        {mixed, "search", {text("cafe")}, json(R"([{"name":"Café"},{"name":"cafe"},{"name":"ｃａｆｅ"}])")},
        {mixed, "search", {text("CAFÉ")}, json(R"([{"name":"Café"},{"name":"cafe"},{"name":"ｃａｆｅ"}])")},
        {people, "search", {text("")}, people},
        {people, "search", {text(" \n ")}, people},
        {people, "search", {}, people},
        {people, "search", {PipeArg::null()}, people},
        {"x", "search", {text("x")}, json("[]")},
        {JSONValue(), "search", {text("x")}, json("[]")},
        {12, "search", {text("1")}, json("[]")},
        {mixed, "search", {text("1")}, json(R"([12,"a1b"])")},
        {mixed, "search", {text("true")}, json("[true]")},
        {mixed, "search", {num(12)}, json("[12]")},
        {people, "search", {text("field"), text("name")}, json("[]")},
        {people, "search", {text("field"), text("name, city")}, json(R"([{"name":"Joanne","city":"Smithfield"}])")},
        {mixed, "search", {text("red"), text("name")}, json("[]")},
        {mixed, "search", {text("caf"), text(" , ")}, json("[]")},
        {json(R"([{"tags":["art","party"]},{"tags":{"b":"x"}}])"),
         "search",
         {text("art")},
         json(R"([{"tags":["art","party"]}])")},
        {json(R"([{"key":"value"}])"), "search", {text("key")}, json("[]")},
        {json(R"(["ガイド","ｶﾞｲﾄﾞ","ｶｲﾄ","カード"])"), "search", {text("ｶﾞｲﾄﾞ")}, json(R"(["ガイド","ｶﾞｲﾄﾞ","ｶｲﾄ"])")},
        {json(R"(["¥500","cafe"])"), "search", {text("￥５００")}, json(R"(["¥500"])")},
    });
    // Values are gathered at every depth in key order, a, b, c. The null adds an empty piece,
    // hence the leading line feed. The line feeds between values keep a query word from matching
    // across two of them.
    EXPECT_EQ(Formatters::searchText(json(R"({"b":[1,"x"],"a":null,"c":{"d":true}})")), QStringLiteral("\n1\nx\ntrue"));
}

} // namespace merrowby

namespace merrowby {

TEST(ListPipes, HundredThousandItemsTakeOnePass)
{
    JSONArray items;
    // 7919 shares no factor with 100000, so n takes each value from 0 to 99999 once, out of order.
    // The largest product, 99999 times 7919, is below 800 million and fits an int.
    for (int i = 0; i < 100000; ++i)
        items.push_back(JSONValue{
            {"n", (i * 7919) % 100000}, {"done", i % 2 == 0}, {"title", QStringLiteral("t%1").arg(i % 1000)}});
    const JSONValue list(items);
    const JSONValue kept = run(list, "where", {text("done")});
    EXPECT_EQ(kept.arrayValue()->size(), 50000u);
    const JSONValue sortedList = run(list, "sort", {text("-n")});
    EXPECT_EQ((*sortedList.arrayValue())[0]["n"], JSONValue(99999));
    // The sum of 0 to 99999 is 99999 times 50000, or 4999950000, which a double holds exactly.
    EXPECT_EQ(run(list, "sum", {text("n")}), JSONValue(4999950000.0));
    // Titles run from t0 to t999, each 100 times. No other title contains t999, whereas a shorter
    // query such as t1 would also find t10 and t100.
    EXPECT_EQ(run(list, "search", {text("t999")}).arrayValue()->size(), 100u);
    EXPECT_EQ(run(run(list, "pluck", {text("title")}), "unique").arrayValue()->size(), 1000u);
    EXPECT_EQ(run(list, "limit", {num(-3)}).arrayValue()->size(), 3u);
    EXPECT_EQ(run(list, "share", {text("done")}), JSONValue(0.5));
}

} // namespace merrowby
