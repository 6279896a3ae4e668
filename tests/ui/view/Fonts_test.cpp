// Fonts that ask for equal-width digits draw every digit at one width, so a ticking number keeps
// its place; without the ask a face keeps its own figures.

#include "ui/view/Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace merrowby {
namespace {

// The advances of "0" to "9" in the font.
std::vector<double> digitWidths(const QFont& font)
{
    const QFontMetricsF metrics(font);
    std::vector<double> widths;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widths.push_back(metrics.horizontalAdvance(QChar(digit)));
    return widths;
}

bool allEqual(const std::vector<double>& widths)
{
    for (const double width : widths)
        if (std::abs(width - widths.front()) > 0.01)
            return false;
    return true;
}

TEST(MonospacedDigits, EveryDigitTakesOneWidth)
{
    // Inter's own figures are proportional ("1" is narrow): the case the ask is for.
    const view::Font inter = view::Font::custom(QStringLiteral("Inter"), 12, view::Weight::semibold);
    const QFont proportional = ui::toQFont(inter, inter.weight);
    if (QFontInfo(proportional).family() != QStringLiteral("Inter"))
        GTEST_SKIP() << "needs the Inter font (fonts-inter-variable)";
    ASSERT_FALSE(allEqual(digitWidths(proportional)));

    for (const view::Font& font :
         {inter.withMonospacedDigits(), view::Font::system(12, view::Weight::semibold).withMonospacedDigits(),
          view::Font::custom(QStringLiteral("Inter"), 30).withMonospacedDigits()}) {
        const QFont drawn = ui::toQFont(font, font.weight);
        EXPECT_TRUE(allEqual(digitWidths(drawn))) << qPrintable(QFontInfo(drawn).family());
        EXPECT_EQ(drawn.pixelSize(), int(font.size));
        EXPECT_EQ(drawn.weight(), QFont::Weight(font.weight));
        const QFontMetricsF metrics(drawn);
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("11:11")),
                         metrics.horizontalAdvance(QStringLiteral("00:00")));
    }
}

} // namespace
} // namespace merrowby
