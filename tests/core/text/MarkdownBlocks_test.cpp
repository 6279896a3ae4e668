/*
 * Checks how Markdown text is cut into blocks such as headings, list items, tables and paragraphs.
 * The blocks function takes a whole text, block takes one line, and has answers whether a text
 * holds any block besides plain paragraphs. A flag picks the full reading; without it the common
 * reading leaves some markers as paragraph text, and has follows that common reading. The tables
 * therefore repeat many texts, and a change to one marker usually touches the expectations of more
 * than one test.
 */
#include "core/text/MarkdownBlocks.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using Block = MarkdownBlocks::Block;
using Blocks = std::vector<Block>;

TEST(MarkdownBlocks, SplitsLinesIntoBlocks)
{
    struct Case {
        const char* text;
        // True asks for the full reading, which adds headings of four to six marks, "+" bullets, a
        // bare ">" as an empty quote, and code fences.
        bool full;
        Blocks expected;
    };
    // A fence closes on a run of its own character at least as long as the opening one: four
    // backticks close three, while "~~~" leaves "~~~~" open. Table rows are fitted to the header,
    // so under two columns "| 1 |" gains an empty cell and "| 2 | 3 | 4 |" loses its third. List
    // numbers have up to three digits, which keeps "1234. x" a paragraph.
    const Case cases[] = {
        {"# Title", false, {Block::heading(1, "Title")}},
        {"#### Four", true, {Block::heading(4, "Four")}},
        {"#### Four", false, {Block::paragraph("#### Four")}},
        {"####### x", true, {Block::paragraph("####### x")}},
        {"#Title\n#", true, {Block::paragraph("#Title\n#")}},
        {"##  spaced ", false, {Block::heading(2, " spaced")}}, // the line is trimmed first
        {"- [ ] buy\n* [X] done", false, {Block::task(false, "buy"), Block::task(true, "done")}},
        {"- item\n\u2022 item", false, {Block::bullet("item"), Block::bullet("item")}},
        {"+ item", true, {Block::bullet("item")}},
        {"+ item", false, {Block::paragraph("+ item")}},
        {"1. one\n12. twelve", false, {Block::numbered("1", "one"), Block::numbered("12", "twelve")}},
        {"1) one\n1.5 kg\n1234. x", false, {Block::paragraph("1) one\n1.5 kg\n1234. x")}},
        {"> quoted", false, {Block::quote("quoted")}},
        {">", true, {Block::quote("")}},
        {">", false, {Block::paragraph(">")}},
        {"```js\nlet a = 1\n  b()\n````", true, {Block::code("js", "let a = 1\n  b()")}},
        {"```\ncode\n~~~\nmore", true, {Block::code("", "code\n~~~\nmore")}}, // runs to the end
        {"~~~~ sh \nx\n~~~\n~~~~\nafter", true, {Block::code("sh", "x\n~~~"), Block::paragraph("after")}},
        {"```\n```", true, {Block::code("", "")}},
        {"```js\nlet a\n```", false, {Block::paragraph("```js\nlet a\n```")}},
        {"| a | b |\n|---|:-:|\n| 1 |\n| 2 | 3 | 4 |\nafter",
         false,
         {Block::table({"a", "b"}, {{"1", ""}, {"2", "3"}}), Block::paragraph("after")}},
        {"| x \\| y |\n|-|", false, {Block::table({"x | y"}, {})}},
        {"| a\\b \\|\n| - |", false, {Block::table({"a\\b |"}, {})}},
        {"|\n|-|\n||", false, {Block::table({""}, {{""}})}},
        {"| a | b |\n| 1 | 2 |", false, {Block::paragraph("| a | b |\n| 1 | 2 |")}},
        // A mark joined to a marker character makes it another character.
        {"| a |\n|-|\n|\u0301 b |", false, {Block::table({"a"}, {}), Block::paragraph("|\u0301 b |")}},
        {"```\u0301\nx", true, {Block::paragraph("```\u0301\nx")}},
        {"````\u0301js\nx\n```", true, {Block::code("`\u0301js", "x")}},
        {"* * *\n---\n_ _ _", false, {Block::rule(), Block::rule(), Block::rule()}},
        {"--", false, {Block::paragraph("--")}},
        {"- - x", false, {Block::bullet("- x")}},
        {"  one\n  two\n\nthree", false, {Block::paragraph("  one\n  two"), Block::paragraph("three")}},
        {"one\r\ntwo\r\n\r\n- three", false, {Block::paragraph("one\ntwo"), Block::bullet("three")}},
        {"a\rb", false, {Block::paragraph("a\rb")}},
        {"para\n# Head\ntail", false, {Block::paragraph("para"), Block::heading(1, "Head"), Block::paragraph("tail")}},
        {"", false, {}},
        {"\n\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Whole block lists are compared, so a wrong kind, a wrong text, an extra block or a
        // changed order each fail the row.
        EXPECT_EQ(MarkdownBlocks::blocks(QString::fromUtf8(c.text), c.full), c.expected);
    }
}

TEST(MarkdownBlocks, OneLineReadsAsItStands)
{
    // A single line is not trimmed here, so the indent hides the bullet, while has finds the same
    // kind of indented item inside a text. No value means that the line is no block of its own;
    // the caller has to treat it as paragraph text.
    EXPECT_EQ(MarkdownBlocks::block(QStringLiteral("  - item"), false), std::nullopt);
    EXPECT_EQ(MarkdownBlocks::block(QStringLiteral("- [x] ok"), false), Block::task(true, "ok"));
    EXPECT_EQ(MarkdownBlocks::block(QStringLiteral("plain"), true), std::nullopt);
}

TEST(MarkdownBlocksHas, FindsBlocksOfTheCommonReadingOnly)
{
    struct Case {
        const char* text;
        bool has;
    };
    // A block may stand on any line, after any indent of spaces or tabs, but a lone carriage
    // return starts no new line. A table needs its separator row: two rows of cells alone are not
    // enough. Digits may come from other scripts, and a combining mark on the digit does no harm,
    // unlike one on the dot or on the space after it.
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
    // The fence lines and the "####" line each fail on their own in the common reading, and
    // "plain" between them is ordinary text, so nothing in the whole text counts.
    EXPECT_FALSE(MarkdownBlocks::has(QStringLiteral("```\nplain\n```\n#### deep")))
        << "a fence and a deep heading are no blocks of the common reading";
}

} // namespace
} // namespace merrowby
