#include "core/json/JSONText.h"
#include "core/json/JSONValue.h"
#include "tests/core/json/TextCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace merrowby {

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// UTF-8 as text, a byte order mark at the start kept (as the reader keeps it).
QString text(const QByteArray& utf8)
{
    return QString::fromUtf8("-" + utf8).mid(1);
}

std::optional<JSONValue> read(const QByteArray& bytes, JSONParseError* error = nullptr)
{
    return JSONValue::parse(QByteArrayView(bytes), error);
}

// Strings take a plain path (printable ASCII, tested eight bytes at a time) and a decoding one:
// every kind of byte that ends a plain run, at every place within an eight-byte block.
TEST(JSONReaderStrings, EveryRunEndReadsRight)
{
    struct Stop {
        const char* json; // as written inside the quotes
        const char* utf8; // what it reads as
    } stops[] = {
        {"", ""},
        {"\\\"", "\""},
        {"\\\\", "\\"},
        {"\\/", "/"},
        {"\\n", "\n"},
        {"\\u00e9", "\xc3\xa9"},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xef\xbb\xbf", "\xef\xbb\xbf"},
        {"~", "~"},
    };
    for (int lead = 0; lead < 10; ++lead)
        for (const Stop& stop : stops) {
            const QByteArray before(lead, 'a');
            const QByteArray after = QByteArray("bcdefghijk").left((lead * 3) % 11);
            const QByteArray json = '"' + before + stop.json + after + '"';
            SCOPED_TRACE(json.toStdString());
            const std::optional<JSONValue> value = read(json);
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(value->stringValue(), text(before + stop.utf8 + after));
            // As a key, and repeated (short keys are shared between their repeats).
            const std::optional<JSONValue> object = read("[{" + json + ":1},{" + json + ":2}]");
            ASSERT_TRUE(object.has_value());
            const JSONArray& both = *object->arrayValue();
            EXPECT_EQ(both[0].objectValue()->members().front().key, text(before + stop.utf8 + after));
            EXPECT_EQ(both[1][text(before + stop.utf8 + after)], JSONValue(2));
        }
    // Faults found in a later block still say where they are.
    struct Fault {
        QByteArray json;
        const char* message;
    } faults[] = {
        {"\"abcdefghij\x01\"", "Unescaped control character in a string at line 1, column 12."},
        {"\"abcdefghijklmnop\xc3\x28\"", "Invalid UTF-8 at line 1, column 18."},
        {"\"abcdefgh\\q\"", "Invalid escape '\\q' in a string at line 1, column 11."},
        {"\"abcdefghijklmnopq", "Unterminated string at line 1, column 19."},
        {"\"abcdefghijklmnop\\", "Unterminated string at line 1, column 19."},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.json.toStdString());
        JSONParseError error;
        EXPECT_FALSE(read(fault.json, &error).has_value());
        EXPECT_EQ(error.message.toStdString(), fault.message);
    }
    EXPECT_TRUE(read("\"\"")->stringValue()->isNull()) << "an empty text reads as it always did";
}

// Short texts are shared with their repeats through a table of slots: texts that differ in a
// single byte, wherever it stands, of every length up to three words, each read as written.
TEST(JSONReaderStrings, SharedShortTextsStayApart)
{
    QByteArray json = "{";
    QStringList keys;
    for (int length = 1; length <= 24; ++length)
        for (int at = 0; at < length; ++at)
            for (const char differing : {'a', 'b'}) {
                QByteArray key(length, 'k');
                key[at] = differing;
                keys.append(QString::fromLatin1(key));
                json += '"' + key + "\":[\"" + key + "\",{\"" + key + "\":0}],";
            }
    json.back() = '}';
    const std::optional<JSONValue> value = read(json);
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->objectValue()->keys(), keys);
    for (const QString& key : keys) {
        const JSONArray& pair = *(*value)[key].arrayValue();
        EXPECT_EQ(pair[0].stringValue(), key);
        EXPECT_EQ(pair[1].objectValue()->keys(), QStringList{key});
    }
    // A short text at the very end of the input.
    EXPECT_EQ(read("\"ab\"")->stringValue(), QStringLiteral("ab"));
}

// Keys are compared by NFC form; objects whose keys are all their own NFC form keep no second
// list of forms, and those that are not do.
// A text held as characters reads as its bytes do (TextCases.h): an unpaired surrogate, which
// only an escape can make, reads back as that escape did, in a string or in a key; outside a
// string it is no JSON, as the escape there would be.
TEST(JSONReaderStrings, ATextHeldAsCharactersReadsAsItsEscapes)
{
    for (const TextCases::Case& text : TextCases::cases()) {
        if (!text.kept)
            continue;
        SCOPED_TRACE(text.name);
        const QString document =
            QStringLiteral("{\"t\":[\"") + *text.kept + QStringLiteral("\"],\"") + *text.kept + QStringLiteral("\":1}");
        const JSONValue read = JSONValue::parse(document).value_or(JSONValue());
        EXPECT_EQ(read["t"], JSONValue::array({JSONValue(*text.kept)}));
        EXPECT_EQ(read[*text.kept], JSONValue(1));
        EXPECT_EQ(JSONValue::parse(jsonTextBytes(document)), read);
    }
    EXPECT_EQ(jsonTextBytes(QStringLiteral("\u00e9\U0001F600")), QByteArray("\xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_FALSE(JSONValue::parse(QString(QChar(char16_t(0xD800))) + QStringLiteral("1")));
}

TEST(JSONReaderKeys, CanonicalFormsInEveryObject)
{
    const QString composed = u("caf\xc3\xa9"), decomposed = u("cafe\xcc\x81");
    struct Case {
        const char* json;
        const char* lookUp;
        int expected; // 0: absent
    } cases[] = {
        {R"({"name":1,"café":2})", "café", 2},
        {R"({"name":1,"café":2})", "cafe\xcc\x81", 2},
        {"{\"name\":1,\"cafe\xcc\x81\":2}", "café", 2},
        {"{\"name\":1,\"cafe\xcc\x81\":2}", "cafe\xcc\x81", 2},
        {"{\"name\":1,\"cafe\xcc\x81\":2}", "name", 1},
        {"{\"name\":1,\"cafe\xcc\x81\":2}", "cafe", 0},
        // The Kelvin sign's NFC form is the letter K.
        {"{\"\xe2\x84\xaa\":3}", "K", 3},
        {"{\"K\":3}", "\xe2\x84\xaa", 3},
        {"{\"a\":1,\"\xe2\x84\xaa\":3}", "a", 1},
        {R"({"a":1})", "\xe2\x84\xaa", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        SCOPED_TRACE(c.lookUp);
        const std::optional<JSONValue> value = read(QByteArray(c.json));
        ASSERT_TRUE(value.has_value());
        const JSONValue* found = value->member(u(c.lookUp));
        if (c.expected == 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found ? *found : JSONValue(), JSONValue(c.expected));
        // The same members put in one by one agree.
        JSONObject inserted;
        for (const JSONObject::Member& member : *value->objectValue())
            inserted.insert(member.key, member.value);
        EXPECT_EQ(inserted.contains(u(c.lookUp)), c.expected != 0);
        EXPECT_EQ(inserted, *value->objectValue());
    }

    // A key that is not its own form arriving in an object of plain keys, then leaving it.
    for (const int size : {3, 20}) {
        SCOPED_TRACE(size);
        JSONObject object;
        for (int i = 0; i < size; ++i)
            object.insert(u("k") + QString::number(i), i);
        object.insert(decomposed, -1);
        EXPECT_EQ(object.value(composed), JSONValue(-1));
        EXPECT_EQ(object.value(u("k1")), JSONValue(1));
        object.insert(composed, -2);
        EXPECT_EQ(object.size(), size + 1);
        EXPECT_EQ(object.members().back().key, decomposed) << "the first spelling stays";
        EXPECT_TRUE(object.remove(u("k0")));
        EXPECT_EQ(object.value(decomposed), JSONValue(-2));
        EXPECT_EQ(object.value(u("k2")), JSONValue(2));
        EXPECT_TRUE(object.remove(composed));
        EXPECT_FALSE(object.contains(decomposed));
        EXPECT_EQ(JSONValue(object).encoded().count(':'), size - 1);
    }
}

// Repeats are found when the object closes; the one noted is still the first in the document,
// in small objects and in large ones, whichever object closes first.
TEST(JSONReaderKeys, FirstRepeatInDocumentOrder)
{
    QByteArray large = "{";
    for (int i = 0; i < 30; ++i)
        large += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
    struct Case {
        QByteArray json;
        std::optional<QString> repeated;
    } cases[] = {
        {large + "\"k7\":0,\"k3\":0}", u("k7")},
        {large + "\"x\":{\"y\":1,\"y\":2},\"k3\":0}", u("y")},
        {large + "\"k3\":{\"y\":1,\"y\":2}}", u("k3")},
        {large + "\"caf\xc3\xa9\":1,\"cafe\xcc\x81\":2}", u("cafe\xcc\x81")},
        {large + "\"\xe2\x84\xaa\":1,\"K\":2}", u("K")},
        {large + "\"end\":0}", std::nullopt},
        {"{\"a\":[{\"b\":1,\"b\":2}],\"a\":3}", u("b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        std::optional<QString> repeated;
        const std::optional<JSONValue> value = JSONValue::parseNotingRepeatedKey(c.json, nullptr, repeated);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(repeated, c.repeated);
    }
    std::optional<QString> repeated;
    const std::optional<JSONValue> value = JSONValue::parseNotingRepeatedKey(large + "\"k3\":-3}", nullptr, repeated);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->member(u("k3"))->numberValue(), -3) << "the last one still wins";
    EXPECT_EQ(value->objectValue()->keys().at(3), u("k3")) << "in the first one's place";
    EXPECT_EQ(value->objectValue()->size(), 30);
}

// Numbers are read without the locale; only those that overflow are refused.
TEST(JSONReaderNumbers, ReadAsStrtodReadsThem)
{
    const char* numbers[] = {"0",
                             "-0",
                             "1",
                             "-17",
                             "12.5",
                             "0.1",
                             "1e2",
                             "1E+2",
                             "2.5e-8",
                             "123456789012345678901234567890",
                             "9007199254740993",
                             "1.7976931348623157e308",
                             "5e-324",
                             "2.4703282292062328e-324",
                             "1e-400",
                             "-1e-400",
                             "0.30000000000000004",
                             "1.00000000000000011102230246251565404236316680908203125"};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        const std::optional<JSONValue> value = read(QByteArray(number));
        ASSERT_TRUE(value.has_value());
        const double expected = std::strtod(number, nullptr);
        EXPECT_EQ(value->numberValue(), expected);
        EXPECT_EQ(std::signbit(*value->numberValue()), std::signbit(expected));
    }
    for (const char* number : {"1.8e308", "-1e309", "123e456789"}) {
        SCOPED_TRACE(number);
        JSONParseError error;
        EXPECT_FALSE(read(QByteArray(number), &error).has_value());
        EXPECT_TRUE(error.message.startsWith(u("The number ") + u(number) + u(" is too large")));
    }
}

} // namespace
} // namespace merrowby
