/*
 * Pins how PHP's serialized text turns into JSON values and back. Tables feed single texts to the
 * reader and single values to the writer, and an empty optional from the reader stands for a
 * refused text. The last test sends values through a real php process in both directions, so that
 * agreement is with PHP itself and not only with the texts written here. It is skipped when php
 * can't be run.
 */
#include "core/pipes/Formatters.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The reader takes decoded text, yet the lengths in s: items count UTF-8 bytes: é is two bytes, so
// s:2 reads it and s:1 is refused.
std::optional<JSONValue> read(const QByteArray& serialized)
{
    return Formatters::readPHP(QString::fromUtf8(serialized));
}

// Wraps i:1; in that many arrays of one entry each: nested(2) is a:1:{i:0;a:1:{i:0;i:1;}}.
QByteArray nested(int depth)
{
    return QByteArray("a:1:{i:0;").repeated(depth) + "i:1;" + QByteArray("}").repeated(depth);
}

// Bytes of a literal that holds zero bytes.
template <size_t N>
QByteArray bytes(const char (&literal)[N])
{
    // N counts the literal's closing zero, so N - 1 leaves it out. Giving the length keeps the
    // zeros inside; without it the array would end at the first one.
    return QByteArray(literal, qsizetype(N - 1));
}

// Runs PHP code with the given standard input; none when PHP is not there or fails.
std::optional<QByteArray> php(const QString& code, const QByteArray& input)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {QStringLiteral("-r"), code});
    process.write(input);
    // PHP code that reads STDIN to its end would otherwise wait for more input until the 20 second
    // limit below.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace

TEST(PhpSerial, ReadsEachItemKind)
{
    const struct {
        QByteArray text;
        // No value means the text is refused, while JSONValue() means it was read as null, as for
        // N; and d:NAN;. An array becomes a JSON array when its integer keys run 0, 1 and so on in
        // order; keys 1 then 0 give an object instead.
        std::optional<JSONValue> value;
    } cases[] = {
        {"N;", JSONValue()},
        {"b:1;", JSONValue(true)},
        {"b:0;", JSONValue(false)},
        {"b:2;", std::nullopt},
        {"i:-12;", JSONValue(-12)},
        {"i:+5;", std::nullopt},
        {"i:1.5;", std::nullopt},
        {"i:1e3;", std::nullopt},
        {"i:;", std::nullopt},
        {"i:" + QByteArray(400, '9') + ";", std::nullopt}, // out of range, not an infinity
        {"i:9223372036854775808;", JSONValue(9223372036854775808.0)},
        {"d:0.5;", JSONValue(0.5)},
        {"d:-1.5E+3;", JSONValue(-1500)},
        {"d:INF;", JSONValue()},
        {"d:-INF;", JSONValue()},
        {"d:NAN;", JSONValue()},
        {"d:inf;", std::nullopt},
        {"d:1e999;", std::nullopt},
        {"d: 1;", std::nullopt},
        {"s:2:\"\xc3\xa9\";", JSONValue("é")},
        {"s:1:\"\xc3\xa9\";", std::nullopt},
        {"s:3:\"a\"b\";", JSONValue("a\"b")},
        {"s:5:\"abc\";", std::nullopt},
        {"s:-1:\"\";", std::nullopt},
        {"a:0:{}", JSONValue(JSONArray())},
        {"a:2:{i:0;s:1:\"x\";i:1;N;}", JSONValue::array({"x", JSONValue()})},
        {"a:2:{i:1;i:5;i:0;i:6;}", JSONValue{{"1", 5}, {"0", 6}}},
        {"a:1:{s:1:\"k\";b:1;}", JSONValue{{"k", true}}},
        {"a:1:{s:1:\"0\";b:1;}", JSONValue{{"0", true}}}, // a text key is never an index
        {"a:1:{i:007;b:1;}", JSONValue{{"7", true}}},
        {"a:2:{s:1:\"k\";i:1;s:1:\"k\";i:2;}", JSONValue{{"k", 2}}},
        {"O:8:\"stdClass\":0:{}", JSONValue{{"__class", "stdClass"}}},
        {bytes("O:1:\"P\":2:{s:4:\"\0P\0s\";i:1;s:4:\"\0*\0p\";i:2;}"),
         JSONValue{{"s", 1}, {"p", 2}, {"__class", "P"}}},
        {bytes("a:1:{s:2:\"\0\0\";i:1;}"), JSONValue{{"", 1}}},
        {"a:1:{d:1;i:1;}", std::nullopt}, // only integers and texts are keys
        {"a:2:{i:0;i:1;}", std::nullopt}, // fewer entries than counted
        {"a:1000001:{}", std::nullopt},
        {"a:99999999999999999999999:{}", std::nullopt},
        {"N;N;", std::nullopt},
        {"x:1;", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(read(c.text), c.value);
    }
}

TEST(PhpSerial, NestingStopsAtItsLimit)
{
    // Sixty-three arrays around one integer still read; one more is refused.
    EXPECT_TRUE(read(nested(63)));
    EXPECT_EQ(read(nested(64)), std::nullopt);
    // Far deeper input fails quickly, without deep recursion.
    EXPECT_EQ(read(nested(100000)), std::nullopt);
}

TEST(PhpSerial, WritesEveryValue)
{
    // Keys are written sorted, so {b, a} comes out with a first. Whole numbers go out as i: items,
    // as 8999999999999999 does, but 1e16 is already a d: item. An empty object gives a:0:{}, the
    // same text as an empty array.
    const struct {
        JSONValue value;
        const char* text;
    } cases[] = {
        {JSONValue{{"b", 1}, {"a", JSONValue::array({true, "x"})}},
         "a:2:{s:1:\"a\";a:2:{i:0;b:1;i:1;s:1:\"x\";}s:1:\"b\";i:1;}"},
        {2.5, "d:2.5;"},
        {1e16, "d:1e+16;"},
        {3, "i:3;"},
        {-0.0, "i:0;"},
        {8999999999999999.0, "i:8999999999999999;"},
        {std::numeric_limits<double>::infinity(), "N;"},
        {std::nan(""), "N;"},
        {"é", "s:2:\"é\";"},
        {JSONValue(), "N;"},
        {false, "b:0;"},
        {JSONValue(JSONObject()), "a:0:{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Formatters::phpText(c.value), QString::fromUtf8(c.text));
    }
    // What was read from an object item writes back as an array with its class.
    EXPECT_EQ(Formatters::phpText(*read("O:1:\"C\":1:{s:1:\"a\";i:1;}")),
              QStringLiteral("a:2:{s:7:\"__class\";s:1:\"C\";s:1:\"a\";i:1;}"));
}

TEST(PhpSerial, RoundTripsThroughPhp)
{
    // A trivial script tells whether php runs at all, so that a later failure can be held against
    // the conversion.
    if (!php(QStringLiteral("echo 1;"), {}))
        GTEST_SKIP() << "php is not installed";
    const JSONValue values[] = {
        JSONValue{{"a", JSONValue::array({true, "x", JSONValue()})}, {"b", 1}},
        JSONValue{{"name", "Zoë \U0001F600"}, {"price", 2.5}, {"tags", JSONValue::array({"a", "b"})}},
        JSONValue::array({-7, 0.1, 1e16, "line\nbreak \"quoted\";", JSONValue::array({JSONValue::array({1})})}),
        JSONValue("s:3:\"x\";"),
    };
    for (const JSONValue& value : values) {
        SCOPED_TRACE(value.encoded().toStdString());
        // Ours read by PHP's unserialize.
        const auto decoded = php(QStringLiteral("$v = unserialize(stream_get_contents(STDIN));"
                                                "echo $v === false ? 'FAIL' : json_encode($v);"),
                                 Formatters::phpText(value).toUtf8());
        // None of the values is false, so false from unserialize can only mean that it failed. The
        // assertion stops the test before the optional is dereferenced.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(JSONValue::parse(*decoded), value) << decoded->toStdString();
        // PHP's serialize read by ours.
        const auto serialized =
            php(QStringLiteral("echo serialize(json_decode(stream_get_contents(STDIN), true));"), value.encoded());
        ASSERT_TRUE(serialized);
        EXPECT_EQ(read(*serialized), value) << serialized->toStdString();
    }
    // Texts without whole floats write byte for byte as PHP does.
    const JSONValue plain{{"a", JSONValue::array({true, "é", 2.5, -3})}, {"b", JSONValue()}};
    // The keys stand in sorted order here because PHP keeps the order it was given while the
    // writer sorts; otherwise equal values would differ in bytes.
    EXPECT_EQ(php(QStringLiteral("echo serialize(json_decode(stream_get_contents(STDIN), true));"), plain.encoded()),
              Formatters::phpText(plain).toUtf8());
    // Private and protected members read as their plain names.
    const auto object = php(QStringLiteral("class P { private $s = 1; protected $p = 2; public $q = 3; }"
                                           "echo serialize(new P);"),
                            {});
    ASSERT_TRUE(object);
    EXPECT_EQ(read(*object), (JSONValue{{"s", 1}, {"p", 2}, {"q", 3}, {"__class", "P"}}));
}

} // namespace merrowby
