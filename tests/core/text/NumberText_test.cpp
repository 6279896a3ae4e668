#include "core/text/NumberText.h"

#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace merrowby {
namespace {

// The text and its UTF-8 bytes read alike: a whole C literal or nothing.
TEST(NumberText, AWholeLiteralReadsTheSameAsTextOrAsBytes)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        QByteArray bytes;
        std::optional<double> number;
    } cases[] = {
        {"2.5", 2.5},
        {"-1.25e2", -125},
        {"+7", 7},
        {"0x1p3", 8},
        {"inf", infinity},
        {"-INFINITY", -infinity},
        {"1e999", infinity},
        {"", std::nullopt},
        {" 1", std::nullopt},           // the C reader would skip the space
        {"\t1", std::nullopt},          // and the tab
        {"1 ", std::nullopt},           // left over
        {"1,5", std::nullopt},          // a comma is no decimal point
        {"abc", std::nullopt},          // nothing read at all
        {"-", std::nullopt},            // a sign alone
        {"\xc2\xa0\x31", std::nullopt}, // a no-break space, then "1"
        {QByteArray("1\0"
                    "2",
                    3),
         std::nullopt}, // a NUL ends the literal early
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(NumberText::readWhole(c.bytes), c.number);
        EXPECT_EQ(NumberText::readWhole(QString::fromUtf8(c.bytes)), c.number);
    }
    const std::optional<double> nan = NumberText::readWhole(QByteArray("nan"));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

// Only the ASCII digits and letters a to f of either case are hexadecimal digits.
TEST(NumberText, HexDigitsAreTheAsciiOnesOfEitherCase)
{
    const struct {
        char16_t c;
        int value;
    } cases[] = {
        {u'0', 0},  {u'9', 9},  {u'a', 10},  {u'f', 15},      {u'A', 10},      {u'F', 15},
        {u'/', -1}, {u':', -1}, {u'`', -1},  {u'g', -1},      {u'@', -1},      {u'G', -1},
        {u'x', -1}, {u' ', -1}, {u'\0', -1}, {u'\uff10', -1}, {u'\u0660', -1}, {u'\uff41', -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberText::hexDigit(c.c), c.value) << int(c.c);
}

} // namespace
} // namespace merrowby
