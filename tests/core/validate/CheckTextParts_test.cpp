/*
 * Checks the findings that PartChecker reports for text-like parts such as text, stat, badge,
 * icon, markdown and code. Three tests are tables of JSON snippets handed to run(), which checks
 * each one at path "p" and compares the errors and warnings left in the CheckContext with the
 * expected ones. The last test sends a whole document through WholeDocument::findings instead, to
 * see which path a finding gets inside nested containers.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckTextParts_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

struct Case {
    // JSON source of a single part; it doubles as the trace label, so a failure names its snippet.
    const char* part;
    std::vector<Expected> errors;
    // A case that leaves this out asserts that the part gives no warnings at all.
    std::vector<Expected> warnings = {};
};

void run(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // A new context per case keeps findings from piling up across the table. It declares no
        // state, so "$now" is the one root on offer, as the allowed list for "$nope" shows.
        CheckContext context;
        PartChecker(context).checkPart(parsed(c.part), QStringLiteral("p"), 0, {});
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        EXPECT_EQ(lines(context.warnings), lines(c.warnings));
    }
}

// A quoted boolean gets the hint "(not quoted)"; the case with the number 1 expects the sentence
// without it.
const QString notQuoted =
    QStringLiteral("Expected true or false (not quoted), or a binding like \"$running.deploy\", found string 'true'");

TEST(CheckTextPartsTest, TextStatAndBadge)
{
    // Shared by two cases: "m" is a valid size and gives this finding alone, while "xxl" gives
    // invalid_value as well, so the value and the badge's style are checked independently.
    const QString badgeSize =
        QStringLiteral("A badge's size is for round badges: add \"style\": \"round\", or remove 'size'");
    // The same value can pass in one part and fail in another: hue "black" is accepted on a round
    // badge but not on a stat or a plain badge. "size": "fill" with "lines" is a warning, not an
    // error, and "markdown": false does not trigger it.
    run({
        {R"({"text": "Hi $now", "size": "fill", "tone": "good", "emphasis": "strong", "mono": true})", {}},
        {R"({"stat": "$nope", "label": "MRR"})",
         {{"p.stat", "unknown_root",
           "'$nope' is not a state key, step result or built-in root. Declare it under \"state\", or fill it with a "
           "source.",
           QStringList{"$now"}}}},
        {R"({"badge": "New", "style": "round", "hue": "black", "size": "m"})", {}},
        {R"({"stat": "1", "hue": "black"})",
         {{"p.hue", "invalid_value", "'black' is not allowed here.", Catalogue::hues()}}},
        {R"({"badge": "1", "hue": "black"})",
         {{"p.hue", "invalid_value", "'black' is not allowed here.", Catalogue::hues()}}},
        {R"({"badge": "1", "size": "m"})", {{"p.size", "not_for_this_kind", badgeSize, QStringList{"round"}}}},
        {R"({"badge": "1", "size": "xxl"})",
         {{"p.size", "invalid_value", "'xxl' is not allowed here. Did you mean 'xl'?", Catalogue::sizes()},
          {"p.size", "not_for_this_kind", badgeSize, QStringList{"round"}}}},
        {R"({"badge": "1", "style": "round", "busy": true})",
         {{"p.busy", "not_for_this_kind",
           "A round badge has no room for the turning ring: remove 'busy', or drop \"style\": \"round\""}}},
        {R"({"badge": "1", "busy": "true"})", {{"p.busy", "wrong_type", notQuoted}}},
        {R"({"badge": "1", "busy": "$now"})", {}},
        {R"({"badge": "1", "busy": 1})",
         {{"p.busy", "wrong_type", "Expected true, false or a binding like \"$running.deploy\", found number 1"}}},
        {R"({"text": "a", "size": "fill", "lines": 2})",
         {},
         {{"p.size", "fill_one_line",
           "\"size\": \"fill\" draws short text on one line as big as the space allows, so \"lines\" and "
           "\"markdown\" don't apply. Remove them, or use \"xl\" for longer text."}}},
        {R"({"text": "a", "size": "fill", "markdown": false})", {}},
        {R"({"text": "a", "lines": 21, "markdown": "yes"})",
         {{"p.lines", "out_of_range", "21 is too large; the maximum is 20"},
          {"p.markdown", "wrong_type", "Expected true or false, found string 'yes'"}}},
    });
}

TEST(CheckTextPartsTest, IconMarkdownTreeQRAndMarks)
{
    // Limits belong to the kind of part: 500 lines pass for markdown, though a text stops at 20.
    // Bindings are not accepted everywhere either; "$now" is fine as an icon's hue but invalid as
    // a qr's size.
    run({
        {R"({"icon": "star", "size": "xxl", "tone": "warn", "hue": "$now", "app": true})", {}},
        {R"({"icon": "star", "size": "fill"})",
         {{"p.size", "invalid_value", "'fill' is not allowed here.", QStringList{"xs", "s", "m", "l", "xl", "xxl"}}}},
        {R"({"markdown": "# Hi", "lines": 500, "empty": "Nothing"})", {}},
        {R"({"tree": "$now", "open": 11, "limit": 0})",
         {{"p.open", "out_of_range", "11 is too large; the maximum is 10"},
          {"p.limit", "out_of_range", "0 is too small; the minimum is 1"}}},
        {R"({"qr": "https://example.com", "size": "$now", "label": "Scan"})",
         {{"p.size", "invalid_value", "'$now' is not allowed here.", Catalogue::sizes()}}},
        {R"({"divider": true})", {}},
        {R"({"divider": false})", {{"p.divider", "invalid_value", "Write { \"divider\": true }"}}},
        {R"({"spacer": "big"})", {{"p.spacer", "invalid_value", "Write { \"spacer\": true }"}}},
    });
}

TEST(CheckTextPartsTest, Code)
{
    const QStringList env{"env"};
    // Expected when 'mask' stands without "lang", even as "mask": false, so its presence counts
    // and not its value. With "lang": "yaml" the wording differs, and a binding as lang gives no
    // mask finding since it could turn out to be env.
    const QString noLang = QStringLiteral("'mask' hides the values of an .env file; add \"lang\": \"env\"");
    // A faulty 'marks' still counts as present, so "mark": 2 beside it adds no finding; without
    // 'marks', "mark": "two" is reported twice, for standing alone and for its type.
    run({
        {R"({"code": "A=1", "lang": ".ENV", "mask": true, "copy": true, "wrap": false, "lines": 200})", {}},
        {R"({"code": "A=1", "lang": "$lang", "mask": true})",
         {{"p.lang", "unknown_root",
           "'$lang' is not a state key, step result or built-in root. Declare it under \"state\", or fill it with a "
           "source.",
           QStringList{"$now"}}}},
        {R"({"code": "A=1", "mask": false})", {{"p.mask", "not_for_this_kind", noLang, env}}},
        {R"({"code": "A=1", "mask": true, "diff": true, "lang": "yaml"})",
         {{"p.mask", "not_for_this_kind",
           "'mask' hides the values of an .env file, so it needs \"lang\": \"env\" (or a binding that can be env)",
           env},
          {"p.diff", "not_for_this_kind",
           "'diff' and 'mask' don't go together: a masked .env text isn't drawn as a diff"}}},
        {R"({"code": "x", "marks": "ranges", "mark": 2})",
         {{"p.marks", "invalid_value",
           "'marks' is a binding to a list of { start, end } character ranges, e.g. \"$input | matches:$pattern\"",
           QStringList{"$input | matches:$pattern"}}}},
        {R"({"code": "x", "mark": "two"})",
         {{"p.mark", "not_for_this_kind", "'mark' picks the current one of 'marks' (0-based); add marks first"},
          {"p.mark", "invalid_value", "'mark' is a number or a binding"}}},
    });
}

// A text's binding is found at its own path however deep the containers around it go.
TEST(CheckTextPartsTest, NestedTextsReportAtTheirPaths)
{
    using WholeDocument::E;
    // "$count" is declared but not suggested: counting the dollar sign, it is three edits from
    // "cuont".
    const std::vector<std::string> found = WholeDocument::findings(
        R"({"cards": [{"id": "main", "layout": {"column": [{"row": [{"grid": [{"column": [
               {"text": "Hi {$cuont}"}, {"stat": "1", "tone": "fine"}]}]}]}]}}],
            "state": {"count": {"type": "number"}}})",
        {"cards"});
    // Containers add their key and index, e.g. column[0].row[0]; the text and the stat extend this
    // shared prefix with [0].text and [1].tone.
    const QString deep = QStringLiteral("cards[0].layout.column[0].row[0].grid[0].column");
    EXPECT_EQ(found,
              (std::vector<std::string>{
                  E(deep + "[0].text", "unknown_root",
                    "'$cuont' is not a state key, step result or built-in root. Declare it under \"state\", or fill "
                    "it with a source.",
                    QStringList{"$count", "$running.<action>", "$now"}),
                  E(deep + "[1].tone", "invalid_value", "'fine' is not allowed here.", Catalogue::tones()),
              }));
}

} // namespace
} // namespace merrowby
