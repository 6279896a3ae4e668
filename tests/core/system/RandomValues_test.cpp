/*
 * Checks the ULID writer against fixed answers and the random value maker against its rules for
 * shapes, lengths, character sets, ranges, lists and failure texts. Arguments are written as JSON
 * text, which the helpers parse and pass to RandomValues::make with one fixed time, so the time
 * part of a ULID is known while the rest varies. Because draws differ from run to run, the tests
 * check properties that hold for each draw, or gather enough draws that a missing value would
 * point to a wrong range. Exact comparisons are kept for failure messages, the vocabulary and
 * ULIDs whose bits are given.
 */
#include "core/async/ActionErrors.h"
#include "core/pipes/Formatters.h"
#include "core/system/RandomValues.h"
#include "tests/core/TestJson.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using TestJson::json;

// This time is what makes the ULIDs below begin with 01HF7YAT00; changing it means changing that
// prefix too.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());

// The text has to hold a JSON object, since the result of objectValue() is dereferenced at once.
JSONValue make(const char* arguments)
{
    const JSONValue parsed = json(arguments);
    return RandomValues::make(*parsed.objectValue(), now);
}

// When nothing is thrown, a marker text comes back, so the comparison in the test fails with
// something readable. An exception of another type passes through and fails the test itself.
QString failure(const char* arguments)
{
    try {
        make(arguments);
    } catch (const ActionFailure& failure) {
        return failure.message;
    }
    return QStringLiteral("(no failure)");
}

// The numbers of many draws of a "number" step, as a set.
QSet<qint64> numbersDrawn(const QString& arguments, int rounds = 30)
{
    // With 30 rounds of 100 numbers there are 3000 draws. For a range of 101 values, the chance
    // that a given end never turns up is (100/101)^3000, about 1 in 10^13, so a test may insist on
    // seeing both ends.
    QSet<qint64> seen;
    for (int round = 0; round < rounds; ++round) {
        // The temporary byte array lives until the end of this full expression, so the pointer
        // stays valid throughout the call. The arguments must include a "count", because the next
        // line expects a list.
        const JSONValue values = make(QString(arguments).toUtf8().constData());
        for (const JSONValue& value : *values.arrayValue()) {
            const auto number = value.intValue();
            EXPECT_TRUE(number.has_value());
            seen.insert(number.value_or(0));
        }
    }
    return seen;
}

} // namespace

TEST(MakeULID, WritesKnownAnswers)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    // The first ten characters hold the time and the other sixteen the 80 random bits, five to a
    // character. With all of those bits set, each of the sixteen has the value 31, written Z; a
    // lone top bit has the value 16, written G.
    const quint64 allSet = ~quint64(0);
    EXPECT_EQ(Formatters::makeULID(at, 0, 0), "01HF7YAT000000000000000000");
    EXPECT_EQ(Formatters::makeULID(at, 0xffff, allSet), "01HF7YAT00ZZZZZZZZZZZZZZZZ");
    // Mixed bits: time 2016-07-30 23:54:10.259 UTC, randomness d676 4c61efb99302bd5b.
    EXPECT_EQ(Formatters::makeULID(QDateTime::fromMSecsSinceEpoch(1469922850259, QTimeZone::utc()), 0xd676,
                                   0x4c61efb99302bd5bULL),
              "01ARZ3NDEKTSV4RRFFQ69G5FAV");
    // The lowest of the 16 high random bits is bit 64, the top bit of character 13.
    EXPECT_EQ(Formatters::makeULID(at, 1, 0), "01HF7YAT00000G000000000000");
    // Times outside 48 bits are clamped.
    EXPECT_EQ(Formatters::makeULID(QDateTime::fromSecsSinceEpoch(-5, QTimeZone::utc()), 0, 0), QString(26, u'0'));
    // Ten characters could hold 50 bits but the time has 48, so the first one carries three bits
    // and stops at 7. The largest time falls in the year 10889, well before the one given here.
    EXPECT_EQ(Formatters::makeULID(QDateTime(QDate(20000, 1, 1), QTime(0, 0), QTimeZone::utc()), 0, 0),
              "7ZZZZZZZZZ0000000000000000");
}

TEST(RandomValues, Vocabulary)
{
    // The order matters as well as the names, because the failure messages list them in this same
    // order.
    EXPECT_EQ(RandomValues::kinds(), QStringList({"uuid", "ulid", "text", "number"}));
    EXPECT_EQ(RandomValues::charsetNames(),
              QStringList({"alphanumeric", "letters", "lower", "upper", "digits", "hex", "symbols"}));
    // "lower" and "upper" have 36 characters each, ten more than the alphabet has letters.
    const struct {
        const char* name;
        qsizetype size;
    } sizes[] = {{"alphanumeric", 62}, {"letters", 52}, {"lower", 36},  {"upper", 36},
                 {"digits", 10},       {"hex", 16},     {"symbols", 90}};
    EXPECT_EQ(RandomValues::charsets().size(), 7);
    for (const auto& set : sizes) {
        const QString characters = RandomValues::charsets().value(set.name);
        EXPECT_EQ(characters.size(), set.size) << set.name;
        // A set drops duplicates, so equal sizes prove that no character is listed twice; a
        // repeated one would be drawn more often than the others.
        EXPECT_EQ(QSet<QChar>(characters.begin(), characters.end()).size(), set.size) << set.name;
    }
}

TEST(RandomValues, IdentifiersHaveTheirShapes)
{
    // The fixed 4 is the version digit of a random UUID, and the digit limited to 8, 9, a or b
    // carries the variant bits. Capital letters don't match.
    const QRegularExpression uuidShape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const JSONValue first = make(R"({"random": "uuid"})");
    ASSERT_TRUE(first.isString());
    EXPECT_TRUE(uuidShape.match(*first.stringValue()).hasMatch()) << first.plainText().toStdString();
    EXPECT_NE(make(R"({"random": "uuid"})"), first);

    const JSONValue ulid = make(R"({"random": "ulid"})");
    const QString text = ulid.stringValue().value_or(QString());
    EXPECT_EQ(text.size(), 26);
    EXPECT_TRUE(text.startsWith("01HF7YAT00")); // the time handed in
    // The alphabet leaves out I, L, O and U.
    EXPECT_TRUE(QRegularExpression("^[0-9A-HJKMNP-TV-Z]{26}$").match(text).hasMatch()) << text.toStdString();
    // A later millisecond sorts after.
    const JSONValue later = RandomValues::make(*json(R"({"random": "ulid"})").objectValue(), now.addMSecs(1));
    // The time comes first and the alphabet rises in character order, so one millisecond decides
    // the comparison whatever the random parts are.
    EXPECT_LT(text, later.stringValue().value_or(QString()));
}

TEST(RandomValues, TextsTakeTheirLengthAndSet)
{
    // A missing or null "length" gives 16, and numeric text is read with its spaces trimmed. The
    // lengths 1 and 1024 are the two ends of the allowed range.
    const struct {
        const char* arguments;
        qsizetype length;
        const char* set;
    } cases[] = {
        {R"({"random": "text"})", 16, "alphanumeric"},
        {R"({"random": "text", "chars": "hex", "length": 8})", 8, "hex"},
        {R"({"random": "text", "length": " 12 "})", 12, "alphanumeric"},
        {R"({"random": "text", "length": null, "chars": "digits"})", 16, "digits"},
        {R"({"random": "text", "length": 1024, "chars": "symbols"})", 1024, "symbols"},
        {R"({"random": "text", "length": "1", "chars": "lower"})", 1, "lower"},
    };
    for (const auto& testCase : cases) {
        const QString text = make(testCase.arguments).stringValue().value_or(QString());
        EXPECT_EQ(text.size(), testCase.length) << testCase.arguments;
        const QString set = RandomValues::charsets().value(testCase.set);
        for (QChar character : text)
            EXPECT_TRUE(set.contains(character)) << testCase.arguments;
    }
    // Over a long text every character of a small set turns up.
    const QString hex = make(R"({"random": "text", "chars": "hex", "length": 1024})").stringValue().value_or(QString());
    // The chance that 1024 draws miss one of 16 characters is below 1 in 10^27.
    EXPECT_EQ(QSet<QChar>(hex.begin(), hex.end()).size(), 16);
}

TEST(RandomValues, NumbersCoverTheirRangeWithBothEnds)
{
    // When one end is missing or null, it is placed 100 away from the other: a minimum of 5 gives
    // 5 to 105, a maximum of 5 gives -95 to 5. Reversed ends are swapped, and equal ends leave a
    // single value.
    const struct {
        const char* members;
        qint64 lowest;
        qint64 highest;
    } cases[] = {
        {"", 0, 100},
        {R"(, "min": 5)", 5, 105},
        {R"(, "max": 5)", -95, 5},
        {R"(, "min": 10, "max": 1)", 1, 10},
        {R"(, "min": "-3", "max": -3)", -3, -3},
        {R"(, "min": null, "max": null)", 0, 100},
    };
    for (const auto& testCase : cases) {
        const QSet<qint64> seen =
            numbersDrawn(QStringLiteral(R"({"random": "number", "count": 100%1})").arg(testCase.members));
        EXPECT_TRUE(seen.contains(testCase.lowest)) << testCase.members;
        EXPECT_TRUE(seen.contains(testCase.highest)) << testCase.members;
        for (qint64 number : seen)
            EXPECT_TRUE(number >= testCase.lowest && number <= testCase.highest) << testCase.members << " " << number;
    }
    // The widest range stays within its ends and is not stuck at one of them.
    const QSet<qint64> wide = numbersDrawn(R"({"random": "number", "min": -1e15, "max": 1e15, "count": 100})", 1);
    // Among 100 draws from about 2 * 10^15 values a repeat is very unlikely, so more than 90
    // different numbers is a loose bound that still catches a draw stuck at an end.
    EXPECT_GT(wide.size(), 90);
    for (qint64 number : wide)
        EXPECT_TRUE(number >= -1000000000000000 && number <= 1000000000000000) << number;
}

TEST(RandomValues, RangesAtTheLimitsStayWithinThem)
{
    // Ends given in reverse are swapped; a range with one end at a limit reaches 100 past it
    // without overflow; anything beyond the limits is refused before a draw, even where it
    // would still fit a 64-bit integer.
    const struct {
        const char* members;
        qint64 lowest;
        qint64 highest;
    } ranges[] = {
        {R"("min": 1e15, "max": -1e15)", -1000000000000000, 1000000000000000},
        {R"("min": 1e15, "max": 1e15)", 1000000000000000, 1000000000000000},
        {R"("min": -1e15, "max": -1e15)", -1000000000000000, -1000000000000000},
        {R"("min": 1e15)", 1000000000000000, 1000000000000100},
        {R"("max": -1e15)", -1000000000000100, -1000000000000000},
        {R"("min": " 1000000000000000 ", "max": "999999999999999")", 999999999999999, 1000000000000000},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.members);
        const JSONValue values =
            make(QStringLiteral(R"({"random": "number", "count": 100, %1})").arg(range.members).toUtf8().constData());
        // ASSERT leaves the test when this isn't a list, so the loop below never dereferences a
        // missing one.
        ASSERT_TRUE(values.isArray());
        for (const JSONValue& value : *values.arrayValue()) {
            // A double holds whole numbers exactly up to 2^53, about 9 * 10^15, so even
            // 1000000000000100 is compared without rounding.
            const double number = value.numberValue().value_or(-1);
            EXPECT_EQ(std::floor(number), number);
            EXPECT_GE(number, double(range.lowest));
            EXPECT_LE(number, double(range.highest));
        }
    }
    const QString bounds = "must be a whole number from -1e+15 to 1e+15, not ";
    // The limit applies to the ends as given: 1000000000000001 is refused as a "min", though a
    // range starting at 1e15 may draw it. Swapping doesn't rescue a reversed pair with one end out
    // of bounds, and infinity and "nan" get the same message.
    for (const char* beyond :
         {R"("min": "1000000000000001")", R"("max": "-1000000000000001")", R"("min": "9223372036854775807")",
          R"("max": "-9223372036854775808")", R"("min": 1e308, "max": 0)", R"("min": "-inf")", R"("max": "nan")"}) {
        SCOPED_TRACE(beyond);
        EXPECT_TRUE(
            failure(QStringLiteral(R"({"random": "number", %1})").arg(beyond).toUtf8().constData()).contains(bounds));
    }
}

TEST(RandomValues, CountMakesAList)
{
    // The presence of "count" decides the shape, not its size: without it the value comes bare,
    // and a count of 1 still makes a list.
    EXPECT_TRUE(make(R"({"random": "uuid"})").isString());
    const JSONValue one = make(R"({"random": "uuid", "count": 1})");
    ASSERT_TRUE(one.isArray());
    EXPECT_EQ(one.arrayValue()->size(), 1u);
    const JSONValue three = make(R"({"random": "text", "count": "3", "length": 4})");
    ASSERT_TRUE(three.isArray());
    ASSERT_EQ(three.arrayValue()->size(), 3u);
    for (const JSONValue& value : *three.arrayValue())
        EXPECT_EQ(value.stringValue().value_or(QString()).size(), 4);
    EXPECT_EQ(make(R"({"random": "number", "count": 100})").arrayValue()->size(), 100u);
}

TEST(RandomValues, FailuresQuoteWhatWasGiven)
{
    const QString kindsText = "Use one of uuid, ulid, text, number";
    const QString setsText = "Use one of alphanumeric, letters, lower, upper, digits, hex, symbols";
    // Kinds are matched with their case, so "UUID" is refused. A null "chars" counts as given and
    // fails, whereas a null "length" falls back to its default. For "length", true is not read as
    // 1.
    const struct {
        const char* arguments;
        QString message;
    } cases[] = {
        {R"({})", "'' isn't something random can make. " + kindsText},
        {R"({"random": "UUID"})", "'UUID' isn't something random can make. " + kindsText},
        {R"({"random": 7, "chars": "nope"})", "'7' isn't something random can make. " + kindsText},
        {R"({"random": "uuid", "chars": "emoji"})", "'emoji' isn't a set of characters. " + setsText},
        {R"({"random": "text", "chars": null})", "'' isn't a set of characters. " + setsText},
        {R"({"random": "number", "min": 1.5})", "random's 'min' must be a whole number from -1e+15 to 1e+15, not 1.5"},
        {R"({"random": "number", "max": 2e15})",
         "random's 'max' must be a whole number from -1e+15 to 1e+15, not 2e+15"},
        {R"({"random": "text", "length": 0})", "random's 'length' must be a whole number from 1 to 1024, not 0"},
        {R"({"random": "text", "length": 1025})", "random's 'length' must be a whole number from 1 to 1024, not 1025"},
        {R"({"random": "text", "length": "ten"})", "random's 'length' must be a whole number from 1 to 1024, not ten"},
        {R"({"random": "text", "length": true})", "random's 'length' must be a whole number from 1 to 1024, not true"},
        {R"({"random": "uuid", "count": 101})", "random's 'count' must be a whole number from 1 to 100, not 101"},
        {R"({"random": "uuid", "count": 0})", "random's 'count' must be a whole number from 1 to 100, not 0"},
        // Every argument is checked whatever the kind, in the order kind, length, set, range, count.
        {R"({"random": "uuid", "length": 0, "chars": "x"})",
         "random's 'length' must be a whole number from 1 to 1024, not 0"},
        {R"({"random": "ulid", "chars": "x", "min": 0.5})", "'x' isn't a set of characters. " + setsText},
        {R"({"random": "ulid", "max": "x", "count": 0})",
         "random's 'max' must be a whole number from -1e+15 to 1e+15, not x"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(failure(testCase.arguments), testCase.message) << testCase.arguments;
}
} // namespace merrowby
