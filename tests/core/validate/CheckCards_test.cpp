/*
 * Checks the card list and what belongs to a card itself: id, params, toolbar, footer and style.
 * Cards given as JSON go to the card checker with a context that holds just the action names or
 * state types the test needs, and the errors and warnings gathered there are compared in order.
 * Layouts and footers are handed on to the part checks, so the parts here are kept small. The
 * tests also cover how far a card's params reach and which faults are only warnings.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckCards_p.h"
#include "core/validate/CheckWords_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::expectIssues;
using ValidatorTestSupport::parsed;
using ValidatorTestSupport::wrongType;

// The middle of the message: the key's name goes before and after it, so for 'fill' it begins
// "'fill' colours a poster card" and ends "or remove 'fill'".
const QString needsPosterAdvice =
    QStringLiteral("' colours a poster card: add \"look\": \"poster\" to this style, or remove '");

// Also expected for a button that isn't an object, which has no icon either.
const QString toolbarIcon =
    QStringLiteral("A toolbar button needs 'icon' (an SF Symbols name): it shows as the icon, with the label as "
                   "its tooltip and what VoiceOver reads");

TEST(CheckCardsTest, CardListAndCards)
{
    struct Case {
        const char* cards;
        std::vector<Issue> errors;
    };
    // An empty "params" object makes a detail card just as a filled one does, so an app with only
    // such cards has none to show first. Faults add up and don't hide each other: the empty card
    // lacks both its id and its layout, the second '2x' is a bad name and a twin, and a toolbar of
    // four buttons is reported for its size while its buttons are still checked, down to the
    // missing icon of the fourth.
    const Case cases[] = {
        {R"({"id": "main"})",
         {wrongType("cards", "an array of cards like [{ \"id\": \"main\", \"layout\": { \"column\": [...] } }]",
                    "an object")}},
        {"[]", {Issue("cards", "no_cards", "An app needs at least one card")}},
        {R"([{"id": "a", "layout": {"text": "x"}, "params": {}},
             {"id": "b", "layout": {"text": "x"}, "params": {"n": "int"}}])",
         {Issue("cards", "no_view_card",
                "Every card has \"params\", so none can show first: cards with params only open "
                "from open_card. Add a card without params for the view to show")}},
        // A first element that isn't an object ends the all-detail-cards pass.
        {R"(["main", {"id": "b", "layout": {"text": "x"}, "params": {}}])",
         {wrongType("cards[0]", "a card like { \"id\": \"main\", \"layout\": { \"column\": [...] } }",
                    "string 'main'")}},
        {R"([{"id": "main", "layout": {"text": "x"}, "colour": "red"}, {"layout": {"text": "x"}}, {}])",
         {Issue("cards[0].colour", "unknown_key", "Unknown key 'colour' in a card.", Catalogue::cardKeys()),
          Issue("cards[1].id", "missing_key", "A card needs 'id'"),
          Issue("cards[2].id", "missing_key", "A card needs 'id'"),
          Issue("cards[2].layout", "missing_key", "A card needs 'layout'")}},
        // Ids: case matters, a bad id still counts for twins, a number takes no part.
        {R"([{"id": "main", "layout": {"text": "x"}}, {"id": "Main", "layout": {"text": "x"}},
             {"id": "main", "layout": {"text": "x"}}, {"id": "2x", "layout": {"text": "x"}},
             {"id": "2x", "layout": {"text": "x"}}, {"id": 7, "layout": {"text": "x"}}])",
         {Issue("cards[2].id", "duplicate_id", "Card id 'main' is used twice"),
          Issue("cards[3].id", "invalid_name",
                "Card id '2x' must start with a letter or '_' and use only letters, digits, '_' "
                "or '-' (max 40)"),
          Issue("cards[4].id", "invalid_name",
                "Card id '2x' must start with a letter or '_' and use only letters, digits, '_' "
                "or '-' (max 40)"),
          Issue("cards[4].id", "duplicate_id", "Card id '2x' is used twice"),
          wrongType("cards[5].id", "text", "number 7")}},
        // Params come in sorted order; a bad name doesn't stop its type check.
        {R"([{"id": "main", "layout": {"text": "x"}},
             {"id": "d", "layout": {"text": "x"},
              "params": {"z": "date", "a": "enum:x|y", "r": "int:1-5", "e": "enum:", "f": "enum:a||b",
                         "i": "int:", "n": "int", "9n": 4}},
             {"id": "e", "layout": {"text": "x"}, "params": ["id"]}])",
         {Issue("cards[1].params.9n", "invalid_name",
                "Param name '9n' must start with a letter or '_' and use only letters, digits, "
                "'_' or '-' (max 40)"),
          wrongType("cards[1].params.9n", "text", "number 4"),
          Issue("cards[1].params.e", "invalid_arg_type", "'enum:' is not a param type", Catalogue::argTypes()),
          Issue("cards[1].params.f", "invalid_arg_type", "'enum:a||b' is not a param type", Catalogue::argTypes()),
          Issue("cards[1].params.i", "invalid_arg_type", "'int:' is not a param type", Catalogue::argTypes()),
          Issue("cards[1].params.z", "invalid_arg_type", "'date' is not a param type", Catalogue::argTypes()),
          wrongType("cards[2].params", "an object of param types like { \"id\": \"text\" }", "an array")}},
        // Toolbars: counts, then every button as an action item, then its icon.
        {R"([{"id": "a", "layout": {"text": "x"}, "toolbar": []},
             {"id": "b", "layout": {"text": "x"},
              "toolbar": [{"label": "A", "icon": "plus", "on": "add"}, {"label": "B", "icon": "x", "on": "add"},
                          {"label": "C", "icon": "y", "on": "ad"}, {"label": "Add", "on": "add"}]},
             {"id": "c", "layout": {"text": "x"}, "toolbar": ["add"]},
             {"id": "d", "layout": {"text": "x"}, "toolbar": {"icon": "plus"}}])",
         {Issue("cards[0].toolbar", "out_of_range",
                "A card's toolbar has 1 to 3 buttons, not 0. Put the rest in a menu in the card"),
          Issue("cards[1].toolbar", "out_of_range",
                "A card's toolbar has 1 to 3 buttons, not 4. Put the rest in a menu in the card"),
          Issue("cards[1].toolbar[2].on", "unknown_action", "Action 'ad' does not exist. Did you mean 'add'?",
                QStringList{"add"}),
          Issue("cards[1].toolbar[3].icon", "missing_key", toolbarIcon),
          wrongType("cards[2].toolbar[0]",
                    "an object like { \"label\": \"Delete\", \"icon\": \"trash\", \"on\": \"remove\" }",
                    "string 'add'"),
          Issue("cards[2].toolbar[0].icon", "missing_key", toolbarIcon),
          wrongType("cards[3].toolbar",
                    "a list of up to 3 buttons like [{ \"label\": \"Add\", \"icon\": \"plus\", "
                    "\"on\": \"add\" }]",
                    "an object")}},
        // The layout and the footer both go to the part walk.
        {R"([{"id": "main", "layout": {"txt": "x"}, "footer": "Bye"}])",
         {Issue("cards[0].layout", "unknown_component",
                "This part has no component kind (keys: 'txt'). Did you mean 'text'? The kind is "
                "a key whose value is the main value, e.g. { \"stat\": \"$mrr\", \"label\": "
                "\"MRR\" }",
                Catalogue::partKinds()),
          wrongType("cards[0].footer", "a part like { \"text\": \"Hello\" } or { \"column\": [...] }",
                    "string 'Bye'")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards);
        // Ids are compared within one app, and a new context makes each case an app of its own.
        CheckContext context;
        // The only action the toolbar buttons can name, and so the only suggestion for 'ad'.
        context.declared.actionNames = QStringList{"add"};
        CardChecker(context).checkCards(parsed(c.cards));
        expectIssues(context.errors, c.errors, "errors");
        // Holds for the whole table: a case that leads to a warning doesn't fit here.
        EXPECT_TRUE(context.warnings.empty());
    }
}

TEST(CheckCardsTest, ParamsStateKeyIsReservedOncePerDetailCard)
{
    CheckContext context;
    // Puts the clashing key straight into the declared types, so the cards can be checked without
    // a state block.
    context.declared.stateTypes.insert("params", "text");
    CardChecker(context).checkCards(parsed(R"([{"id": "a", "layout": {"text": "x"}},
        {"id": "b", "layout": {"text": "x"}, "params": {}},
        {"id": "c", "layout": {"text": "x"}, "params": {"id": "text"}},
        {"id": "d", "layout": {"text": "x"}, "params": "id"}])"));
    const QString message =
        QStringLiteral("This app has a state key or source named 'params', which a detail card's $params would "
                       "hide. Rename that key");
    // Only cards with an object of params are reported, and each gets its own finding, even when
    // the object is empty. Card 'a' has no params, so nothing hides the key there. Card 'd' has
    // params of the wrong type and gets that error alone.
    expectIssues(context.errors,
                 {Issue("cards[1].params", "reserved_name", message),
                  Issue("cards[2].params", "reserved_name", message),
                  wrongType("cards[3].params", "an object of param types like { \"id\": \"text\" }", "string 'id'")},
                 "params state key");
}

// Each card's parts, footer and style read the params of that card alone.
TEST(CheckCardsTest, EachCardReadsItsOwnParams)
{
    CheckContext context;
    // The first card uses $params without declaring any, while the second declares 'id' and
    // 'name'. Its style and layout read 'id' correctly, and its footer misspells 'name'.
    CardChecker(context).checkCards(parsed(R"([
        {"id": "main", "layout": {"text": "x", "when": "$params.id"}},
        {"id": "d", "params": {"id": "text", "name": "text"},
         "style": {"look": "poster", "fill": "$params.id"},
         "layout": {"text": "x", "when": "$params.id"},
         "footer": {"text": "x", "when": "$params.nme"}}])"));
    // Two findings, and none for the second card's style or layout. The first card isn't helped by
    // the params of the second: for it the root itself is unavailable, and with no state declared
    // "$now" is all there is to suggest. In the second card the root exists and only the name is
    // wrong, so its own params are suggested.
    expectIssues(context.errors,
                 {Issue("cards[0].layout.when", "unavailable_root",
                        "$params only works in a card that declares \"params\" (a detail card "
                        "opened with open_card)",
                        QStringList{"$now"}),
                  Issue("cards[1].footer.when", "unknown_param",
                        "Param 'nme' isn't declared. Add it to the card's \"params\", e.g. "
                        "\"params\": { \"nme\": \"text\" }. Did you mean 'name'?",
                        QStringList{"id", "name"})},
                 "params scope");
}

TEST(CheckCardsTest, Style)
{
    struct Case {
        const char* style;
        std::vector<Issue> errors;
        std::vector<Issue> warnings;
    };
    // Each case checks a single card, so the findings lie under the first one.
    const QString s = QStringLiteral("cards[0].style");
    // Builds the error for a colour key on a card whose look isn't "poster".
    const auto needsPoster = [&](const QString& key) {
        return Issue(s + "." + key, "needs_poster", "'" + key + needsPosterAdvice + key + "'", QStringList{"poster"});
    };
    // Builds the warning for text that is hard to tell from its fill. The last argument is the
    // colour shown in its place, for example black when white was asked for on yellow.
    const auto hard = [&](const QString& text, const QString& fill, const QString& shown) {
        return Issue(s + ".text_color", "hard_to_read",
                     "'" + text + "' text is hard to read on a '" + fill + "' fill, so it shows as " + shown
                         + " instead. Use \"auto\" or another colour.");
    };
    // Contrast is judged only between two written colours: "auto" and the bound "$tint" give no
    // warning. A missing look, "plain" and the misspelt "Poster" all count as no poster, so the
    // colour keys are reported. That comes after the checks of the values themselves, which is why
    // "blak" is first an unknown colour and then a key that needs a poster, and why a text_color
    // of 3 is listed twice.
    const Case cases[] = {
        {R"({"look": "poster", "fill": "green", "text_color": "white"})", {}, {}},
        {R"("poster")",
         {wrongType(s, "an object like { \"look\": \"poster\", \"fill\": \"black\" }", "string 'poster'")},
         {}},
        {R"({"look": "poster", "fill": "yellow", "text_color": "white"})", {}, {hard("white", "yellow", "black")}},
        {R"({"look": "poster", "fill": "blue", "text_color": "black"})", {}, {hard("black", "blue", "white")}},
        {R"({"look": "poster", "fill": "red", "text_color": "red"})", {}, {hard("red", "red", "white")}},
        {R"({"look": "poster", "fill": "red", "text_color": "auto"})", {}, {}},
        {R"({"look": "poster", "fill": "$tint", "text_color": "$tint"})", {}, {}},
        {R"({"fill": "black"})", {needsPoster("fill")}, {}},
        {R"({"look": "plain", "fill": "black", "text_color": 3})",
         {wrongType(s + ".text_color", "one of " + CheckWords::quotedList(Catalogue::fillTexts()), "number 3"),
          needsPoster("fill"), needsPoster("text_color")},
         {}},
        {R"({"look": "Poster", "fill": "blak", "shade": 1})",
         {Issue(s + ".shade", "unknown_key", "Unknown key 'shade' in a card's style.", Catalogue::cardStyleKeys()),
          Issue(s + ".look", "invalid_value", "'Poster' is not allowed here.", Catalogue::cardLooks()),
          Issue(s + ".fill", "invalid_value", "'blak' is not allowed here. Did you mean 'black'?",
                Catalogue::cardFills()),
          needsPoster("fill")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CheckContext context;
        // Declares the key behind "$tint", so the bound colours are known to the binding checks.
        context.declared.stateTypes.insert("tint", "text");
        // The style goes in as raw JSON, which lets a case give a bare string in place of an
        // object. The joined bytes are a temporary that lives until the end of this statement,
        // long enough for them to be parsed.
        CardChecker(context).checkCards(
            parsed((R"([{"id": "main", "layout": {"text": "x"}, "style": )" + QByteArray(c.style) + "}]").constData()));
        expectIssues(context.errors, c.errors, "errors");
        // Hard-to-read text belongs here and not among the errors: the card still works, with
        // another text colour.
        expectIssues(context.warnings, c.warnings, "warnings");
    }
}

} // namespace
} // namespace merrowby
