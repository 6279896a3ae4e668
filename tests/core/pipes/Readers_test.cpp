/*
 * Checks the helpers that pipes use to read numbers, arguments and lists. Two tables of cases run
 * through expectNumbers, one for the strict decimal reader and one for the loose reader, and
 * together they show where the two differ: "1e3" is 1000 to the loose one and nothing to the
 * strict one. The remaining tests call the argument readers and list filters directly, and show
 * that unsuitable input is skipped or yields an empty result.
 */
#include "core/pipes/Formatters.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

using TestJson::json;

// An empty expected value means the reader must refuse the input, which is different from reading
// it as zero.
struct NumberCase {
    JSONValue value;
    std::optional<double> expected;
};

// Takes the reader as a function pointer, so that both number readers face the same checks.
void expectNumbers(const std::vector<NumberCase>& cases, std::optional<double> (*reader)(const JSONValue&))
{
    for (const NumberCase& c : cases) {
        const std::string label = c.value.encoded().toStdString() + " / " + c.value.plainText().toStdString();
        SCOPED_TRACE(label);
        const std::optional<double> got = reader(c.value);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << label;
        // A mismatch is already reported above; going on would dereference an empty optional.
        if (got.has_value() != c.expected.has_value())
            continue;
        if (got) {
            // The comparison is exact, with no tolerance, so a NaN can't be put in a table: it is
            // unequal even to itself.
            EXPECT_EQ(*got, *c.expected) << label;
            // Needed because -0.0 equals 0.0, so the line above wouldn't notice a lost minus sign.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected)) << label;
        }
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(FormattersReaders, DecimalNumberIsStrict)
{
    // The accepted form is an optional minus, ASCII digits and an optional fraction with digits on
    // both sides of the point. Surrounding tabs and spaces are trimmed but a line break is not.
    // Text too large for a double becomes infinity, yet a number value that is already infinite or
    // NaN is refused.
    const std::vector<NumberCase> cases{
        {" 42 ", 42},
        {"\t-0.50\u3000", -0.5}, // tab and ideographic space are trimmed
        {"007", 7},
        {"-0", -0.0},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {QString(400, u'9'), inf}, // beyond the double range: read as the literal would be
        {"-" + QString(400, u'9'), -inf},
        {"0." + QString(400, u'0') + "1", 0.0}, // below the smallest double
        {3.25, 3.25},
        {-inf, std::nullopt},
        {std::nan(""), std::nullopt},
        {"1e3", std::nullopt},
        {"+1", std::nullopt},
        {".5", std::nullopt},
        {"5.", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5", std::nullopt},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"\u0661\u0662", std::nullopt}, // Arabic-Indic digits are not ASCII digits
        {"", std::nullopt},
        {"12\n", std::nullopt},
        {true, std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue::array({1}), std::nullopt},
    };
    expectNumbers(cases, &Formatters::decimalNumber);
}

TEST(FormattersReaders, LooseNumberReadsAnyFloatingPointLiteral)
{
    // Exponents, hexadecimal, a leading plus and infinity are all read here; 0x1p4 is 1 times 2 to
    // the 4th, so 16. The whole text must be the number, which is why "12px" is refused instead of
    // giving 12. Booleans and objects are still no numbers.
    const std::vector<NumberCase> cases{
        {"1e3", 1000},
        {"2.5E-2", 0.025},
        {"+1", 1},
        {".5", 0.5},
        {"5.", 5},
        {" 7 ", 7},
        {"0x10", 16},
        {"0x1p4", 16},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e999", inf},
        {-inf, -inf},
        {"12px", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {"\n12", std::nullopt}, // strtod would skip the line break
        {"12\n", std::nullopt},
        {"$5", std::nullopt},
        {false, std::nullopt},
        {json("{}"), std::nullopt},
    };
    expectNumbers(cases, &Formatters::looseNumber);

    // NaN is checked apart from the table, both as a number value and as text.
    const auto nan = Formatters::looseNumber(std::nan(""));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
    const auto nanText = Formatters::looseNumber("NaN");
    ASSERT_TRUE(nanText);
    EXPECT_TRUE(std::isnan(*nanText));
}

TEST(FormattersReaders, ArgumentReadersTakeOnlyTheirOwnKind)
{
    // The cases below refer to these arguments by position, 0 to 9, so inserting one shifts them
    // all. Positions -1 and 10 lie just outside and must read as absent.
    const std::vector<PipeArg> args{PipeArg::string("x"),          PipeArg::number(2.9), PipeArg::number(-3),
                                    PipeArg::number(25000),        PipeArg::string("2"), PipeArg::boolean(true),
                                    PipeArg::number(std::nan("")), PipeArg::number(inf), PipeArg::null(),
                                    PipeArg::number(-0.5)};
    EXPECT_EQ(Formatters::textArgument(args, 0), QString("x"));
    EXPECT_EQ(Formatters::textArgument(args, 1), std::nullopt);
    EXPECT_EQ(Formatters::textArgument(args, 5), std::nullopt);
    EXPECT_EQ(Formatters::textArgument(args, 8), std::nullopt);
    EXPECT_EQ(Formatters::textArgument(args, -1), std::nullopt);
    EXPECT_EQ(Formatters::textArgument(args, 10), std::nullopt);

    // A count drops its fraction and is held between 0 and 10000: 2.9 gives 2, -3 gives 0 and
    // 25000 gives 10000. NaN and infinity give no count, and the text "2" isn't converted.
    const std::vector<std::pair<qsizetype, std::optional<int>>> counts{
        {1, 2},
        {2, 0},
        {3, 10000},
        {4, std::nullopt},
        {5, std::nullopt},
        {6, std::nullopt},
        {7, std::nullopt},
        {8, std::nullopt},
        {9, 0},
        {0, std::nullopt},
        {-1, std::nullopt},
        {10, std::nullopt},
    };
    for (const auto& [index, expected] : counts)
        EXPECT_EQ(Formatters::countArgument(args, index), expected) << index;
}

TEST(FormattersReaders, NumbersOfAListUseTheStrictReader)
{
    // Elements that don't read as numbers are skipped without a placeholder, so the result can be
    // shorter than the list. Nested lists aren't entered.
    EXPECT_EQ(Formatters::numbers(json(R"([1, "2", "x", null, "3.5 ", true, "1e3", [4]])"), {}),
              (std::vector<double>{1, 2, 3.5}));
    const std::vector<PipeArg> field{PipeArg::string("n")};
    // With a field name, each object contributes that member and the bare 5 is skipped. Order and
    // repeats are kept, so 4 appears twice.
    EXPECT_EQ(Formatters::numbers(json(R"([{"n": 4}, {"m": 1}, 5, {}, {"n": "6"}, {"n": null}, {"n": 4}])"), field),
              (std::vector<double>{4, 6, 4}));
    // A first argument that is not a text names no field.
    EXPECT_EQ(Formatters::numbers(json(R"([1, {"n": 2}])"), {PipeArg::number(1)}), (std::vector<double>{1}));
    // Input that isn't a list gives an empty result, even an object that has the field or a text
    // that reads as a number.
    EXPECT_TRUE(Formatters::numbers(json(R"({"n": 1})"), field).empty());
    EXPECT_TRUE(Formatters::numbers("1", {}).empty());
}

TEST(FormattersReaders, ListAndTextFilters)
{
    // Each filter drops one thing: nulls here, leaving empty text, false and 0, and zero-length
    // texts below, where a lone space stays because nothing is trimmed.
    EXPECT_EQ(Formatters::withoutNulls(*json(R"([1, null, "", false, null, 0])").arrayValue()),
              *json(R"([1, "", false, 0])").arrayValue());
    EXPECT_EQ(Formatters::nonEmpty({"a", "", " ", "", "b"}), (QStringList{"a", " ", "b"}));
}

TEST(FormattersReaders, CompactJSONIsTheCompactEncoding)
{
    // A text is encoded as JSON too, so it gains quotes and escapes. Object keys come out sorted,
    // and neither é nor the slash is escaped.
    EXPECT_EQ(Formatters::compactJSON("a\"b"), QString("\"a\\\"b\""));
    EXPECT_EQ(Formatters::compactJSON(2), QString("2"));
    EXPECT_EQ(Formatters::compactJSON(json(R"({"b": 1, "a": [true]})")), QString(R"({"a":[true],"b":1})"));
    EXPECT_EQ(Formatters::compactJSON(QString::fromUtf8("é/")), QString::fromUtf8("\"é/\""));
}
} // namespace merrowby
