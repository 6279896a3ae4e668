/*
 * Checks containers through PartChecker: which keys each kind takes, how a tile's colours combine
 * and how deep containers may nest. The first two tests check one part under the path "p" and
 * compare the findings left in its context. The last sends a whole document through Validator,
 * then runs the action walk and the blank check over the same layout, which must go far below the
 * depth where the checks stop.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/ActionUses.h"
#include "core/validate/CheckLayout_p.h"
#include "core/validate/Validator.h"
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
using WholeDocument::E;

// NestingDepth compares this text in full; the 250-level test compares just the place and the
// code.
const QString tooDeep =
    QStringLiteral("Layout is nested more than 4 containers deep (row/column/grid/list item). Flatten it: a column "
                   "of rows is usually enough");

// A row that lists no warnings still asserts that there are none, because both lists are compared
// for every row.
struct Case {
    const char* part;
    std::vector<Expected> errors;
    std::vector<Expected> warnings = {};
};

TEST(CheckLayoutTest, LayoutKeys)
{
    // Expected both when "overlap" is absent and when it is false.
    const QString limitAlone = QStringLiteral("'limit' on a row needs \"overlap\": true: the rest show as +N");
    const QString hueAlone = QStringLiteral("'hue' fills a tile: add \"style\": \"tile\" to this column");
    const QString textAlone =
        QStringLiteral("'text_color' colours what's on a tile: add \"style\": \"tile\" to this column");
    // The last argument is the colour that replaces the unreadable one: white text on yellow shows
    // as black, red on red as white. These findings are warnings, so the part itself stays valid.
    const auto hardToRead = [](const char* text, const char* hue, const char* shown) {
        return Expected{"p.text_color", "hard_to_read",
                        QStringLiteral("'%1' text is hard to read on a '%2' tile, so it shows as %3 instead. Use "
                                       "\"auto\" or another colour.")
                            .arg(text, hue, shown)};
    };
    // One key can earn several findings: "$ink" on an inset column is both an unknown root and a
    // text colour without a tile. The overlap and wrap conflict needs both to be true, so "yes"
    // and 1 give two type errors and no conflict. A hue bound to "$now" gives no contrast warning,
    // even with white text. The "limit" of an overlapping row starts at 0, so -1 is the first
    // value refused.
    const Case cases[] = {
        {R"({"row": [], "gap": "s", "align": "center", "justify": "between", "wrap": true})", {}},
        {R"({"row": [], "overlap": true, "wrap": false, "limit": 3})", {}},
        {R"({"row": [], "limit": 5})", {{"p.limit", "not_for_this_kind", limitAlone}}},
        // 0 draws only the +N bubble.
        {R"({"row": [], "overlap": true, "limit": 0})", {}},
        {R"({"row": [], "limit": 0, "overlap": false})", {{"p.limit", "not_for_this_kind", limitAlone}}},
        {R"({"row": [], "overlap": true, "limit": -1})",
         {{"p.limit", "out_of_range", "-1 is too small; the minimum is 0"}}},
        {R"({"row": [], "overlap": true, "wrap": true})",
         {{"p.overlap", "conflict", "A row can overlap its children or wrap them, not both"}}},
        {R"({"row": [], "overlap": "yes", "wrap": 1, "gap": "xl"})",
         {{"p.gap", "invalid_value", "'xl' is not allowed here. Did you mean 'xs'?", Catalogue::gaps()},
          {"p.wrap", "wrong_type", "Expected true or false, found number 1"},
          {"p.overlap", "wrong_type", "Expected true or false, found string 'yes'"}}},
        {R"({"column": [], "hue": "green"})", {{"p.hue", "not_for_this_kind", hueAlone, QStringList{"tile"}}}},
        {R"({"column": [], "hue": "green", "style": "tile", "text_color": "auto"})", {}},
        {R"({"column": [], "text_color": "$ink", "style": "inset"})",
         {{"p.text_color", "unknown_root",
           "'$ink' is not a state key, step result or built-in root. Declare it under \"state\", or fill it with a "
           "source.",
           QStringList{"$now"}},
          {"p.text_color", "not_for_this_kind", textAlone, QStringList{"tile"}}}},
        {R"({"column": [], "style": "tile", "hue": "yellow", "text_color": "white"})",
         {},
         {hardToRead("white", "yellow", "black")}},
        {R"({"column": [], "style": "tile", "hue": "red", "text_color": "red"})",
         {},
         {hardToRead("red", "red", "white")}},
        {R"({"column": [], "style": "tile", "hue": "blue", "text_color": "black"})",
         {},
         {hardToRead("black", "blue", "white")}},
        {R"({"column": [], "style": "tile", "hue": "$now", "text_color": "white"})", {}},
        // A fill outside the table can both fail it and read badly.
        {R"({"column": [], "style": "tile", "hue": "navy", "text_color": "navy"})",
         {{"p.hue", "invalid_value", "'navy' is not allowed here.", Catalogue::fillHues()},
          {"p.text_color", "invalid_value", "'navy' is not allowed here.", Catalogue::fillTexts()}},
         {hardToRead("navy", "navy", "white")}},
        {R"({"row": {"text": "a"}})", {{"p.row", "wrong_type", "Expected an array of parts, found an object"}}},
        // A key the kind doesn't take is refused by the walk and its value still read.
        {R"({"row": [], "columns": 0, "style": "card"})",
         {{"p.columns", "unknown_key", "Unknown key 'columns' in a row.",
           QStringList{"row"} + Catalogue::containerProps().value("row") + Catalogue::commonPartProps()},
          {"p.style", "unknown_key", "Unknown key 'style' in a row.",
           QStringList{"row"} + Catalogue::containerProps().value("row") + Catalogue::commonPartProps()},
          {"p.columns", "out_of_range", "0 is too small; the minimum is 1"},
          {"p.style", "invalid_value", "'card' is not allowed here.", Catalogue::columnStyles()}}},
        // Children are parts at their own paths.
        {R"({"grid": [{"text": "a", "colour": 1}, {"colum": []}], "gap": "m"})",
         {{"p.grid[0].colour", "unknown_key", "Unknown key 'colour' in a text.",
           QStringList{"text"} + Catalogue::components().value("text") + Catalogue::commonPartProps()},
          {"p.grid[1]", "unknown_component",
           "This part has no component kind (keys: 'colum'). Did you mean 'column'? The kind is a key whose value is "
           "the main value, e.g. { \"stat\": \"$mrr\", \"label\": \"MRR\" }",
           Catalogue::partKinds()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CheckContext context;
        PartChecker(context).checkPart(parsed(c.part), QStringLiteral("p"), 0, {});
        EXPECT_EQ(lines(context.errors), lines(c.errors));
        EXPECT_EQ(lines(context.warnings), lines(c.warnings));
    }
}

// Four levels of containers are checked in full (the innermost row's gap, its text's binding); a
// fifth is one finding, whatever it holds.
TEST(CheckLayoutTest, NestingDepth)
{
    // Counting inwards, the containers are column, row, column, row, and then a column as the
    // fifth. That last one holds two more mistakes, the key 'txt' and the gap 'huge', which must
    // stay unreported.
    CheckContext context;
    PartChecker(context).checkPart(parsed(R"({"column": [{"row": [{"column": [{"row": [
                                               {"text": "a", "when": "$nope"},
                                               {"column": [{"txt": 1}], "gap": "huge"}],
                                             "gap": "wide"}]}]}]})"),
                                   QStringLiteral("p"), 0, {});
    // Each step in a path names the container's key and the child's index. The fourth container is
    // therefore p.column[0].row[0].column[0], and its own children follow as .row[0] and .row[1].
    EXPECT_EQ(
        lines(context.errors),
        lines(std::vector<Expected>{
            {"p.column[0].row[0].column[0].gap", "invalid_value", "'wide' is not allowed here.", Catalogue::gaps()},
            {"p.column[0].row[0].column[0].row[0].when", "unknown_root",
             "'$nope' is not a state key, step result or built-in root. Declare it under \"state\", or fill it "
             "with a source.",
             QStringList{"$now"}},
            {"p.column[0].row[0].column[0].row[1].column", "too_deep", tooDeep},
        }));
}

// As deep as the JSON reader lets a document go: one finding, and the walks by platform reach
// the bottom without trouble.
TEST(CheckLayoutTest, AsDeepAsTheReaderAllows)
{
    // The root object, the "cards" array, the card and the button add four levels to these 500,
    // which makes 504. Raising the count by more than 4 would pass 512, and the reader's limit
    // would then be what the test meets.
    constexpr int levels = 250; // an object and an array each: 500 of the reader's 512
    QByteArray layout = R"({"button": "Go", "on": "warn"})";
    // Builds from the inside out: each turn wraps what is there in one more column, so the button
    // ends up innermost.
    for (int i = 0; i < levels; ++i)
        layout = R"({"column": [)" + layout + "]}";
    const QByteArray document = R"({"schema": "merrowby/v0", "app": "deep", "name": "Deep", "permissions": ["notify"],
        "actions": {"warn": {"steps": [{"notify": "Soon"}]}}, "cards": [{"id": "main", "layout": )"
                                + layout + "}]}";
    const ValidationResult result = Validator::check(document, {});
    // Four column[0] steps lead to the fifth container, which is the one reported. The 245 columns
    // below it must add nothing, or the single expected entry no longer matches.
    EXPECT_EQ(ValidatorTestSupport::placesAndCodes(result.errors),
              (ValidatorTestSupport::PlacesAndCodes{
                  {"cards[0].layout.column[0].column[0].column[0].column[0].column", "too_deep"}}));

    // Parses the layout alone, without the document around it, so both walks below start at the
    // outermost column.
    const JSONValue part = parsed(layout.constData());
    int visits = 0;
    // The button's "on" is the one action in the layout and lies at the very bottom, so a count of
    // 1 shows that the walk went through all 250 columns. A walk that gave up at the depth limit
    // would leave the count at 0.
    Checker::visitActions(part, QString(), "macos", [&](const QString&, const IssuePlace&) { ++visits; });
    EXPECT_EQ(visits, 1);
    // Each column holds just the next one, so the button at the bottom is the one thing that keeps
    // the part from being blank.
    EXPECT_FALSE(Checker::isBlank(part, "macos"));
}

} // namespace
} // namespace merrowby
