// Numbers read the same whatever locale the process runs in: the user's may write the decimal
// separator as a comma, which strtod in the process's locale would stop at.

#include "core/text/NumberText.h"
#include "core/text/PosixLocale.h"
#include "tests/core/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace merrowby {
namespace {

TEST(PosixLocale, NumbersKeepTheirPointUnderACommaLocale)
{
    std::optional<TestLocale::CommaLocale> comma(std::in_place);
    if (!comma->active)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The process's own reading stops at the point; the readers' does not.
    const double processReading = std::strtod("2.5", nullptr);
    char* end = nullptr;
    const char text[] = "-1.25e2";
    const double posixReading = strtod_l(text, &end, posixLocale());
    const std::optional<double> whole = NumberText::readWhole(u"2.5");
    const std::optional<double> commaReading = NumberText::readWhole(u"2,5");
    comma.reset();
    EXPECT_EQ(processReading, 2.0);
    EXPECT_EQ(posixReading, -125.0);
    EXPECT_EQ(end, text + sizeof(text) - 1);
    EXPECT_EQ(whole, 2.5);
    EXPECT_EQ(commaReading, std::nullopt);
    // One locale for the whole process.
    EXPECT_EQ(posixLocale(), posixLocale());
}

} // namespace
} // namespace merrowby
