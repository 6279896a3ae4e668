// Numbers read the same whatever locale the process runs in: the user's may write the decimal
// separator as a comma, which strtod in the process's locale would stop at.

#include "core/text/NumberText.h"
#include "core/text/PosixLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace merrowby {
namespace {

TEST(PosixLocale, NumbersKeepTheirPointUnderACommaLocale)
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    bool switched = false;
    for (const char* name : commaLocales)
        if ((switched = std::setlocale(LC_NUMERIC, name) != nullptr))
            break;
    if (!switched)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The process's own reading stops at the point; the readers' does not.
    const double processReading = std::strtod("2.5", nullptr);
    char* end = nullptr;
    const char text[] = "-1.25e2";
    const double posixReading = strtod_l(text, &end, posixLocale());
    const std::optional<double> whole = NumberText::readWhole(u"2.5");
    const std::optional<double> comma = NumberText::readWhole(u"2,5");
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(processReading, 2.0);
    EXPECT_EQ(posixReading, -125.0);
    EXPECT_EQ(end, text + sizeof(text) - 1);
    EXPECT_EQ(whole, 2.5);
    EXPECT_EQ(comma, std::nullopt);
    // One locale for the whole process.
    EXPECT_EQ(posixLocale(), posixLocale());
}

} // namespace
} // namespace merrowby
