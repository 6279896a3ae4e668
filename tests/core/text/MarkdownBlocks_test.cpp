#include "core/text/MarkdownBlocks.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(MarkdownBlocksHas, FindsBlocksOfTheCommonReadingOnly)
{
    struct Case {
        const char* text;
        bool has;
    };
    const Case cases[] = {
        {"", false},
        {"just words", false},
        {"one **bold** line\nand a [link](https://x.org)", false},
        {"two lines\n\nthen a third", false},
        {"# Title", true},
        {"### Three", true},
        {"#### Four", false}, // deeper headings need the full reading
        {"#Title", false},
        {"#", false},
        {"- item", true},
        {"* item", true},
        {"\u2022 item", true},
        {"+ item", false},
        {"- [ ] buy", true},
        {"* [X] done", true},
        {"> quoted", true},
        {">", false},
        {"1. one", true},
        {"123. x", true},
        {"\u0663. arabic-indic three", true},
        {"1) one", false},
        {"1.5 kg", false},
        {"1234. x", false},
        {"end.", false},
        {"---", true},
        {"* * *", true},
        {"_ _ _", true},
        {"--", false},
        {"-\t--", false},
        {"```js\nlet a = 1\n```", false}, // fences need the full reading
        {"| a | b |\n|---|:-:|\n| 1 | 2 |", true},
        {"| a | b |\n| 1 | 2 |", false},
        {"| a | b |", false},
        {"intro\r\n  - indented item", true},
        {"intro\r- not a line start", false},
        {"\t> tab-indented quote", true},
        // Markers are whole characters: a mark joined to the space or the dot changes them.
        {"- \u00e9t\u00e9", true},
        {"- \u0301x", false},
        {"* \u0301x", false},
        {"> \u0301x", false},
        {"# \u0301x", false},
        {"1. \u0301x", false},
        {"1.\u0301 x", false},
        {"1\u0301. x", true},
        {"|\u0301 a |\n|---|", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownBlocks::has(QString::fromUtf8(c.text)), c.has) << c.text;
}

} // namespace
} // namespace merrowby
