/*
 * Pins down how JSON values are built, compared, read from text and written back, one test group
 * for each side of that behaviour. Most tests go through parsed and compact, so that a case is a
 * pair of texts: the reader turns the first into a value and the writer must give back the second.
 * Equality ignores member order, canonical spelling and the sign of zero, so tests that care about
 * these compare key lists or the stricter exactForm instead. The tests share just two constants
 * for the non-finite numbers and may run in any order.
 */
#include "core/json/JSONValue.h"
#include "core/text/Unicode.h"
#include "tests/core/CommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace merrowby {

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}
// A text that doesn't parse is recorded as a failure together with the reader's message, and null
// stands in for the value.
JSONValue parsed(const char* s)
{
    JSONParseError error;
    auto v = JSONValue::parse(QByteArrayView(s), &error);
    EXPECT_TRUE(v.has_value()) << s << ": " << error.message.toStdString();
    return v.value_or(JSONValue());
}
// The std::string lets expectations compare the bytes directly with plain literals.
std::string compact(const JSONValue& v)
{
    return v.encoded(false).toStdString();
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Minus zero loses its sign and exponents have at least two digits, as in 1e-07. Non-finite
// numbers get words here, while the encoder turns them into null (see NonFiniteGivesNull).
TEST(JSONValueText, NumberRule)
{
    struct Case {
        double number;
        const char* text;
    } cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {1e15, "1e+15"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1e-7, "1e-07"},
        {nan, "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JSONValue::numberText(c.number).toStdString(), c.text) << c.number;
        EXPECT_EQ(JSONValue(c.number).plainText().toStdString(), c.text);
    }
}

// A number that isn't whole is written as the standard's shortest form writes it, whichever way
// the text is found: numbers of a few decimals, those past their reach and any bits at all.
TEST(JSONValueText, FractionsAsTheShortestFormWritesThem)
{
    // Picked by hand: few decimals, sums and quotients with rounding noise, and the ends of the
    // range. 4503599627370495.5 is 2^52 - 0.5, the largest double that still has a fraction, and
    // 5e-324 is the smallest positive one.
    std::vector<double> numbers{0.001,
                                -0.001,
                                0.0015,
                                0.00099999,
                                1.5,
                                73.5,
                                0.1 + 0.2,
                                1.0 / 3,
                                2.675,
                                1e-3 * 7,
                                123456.7654321,
                                99999999.99999999,
                                1125899906842.5,
                                112589990684.25,
                                9007199254740.5,
                                4503599627370495.5,
                                1e14 + 0.5,
                                1e15 + 0.5,
                                5e-324};
    // The fixed seed gives the same draws on every run, so a failing number comes up again.
    std::mt19937_64 random(92);
    for (int i = 0; i < 200000; ++i) {
        // Decimals of one to ten places around every magnitude, and numbers of any bits.
        const int places = int(random() % 10) + 1;
        // Shifting 64 random bits right by 0 to 63 spreads the magnitudes evenly over the powers
        // of two. A shift of 60 leaves 0 to 15, and 15 with three places becomes 0.015.
        const double whole = double(random() >> (random() % 64));
        numbers.push_back((random() % 2 ? -1 : 1) * whole / std::pow(10.0, places));
        // Any bit pattern is a double, so this also reaches subnormals, huge exponents, infinities
        // and NaNs. The bits go over by memcpy because reading them through a cast pointer would
        // be undefined behaviour.
        const uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        numbers.push_back(any);
    }
    for (const double number : numbers) {
        // Whole numbers below 9e15 follow a rule of their own and can't be held against to_chars,
        // which writes 100000.0 as 1e+05. Those from 9e15 up are compared, and non-finite ones are
        // left to NumberRule.
        if (!std::isfinite(number) || (std::round(number) == number && std::fabs(number) < 9e15))
            continue;
        char expected[64];
        // Without a format argument to_chars gives the shortest text that reads back to the same
        // double. It adds no terminating zero, so the string is built from the range up to the
        // returned pointer; 64 bytes are ample for that form.
        const std::string standard(expected, std::to_chars(expected, expected + sizeof expected, number).ptr);
        // ASSERT stops at the first mismatch instead of flooding the log from some 400,000
        // numbers, and hexfloat prints the exact double that failed.
        ASSERT_EQ(JSONValue::numberText(number).toStdString(), standard) << std::hexfloat << number;
        ASSERT_EQ(compact(JSONValue(number)), standard) << std::hexfloat << number;
    }
}

// Null gives an empty text and a string its bare characters; arrays and objects give their compact
// encoding, in which strings are quoted and keys sorted.
TEST(JSONValueText, PlainTextOfEachCase)
{
    EXPECT_EQ(JSONValue().plainText(), QString());
    EXPECT_EQ(JSONValue(true).plainText(), u("true"));
    EXPECT_EQ(JSONValue(u("a/b")).plainText(), u("a/b"));
    EXPECT_EQ(JSONValue::array({1, u("a/b"), JSONValue()}).plainText(), u("[1,\"a/b\",null]"));
    // The outer parentheses are needed: the preprocessor splits macro arguments at commas inside
    // braces, but not at those inside parentheses.
    EXPECT_EQ((JSONValue{{u("b"), 1}, {u("a"), 2}}).plainText(), u("{\"a\":2,\"b\":1}"));
    // One NaN makes the text of the whole array null, although a NaN on its own has the plain text
    // "nan".
    EXPECT_EQ(JSONValue::array({1, nan}).plainText(), u("null"));
}

TEST(JSONValueAccessors, IntValue)
{
    // Doubles near 9e15 are 1 apart, so this is 8999999999999999. The limits themselves are
    // excluded on both sides, and since 9e15 is below 2^53 each whole number between them is held
    // exactly.
    const double largestBelow = std::nextafter(9e15, 0);
    EXPECT_EQ(JSONValue(largestBelow).intValue(), std::optional<int64_t>(int64_t(largestBelow)));
    EXPECT_EQ(JSONValue(9e15).intValue(), std::nullopt);
    EXPECT_EQ(JSONValue(-9e15).intValue(), std::nullopt);
    EXPECT_EQ(JSONValue(2.5).intValue(), std::nullopt);
    EXPECT_EQ(JSONValue(u("5")).intValue(), std::nullopt);
    EXPECT_EQ(JSONValue(nan).intValue(), std::nullopt);
    EXPECT_EQ(JSONValue(-4.0).intValue(), std::optional<int64_t>(-4));
}

// Asking for the wrong case gives an empty optional or a null pointer: the string "1" is no
// number, true isn't 1, and looking up a member of a string finds nothing.
TEST(JSONValueAccessors, NoConversionBetweenCases)
{
    JSONValue n(1), s(u("1")), b(true);
    EXPECT_FALSE(n.stringValue());
    EXPECT_FALSE(s.numberValue());
    EXPECT_FALSE(b.numberValue());
    EXPECT_FALSE(n.boolValue());
    EXPECT_EQ(n.arrayValue(), nullptr);
    EXPECT_EQ(s.objectValue(), nullptr);
    EXPECT_EQ(s.member(u("x")), nullptr);
    EXPECT_EQ(n.typeName(), u("number"));
    EXPECT_EQ(JSONValue().typeName(), u("null"));
    EXPECT_EQ(JSONValue::array({}).typeName(), u("array"));
}

// Falsy are null, false, zero of either sign and whatever is empty. The content of a string isn't
// looked at, so "false", "0" and a single blank are truthy, as is an array that holds just a null.
// NaN counts as truthy because it isn't zero.
TEST(JSONValueTruth, Table)
{
    struct Case {
        JSONValue value;
        bool truthy;
    } cases[] = {
        {0, false},
        {-0.0, false},
        {nan, true},
        {2, true},
        {u("false"), true},
        {u("0"), true},
        {u(" "), true},
        {u(""), false},
        {JSONValue::array({}), false},
        {JSONValue(JSONObject()), false},
        {JSONValue::array({JSONValue()}), true},
        {JSONValue(), false},
        {false, false},
        {true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.isTruthy(), c.truthy) << compact(c.value);
}

TEST(JSONValueMerge, ReplacesAndStartsFresh)
{
    JSONObject a1{{u("a"), 1}};
    // Merging into something that is no object drops the old value and starts from an empty
    // object.
    EXPECT_EQ(JSONValue(u("x")).merging(a1), (JSONValue{{u("a"), 1}}));
    JSONValue ab{{u("a"), 1}, {u("b"), 2}};
    JSONValue merged = ab.merging(JSONObject{{u("a"), 3}});
    EXPECT_EQ(merged, (JSONValue{{u("a"), 3}, {u("b"), 2}}));
    // The comparison above would pass with the members in any order, so the place of the replaced
    // member is checked through the key list.
    EXPECT_EQ(merged.objectValue()->keys(), (QStringList{u("a"), u("b")})) << "replaced member keeps its place";
}

TEST(JSONValueEquality, ByValue)
{
    const QString composed = u("caf\u00e9"), decomposed = u("cafe\u0301");
    EXPECT_EQ(JSONValue(1), JSONValue(1.0));
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_NE(JSONValue(1), JSONValue(u("1")));
    EXPECT_NE(JSONValue(1), JSONValue(true));
    // NaN differs from itself, and an array holding one inherits that. Equality may therefore not
    // take a short cut when both sides are the same value or share storage.
    EXPECT_NE(JSONValue(nan), JSONValue(nan));
    JSONValue holdsNaN = JSONValue::array({nan});
    EXPECT_NE(holdsNaN, holdsNaN);
    EXPECT_EQ(JSONValue(composed), JSONValue(decomposed));
    // Values that compare equal must hash equal, so the hash has to treat both spellings of a
    // text, both zeros and any member order alike.
    EXPECT_EQ(JSONValue(composed).hash(), JSONValue(decomposed).hash());
    EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());

    JSONValue ab{{u("a"), 1}, {u("b"), 2}}, ba{{u("b"), 2}, {u("a"), 1}};
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(ab.hash(), ba.hash());
    EXPECT_NE(ab, (JSONValue{{u("a"), 1}}));
    EXPECT_NE(JSONValue::array({1, 2}), JSONValue::array({2, 1}));
}

TEST(JSONValueObject, KeysByCanonicalEquivalence)
{
    const QString composed = u("caf\u00e9"), decomposed = u("cafe\u0301");
    JSONObject o;
    o.insert(composed, 1);
    o.insert(decomposed, 2);
    // Both spellings have the same NFC form and so name one member: the second insert replaces the
    // value but leaves the key as first written.
    EXPECT_EQ(o.size(), 1);
    EXPECT_EQ(o.value(composed), JSONValue(2));
    EXPECT_EQ(o.members().front().key, composed) << "first spelling kept";

    // Large objects use an index; lookups must agree with small ones.
    JSONObject big;
    for (int i = 0; i < 100; ++i)
        big.insert(u("k") + QString::number(i), i);
    // The decomposed spelling goes in and the composed one is looked up below, so the index must
    // also work on canonical forms.
    big.insert(decomposed, 7);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(big.value(u("k") + QString::number(i)), JSONValue(i));
    }
    EXPECT_EQ(big.value(composed), JSONValue(7));
    // Removing from the middle moves the later members up. The lookup of k51 would miss or find a
    // neighbour if the index still held the old positions.
    EXPECT_TRUE(big.remove(u("k50")));
    EXPECT_FALSE(big.contains(u("k50")));
    EXPECT_EQ(big.value(u("k51")), JSONValue(51));
    EXPECT_EQ(big.keys().front(), u("k0")) << "document order kept";
}

TEST(JSONValueObject, BuiltAtOnceAsByInserting)
{
    const QString composed = u("caf\u00e9"), decomposed = u("cafe\u0301");
    // Small objects and large ones are put together by different means.
    for (const int count : {5, 100}) {
        SCOPED_TRACE(count);
        std::vector<JSONObject::Member> members;
        JSONObject inserted;
        for (int i = 0; i < count; ++i) {
            members.push_back({u("k") + QString::number(i), i});
            inserted.insert(u("k") + QString::number(i), i);
        }
        // One new key, a repeat of an early one, and a repeat of the new one in its other
        // spelling. For count 5 this leaves six members: k0 to k4, with k3 now -3, then the
        // composed key with the value 2.
        for (const auto& [key, value] : {std::pair{composed, 1}, std::pair{u("k3"), -3}, std::pair{decomposed, 2}}) {
            members.push_back({key, value});
            inserted.insert(key, value);
        }
        const JSONObject built = JSONObject::fromMembers(members);
        // Object equality ignores order and spelling, so the key lists are compared too.
        // QStringList compares code units, which also proves that the first spelling was kept.
        EXPECT_EQ(built.keys(), inserted.keys()) << "a repeated key keeps its first place";
        EXPECT_EQ(built, inserted);
        EXPECT_EQ(built.value(decomposed), JSONValue(2));
        EXPECT_EQ(built.value(u("k3")), JSONValue(-3));
        EXPECT_EQ(built.value(u("k") + QString::number(count - 1)), JSONValue(count - 1));
    }
}

// The members in the order sortedByCodePoints gives their keys as written: a key beyond U+FFFF
// (a surrogate pair) sorts after U+FFFD, a decomposed key by its own code points; an object
// already in order keeps it.
TEST(JSONValueObject, MembersByCodePoints)
{
    const JSONObject mixed{{u("b"), 1}, {u("\U0001F600"), 2}, {u("\uFFFD"), 3}, {u("cafe\u0301"), 4}, {u("a"), 5}};
    const JSONObject ordered{{u("a"), 1}, {u("b"), 2}, {u("c"), 3}};
    const JSONObject empty;
    for (const JSONObject* object : {&mixed, &ordered, &empty}) {
        QStringList keys;
        for (const JSONObject::Member* member : object->byCodePoints()) {
            keys.append(member->key);
            EXPECT_EQ(member->value, object->value(member->key));
        }
        // QString compares UTF-16 units, which would put U+1F600 (its first unit is 0xD83D) before
        // U+FFFD. Comparing the UCS-4 forms gives true code-point order.
        QStringList expected = object->keys();
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
        EXPECT_EQ(keys, expected);
    }
    EXPECT_EQ(mixed.byCodePoints().back()->key, u("\U0001F600"));
}

TEST(JSONValueEncoding, GoldenBytes)
{
    // These bytes are frozen: fingerprints and signatures are computed over them.
    struct Case {
        const char* input;
        const char* compact;
    } cases[] = {
        {"3.0", "3"},
        {"-0.0", "0"},
        {"8999999999999999", "8999999999999999"},
        {"9000000000000000", "9e+15"},
        {"1e300", "1e+300"},
        {"0.1", "0.1"},
        {"-2.5e-8", "-2.5e-08"},
        {"\"a/b\\/c\"", "\"a/b/c\""},
        {"\"q\\\"b\\\\n\\n\\r\\t\\b\\f\\u0001\\u001f\"", "\"q\\\"b\\\\n\\n\\r\\t\\b\\f\\u0001\\u001f\""},
        {"\"\\u00e9\\ud83d\\ude00\"", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
        {"\"\\ud800x\"", "\"\\ud800x\""},
        {"{\"b\":1,\"a\":[true,false,null],\"\":{}}", "{\"\":{},\"a\":[true,false,null],\"b\":1}"},
        {"{\"\\uffff\":1,\"\\ud83d\\ude00\":2,\"z\":3}", "{\"z\":3,\"\xef\xbf\xbf\":1,\"\xf0\x9f\x98\x80\":2}"},
        {"[ 1 , [ ] , { } ]", "[1,[],{}]"},
    };
    // Each case runs through both reader and writer, so it fixes the sorted keys, the escapes that
    // are kept and those that are dropped, and the change to an exponent at 9e15. An unpaired
    // surrogate has no UTF-8 form and stays an escape.
    for (const auto& c : cases)
        EXPECT_EQ(compact(parsed(c.input)), c.compact) << c.input;
}

// Members are written in code-point order of their NFC keys: keys that share a long start and
// differ past it, end where others go on, hold U+0000, or reach past U+FFFF.
TEST(JSONValueEncoding, KeysInCodePointOrder)
{
    const QStringList keys{u("pre"),
                           u("pre10"),
                           u("pre2"),
                           u("preabcdz"),
                           u("preabcda"),
                           u("preabcd"),
                           QStringLiteral("pre") + QChar(0),
                           QStringLiteral("pre") + QString(4, QChar(0)) + u("x"),
                           u("pre\uFFFF"),
                           u("pre\U0001F600"),
                           u("pre\uE000"),
                           u("pre\uD7FF"),
                           u("pree\u0301"),
                           u("pre\u00e9a")};
    JSONObject object;
    // Inserted from last to first, so neither the order of insertion nor that of the list can pass
    // for the sorted one.
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        object.insert(*key, JSONValue(*key));
    QStringList expected = keys;
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return Unicode::nfc(a).toUcs4() < Unicode::nfc(b).toUcs4(); });
    // Reading keeps document order, so the parsed keys show the order of writing. U+0000 has to be
    // written as an escape, or c_str() would cut the text there. The decomposed key must come back
    // decomposed: NFC decides the order, not the bytes written.
    EXPECT_EQ(parsed(compact(JSONValue(object)).c_str()).objectValue()->keys(), expected);
    EXPECT_EQ(JSONValue(object).readBack()->value.objectValue()->keys(), expected);
}

// Two blanks per level, keys sorted as in the compact form, empty containers closed on the same
// line and no line break at the end.
TEST(JSONValueEncoding, PrettyForm)
{
    JSONValue v = parsed("{\"b\":[1,{\"c\":null}],\"a\":{},\"d\":[]}");
    EXPECT_EQ(v.encoded(true).toStdString(),
              "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"c\": null\n    }\n  ],\n  \"d\": []\n}");
    EXPECT_EQ(JSONValue(5).encoded(true).toStdString(), "5");
}

// A single infinity deep inside turns the whole document into null, not just the element that
// holds it.
TEST(JSONValueEncoding, NonFiniteGivesNull)
{
    EXPECT_EQ(compact(JSONValue{{u("a"), JSONValue::array({1, inf})}}), "null");
    EXPECT_EQ(compact(JSONValue(nan)), "null");
    EXPECT_EQ(JSONValue(-inf).encoded(true).toStdString(), "null");
}

namespace {

// Everything of a value a reader of it could tell apart: member order, code units, null texts,
// the sign of zero.
std::string exactForm(const JSONValue& v)
{
    // Writes each UTF-16 unit as a decimal number, so "ab" gives "97 98 " between its quotation
    // marks. A null text gets an N in front, since QString's own equality doesn't tell null from
    // empty.
    auto text = [](const QString& s) {
        std::string out = s.isNull() ? "N\"" : "\"";
        for (QChar c : s)
            out += std::to_string(c.unicode()) + ' ';
        return out + '"';
    };
    switch (v.type()) {
    case JSONValue::Type::Number: {
        // signbit is what tells -0.0 from 0.0, which compare as equal.
        const double d = *v.numberValue();
        return (std::signbit(d) ? "-" : "+") + std::to_string(std::fabs(d));
    }
    case JSONValue::Type::String:
        return text(*v.stringValue());
    case JSONValue::Type::Array: {
        std::string out = "[";
        for (const JSONValue& element : *v.arrayValue())
            out += exactForm(element) + ',';
        return out + ']';
    }
    case JSONValue::Type::Object: {
        std::string out = "{";
        // Members go out in stored order, so two objects that are equal but ordered differently
        // give different forms.
        for (const JSONObject::Member& member : *v.objectValue())
            out += text(member.key) + ':' + exactForm(member.value) + ',';
        return out + '}';
    }
    // Null and the booleans are left, and their encoding says all there is to know about them.
    default:
        return compact(v);
    }
}

} // namespace

TEST(JSONValueReadBack, IsWhatReadingTheCompactEncodingGives)
{
    const QString empty = QStringLiteral(""); // empty but not null, as no reader makes it
    const JSONValue values[] = {
        JSONValue(),
        JSONValue(true),
        JSONValue(-0.0),
        JSONValue(empty),
        JSONValue::array({1, -2.5e-8, 9e15, 8999999999999999.0, 1e300, 5e-324, -0.0, false, JSONValue()}),
        JSONValue{{u("b"), 1}, {u("a"), JSONValue::array({JSONValue{{u("z"), empty}, {u("y"), u("\u00e9")}}})}},
        // Keys sorted by their composed forms; a decomposed key stays as it was given.
        JSONValue{{u("\u00e9t\u00e9"), 1}, {u("e\u0301a"), 2}, {u("\U0001F600"), 3}, {u("\uffff"), 4}, {empty, 5}},
        JSONValue{{u("q\"b\\\n\r\t\b\f\x01\x1f\x7f/"), QString(QChar(0xd800)) + u("x") + QChar(0xdc00)}},
        JSONValue::array({JSONValue::array({JSONValue(JSONObject()), JSONValue(JSONArray())})}),
    };
    for (const JSONValue& value : values) {
        const QByteArray bytes = value.encoded(false);
        const std::optional<JSONValue::ReadBack> back = value.readBack();
        ASSERT_TRUE(back) << bytes.toStdString();
        // The reported size must match the real encoding to the byte, including what escapes and
        // multi-byte characters add.
        EXPECT_EQ(back->encodedSize, bytes.size()) << bytes.toStdString();
        // Compared by exactForm because == would overlook exactly what reading changes: member
        // order, an empty text that becomes a null one, and the sign of a zero.
        EXPECT_EQ(exactForm(back->value), exactForm(JSONValue::parse(bytes).value())) << bytes.toStdString();
    }

    // A large object (looked up through its index) with its members out of order.
    JSONObject many;
    // Goes in as k20 down to k1, while the sorted order is k1, k10 to k19, k2, k20, k3 and so on.
    // Each member has to move, and the lookups below fail if the index doesn't follow.
    for (int i = 20; i > 0; --i)
        many.insert(QStringLiteral("k%1").arg(i), i);
    const std::optional<JSONValue::ReadBack> back = JSONValue(many).readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(exactForm(back->value), exactForm(JSONValue::parse(JSONValue(many).encoded()).value()));
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(back->value[QStringLiteral("k%1").arg(i)], JSONValue(i));

    // A unit the writer widens or escapes, at every place of a text read four units at a time.
    const QString wide[] = {u("\""),
                            u("\\"),
                            u("\n"),
                            u("\x01"),
                            u("\x1f"),
                            u(" "),
                            u("\x7f"),
                            u("\u00e9"),
                            u("\u0800"),
                            u("\U0001F600"),
                            QString(QChar(0xdc00))};
    for (const QString& unit : wide)
        for (qsizetype at = 0; at <= 9; ++at) {
            const JSONValue text(QStringLiteral("abcdefghi").insert(at, unit));
            EXPECT_EQ(text.readBack()->encodedSize, text.encoded().size()) << text.encoded().toStdString();
        }

    // What is already in its read-back form is shared, not copied.
    const JSONValue sorted = parsed(R"({"a": [1, {"b": 2}], "c": "d"})");
    // Compares the pointers, not the contents: both values must refer to the same stored object.
    EXPECT_EQ(sorted.readBack()->value.objectValue(), sorted.objectValue());

    // What would not read back: a non-finite number, nesting past the reader's cap.
    EXPECT_FALSE(JSONValue::array({1, JSONValue{{u("x"), nan}}}).readBack());
    // The first array is one level and the loop adds maxDepth - 1 more, so deep sits exactly on
    // the cap and reads back. One more array around it goes past the cap.
    JSONValue deep = JSONValue::array({});
    for (int i = 1; i < JSONValue::maxDepth; ++i)
        deep = JSONValue::array({deep});
    EXPECT_TRUE(deep.readBack());
    EXPECT_FALSE(JSONValue::array({deep}).readBack());
}

TEST(JSONValueParse, TopLevelScalarsAndRoundTrip)
{
    EXPECT_EQ(parsed("5"), JSONValue(5));
    EXPECT_EQ(parsed("\"x\""), JSONValue(u("x")));
    EXPECT_EQ(parsed(" null "), JSONValue());
    EXPECT_EQ(parsed("true"), JSONValue(true));
    // Mixes raw UTF-8, an escape, an exponent and nested containers, and must survive both the
    // compact and the pretty form.
    JSONValue doc = parsed("{\"name\":\"Caf\xc3\xa9\",\"n\":[1.5,-2,3e2],\"o\":{\"k\":\"\\u2028\"}}");
    EXPECT_EQ(JSONValue::parse(doc.encoded()).value(), doc);
    EXPECT_EQ(JSONValue::parse(doc.encoded(true)).value(), doc);
    EXPECT_EQ(JSONValue::parse(u("[\"\u00e9\"]")).value(), JSONValue::array({u("\u00e9")}));
}

// The program runs in the user's locale; a comma as decimal separator must not cut numbers.
TEST(JSONValueParse, NumbersIgnoreTheProcessLocale)
{
    // Held in an optional so that the comma locale covers just the parse and ends with reset(),
    // before anything is checked or printed. A locale-bound strtod would stop at the point and
    // read 2.5 as 2.
    std::optional<TestLocale::CommaLocale> comma(std::in_place);
    if (!comma->active)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray("[2.5,-1.25e2]"));
    comma.reset();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->encoded().toStdString(), "[2.5,-125]");
}

TEST(JSONValueParse, RepeatedKeyLastWins)
{
    JSONValue v = parsed("{\"a\":1,\"a\":2}");
    EXPECT_EQ(v, (JSONValue{{u("a"), 2}}));
}

// A literal U+FEFF inside a document is text like any other: it stays at the start of a string,
// of a key and right after an escape, and a key that begins with one is a key of its own.
TEST(JSONValueParse, ByteOrderMarkInsideTextStays)
{
    // Built from a QChar because QString::fromUtf8, and with it u(), drops a byte order mark at
    // the start of its input. A reader that decoded each piece of a string that way would lose the
    // mark in the first two cases.
    const QString bom(QChar(0xFEFF));
    struct Case {
        const char* input;
        QString text;
    } cases[] = {
        {"\"\xEF\xBB\xBFname\"", bom + u("name")},
        {"\"\\n\xEF\xBB\xBFx\"", u("\n") + bom + u("x")},
        {"\"a\xEF\xBB\xBF\"", u("a") + bom},
        {"\"\\uFEFFname\"", bom + u("name")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const JSONValue v = parsed(c.input);
        ASSERT_TRUE(v.isString());
        EXPECT_EQ(*v.stringValue(), c.text);
        EXPECT_EQ(JSONValue::parse(v.encoded()), v); // the text survives a round trip
    }
    const JSONValue object = parsed("{\"\xEF\xBB\xBFname\":1,\"name\":2}");
    EXPECT_EQ(object, (JSONValue{{bom + u("name"), 1}, {u("name"), 2}}));
}

TEST(JSONValueParse, Failures)
{
    struct Case {
        QByteArray input;
        const char* message;
        qsizetype offset;
    } cases[] = {
        {"", "Unexpected end of data at line 1, column 1.", 0},
        {"[1,2", "Expected ',' or ']' in an array, found end of data at line 1, column 5.", 4},
        {"[1,]", "Unexpected character ']' at line 1, column 4.", 3},
        {"{\"a\" 1}", "Expected ':' after an object key, found character '1' at line 1, column 6.", 5},
        {"{a:1}", "Expected a quoted key in an object, found character 'a' at line 1, column 2.", 1},
        {"[1]\n x", "Unexpected character 'x' after the JSON value at line 2, column 2.", 5},
        {"01", "A number may not have a leading zero at line 1, column 2.", 1},
        {"1.", "Expected a digit after the decimal point, found end of data at line 1, column 3.", 2},
        {"-", "Expected a digit in a number, found end of data at line 1, column 2.", 1},
        {"1e400", "The number 1e400 is too large at line 1, column 1.", 0},
        {"-1e400", "The number -1e400 is too large at line 1, column 1.", 0},
        {"\"abc", "Unterminated string at line 1, column 5.", 4},
        {"\"a\nb\"", "Unescaped control character in a string at line 1, column 3.", 2},
        {"\"\\x\"", "Invalid escape '\\x' in a string at line 1, column 3.", 2},
        {"\"\\u12G4\"", "Expected a hexadecimal digit in a \\u escape, found character 'G' at line 1, column 6.", 5},
        {"\"\xc3\x28\"", "Invalid UTF-8 at line 1, column 2.", 1},
        {"\"\xc0\xaf\"", "Invalid UTF-8 at line 1, column 2.", 1},
        {"\"\xed\xa0\x80\"", "Invalid UTF-8 at line 1, column 2.", 1},
        {"nul", "Unexpected character 'n' at line 1, column 1.", 0},
        {"// c\n1", "Unexpected character '/' at line 1, column 1.", 0},
        {"\x01", "Unexpected byte 0x01 at line 1, column 1.", 0},
    };
    for (const auto& c : cases) {
        JSONParseError error;
        EXPECT_FALSE(JSONValue::parse(QByteArrayView(c.input), &error).has_value()) << c.input.toStdString();
        EXPECT_EQ(error.message.toStdString(), c.message) << c.input.toStdString();
        EXPECT_EQ(error.offset, c.offset) << c.input.toStdString();
    }
}

TEST(JSONValueParse, DepthIsCappedAndDeepValuesAreSafe)
{
    const int limit = JSONValue::maxDepth;
    QByteArray ok = QByteArray(limit, '[') + QByteArray(limit, ']');
    EXPECT_TRUE(JSONValue::parse(QByteArrayView(ok)).has_value());
    // The bracket that opens level 513 is the one refused, hence column 513 in the message below.
    QByteArray tooDeep = QByteArray(limit + 1, '[') + QByteArray(limit + 1, ']');
    JSONParseError error;
    EXPECT_FALSE(JSONValue::parse(QByteArrayView(tooDeep), &error).has_value());
    EXPECT_EQ(error.message, u("Nesting deeper than 512 levels at line 1, column 513."));
    // The cap has to be checked while descending: a recursive reader that measured the depth
    // afterwards would run out of stack on five million brackets.
    QByteArray hostile(5'000'000, '[');
    EXPECT_FALSE(JSONValue::parse(QByteArrayView(hostile)).has_value());

    // A value far deeper than any reader allows, built in code: encoding and destroying it
    // must not exhaust the stack.
    JSONValue deep = JSONValue::array({});
    for (int i = 0; i < 200000; ++i)
        deep = JSONValue::array({deep});
    // 200,000 arrays around the first make 200,001, each writing two brackets. The reader's cap
    // doesn't apply to the writer.
    QByteArray bytes = deep.encoded();
    EXPECT_EQ(bytes.size(), 2 * 200001);
    EXPECT_EQ(JSONValue(qint64(7)), JSONValue(7));
    // Drops the last hold on the chain, so all levels are released here. A destructor calling
    // itself once per level would exhaust the stack, and the objects below check the same for
    // members.
    deep = JSONValue();
    JSONValue deepObject = JSONValue(JSONObject());
    for (int i = 0; i < 200000; ++i)
        deepObject = JSONValue{{u("k"), deepObject}};
    deepObject = JSONValue();
}

// Releasing a value keeps its state per thread: arrays and objects made on one thread and
// dropped on another, some after their maker has ended, leave both threads reading as they should.
TEST(JSONValueParse, ValuesCrossThreads)
{
    const QByteArray document = R"({"a":[{"b":[1,2]},{"c":{"d":[]}}],"e":{"f":"g"}})";
    const JSONValue expected = *JSONValue::parse(document);
    std::vector<JSONValue> madeThere;
    std::thread maker([&] {
        for (int i = 0; i < 100; ++i)
            madeThere.push_back(*JSONValue::parse(document));
    });
    // Joining before the loop makes the thread's writes to madeThere visible here, so the vector
    // needs no lock.
    maker.join();
    for (const JSONValue& value : madeThere)
        EXPECT_EQ(value, expected);
    std::vector<JSONValue> madeHere;
    for (int i = 0; i < 100; ++i)
        madeHere.push_back(*JSONValue::parse(document));
    std::thread dropper([&] {
        // Releases values made on the main thread, then parses on this one, so that whatever the
        // release left in this thread's state is put to use.
        madeHere.clear();
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(*JSONValue::parse(document), expected);
    });
    dropper.join();
    // The thread that made these values has ended, so releasing them can't rely on its state. The
    // parsing that follows shows that this thread still builds correct values afterwards.
    madeThere.clear();
    for (int i = 0; i < 100; ++i)
        madeHere.push_back(*JSONValue::parse(document));
    for (const JSONValue& value : madeHere)
        EXPECT_EQ(value.encoded(), expected.encoded());
}

} // namespace
} // namespace merrowby
