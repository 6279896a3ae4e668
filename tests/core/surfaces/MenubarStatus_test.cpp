#include "core/surfaces/MenubarStatus.h"

#include "core/catalogue/Catalogue.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(MenubarStatusTest, HardToReadAndAutoText)
{
    struct Case {
        const char* fill;
        const char* text;
        bool hard;
    };
    const Case cases[] = {
        {"green", "green", true},  {"good", "green", true},    {"bad", "red", true},     {"neutral", "gray", true},
        {"warn", "orange", true},  {"mint", "white", true},    {"cyan", "white", true},  {"indigo", "black", true},
        {"accent", "black", true}, {"good", "red", false},     {"warn", "green", false}, {"none", "auto", false},
        {"blue", "white", false},  {"yellow", "black", false}, {"gray", "black", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenubarStatus::hardToRead(c.fill, c.text), c.hard) << c.fill << " " << c.text;
    // Every fill a status may have takes black text exactly when it is light.
    for (const QString& fill : Catalogue::labelFills()) {
        const bool light = fill == "yellow" || fill == "mint" || fill == "cyan";
        EXPECT_EQ(MenubarStatus::autoText(fill), light ? "black" : "white") << fill.toStdString();
    }
    // A name that is no status fill (already refused as one) still reads white.
    for (const char* other : {"white", "black", "auto", ""})
        EXPECT_EQ(MenubarStatus::autoText(other), "white") << other;
}

} // namespace
} // namespace merrowby
