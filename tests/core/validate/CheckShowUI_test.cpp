/*
 * Checks requests for a show_ui card, which stand alone without an app around them. requestErrors
 * gives a request an empty document and a context in show_ui mode, runs ShowUIChecker with the
 * table from withButtons, and returns the errors as text lines. The cases cover the request's own
 * keys, the limits on title and timeout, the state the card reads and the rule that the user must
 * be able to answer. The last test runs the catalogue's example through the same path and one
 * request through the public entry, Validator::checkShowUI.
 */
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckShowUI_p.h"
#include "core/validate/Validator.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// The part walk's table with a button part that is a button and nothing more, so that these
// cases don't depend on the rest of the button part's check.
const PartChecker::KindChecks& withButtons()
{
    // The lambda is called on the spot and the result kept in a static, so the table is built
    // once, on first use, and the returned reference stays valid for later calls.
    static const PartChecker::KindChecks kinds = [] {
        PartChecker::KindChecks table = PartChecker::kindChecks();
        // A table that already has a check for buttons keeps it; the plain one is added just where
        // there is none.
        if (!table.contains("button"))
            table.insert("button", [](PartChecker& parts, const PartChecker::Site& site) {
                // Works on the context of the part walk, so a button's errors land in the same
                // list as those of the parts around it.
                ButtonChecker(parts.context()).checkButton(site.part, site.path, site.context);
            });
        return table;
    }();
    return kinds;
}

// Returns errors alone; a warning would go unnoticed by these tests.
std::vector<std::string> requestErrors(const JSONValue& request)
{
    // The document is empty because a request has no app behind it. The last argument turns on
    // show_ui mode, in which app features such as actions are refused. The errors collect in this
    // context, so it has to outlive the checker.
    CheckContext context(JSONValue(), {}, true);
    ShowUIChecker(context, withButtons()).checkRequest(request);
    return lines(context.errors);
}

// Reported on the card as a whole, in addition to errors about single buttons: the "Go" button
// without "submit" gets a missing_key of its own and also leaves the card with this one.
const QString noSubmit = QStringLiteral("A show_ui card needs at least one button with \"submit\" (e.g. { \"button\": "
                                        "\"Done\", \"submit\": \"done\" }), or the user can't answer");

TEST(CheckShowUITest, Requests)
{
    // The longest title that passes; the next one is a character too long, so the two pin the
    // limit from both sides.
    const QString title80(80, u'a');
    const QString title81(81, u'a');
    // The smallest card that passes, as a bare member without the closing brace. Cases about other
    // keys append it, so that their expected errors are not mixed with errors about the card.
    const QString done = QStringLiteral(R"("card": {"button": "Done", "submit": "done"})");
    // An empty path in an expected error stands for the request itself.
    struct Case {
        QString request;
        std::vector<Expected> errors;
    };
    // A timeout of 3600 passes, 0 and 7200.5 don't, and the messages give the range as 1 to 3600.
    // Unknown keys are reported in name order: 'titel' comes before 'zz' although the text has
    // them reversed. A request that isn't an object gets one error and no complaints about missing
    // keys.
    const Case cases[] = {
        {R"({"title": ")" + title80 + R"(", "timeout": 3600, "state": {"n": 2},)"
             + R"("card": {"column": [{"text": "{$n} left"}, {"button": "Done", "submit": "done"}]}})",
         {}},
        {R"("ask")",
         {{"", "wrong_type",
           "Expected a show_ui request like { \"title\": \"…\", \"card\": { \"column\": [...] } }, found string "
           "'ask'"}}},
        {R"({})",
         {{"title", "missing_key", "A show_ui request needs 'title'"},
          {"card", "missing_key", "A show_ui request needs 'card'"}}},
        {R"({"title": ")" + title81 + R"(", "timeout": 0, )" + done + "}",
         {{"title", "too_long", "Text is 81 characters; the limit is 80"},
          {"timeout", "out_of_range", "0 is too small; the minimum is 1"}}},
        {R"({"title": "t", "timeout": 7200.5, "zz": 1, "titel": 2, )" + done + "}",
         {{"titel", "unknown_key", "Unknown key 'titel' in a show_ui request. Did you mean 'title'?",
           Catalogue::showUIKeys()},
          {"zz", "unknown_key", "Unknown key 'zz' in a show_ui request.", Catalogue::showUIKeys()},
          {"timeout", "out_of_range", "7200.5 is too large; the maximum is 3600"}}},
        // An app's card shape is refused whole.
        {R"({"title": "t", "card": {"id": "main", "layout": {"button": "Go", "on": "go"}}})",
         {{"card", "invalid_card",
           "In show_ui, 'card' is the part itself, e.g. \"card\": { \"column\": [...] }, not { \"id\": …, \"layout\": "
           "… }"}}},
        {R"({"title": "t", "card": {"button": "Go", "on": "go"}})",
         {{"card.on", "not_in_show_ui", "show_ui cards have no actions. Use \"submit\": \"<answer id>\" instead"},
          {"card.submit", "missing_key",
           "A show_ui button needs \"submit\": \"<answer id>\"; the agent receives it as 'button'"},
          {"card", "no_submit", noSubmit}}},
        // A badly named key still resolves for the card.
        {R"({"title": "t", "state": {"1st": 1}, "card": {"column": [{"text": "$1st"}]}})",
         {{"state.1st", "invalid_name",
           "State key '1st' must start with a letter or '_' and use only letters, digits, '_' or '-' (max 40)"},
          {"card", "no_submit", noSubmit}}},
        {R"({"title": "t", "state": [], )" + done + "}",
         {{"state", "wrong_type",
           "Expected an object of values the card can read, e.g. { \"pending\": [...] }, found an array"}}},
        // Context menus and drags need an app.
        {R"({"title": "t", "card": {"column": [{"text": "a", "context_menu": [], "drag": "$x"}, )"
         R"({"button": "Done", "submit": "done"}]}})",
         {{"card.column[0].context_menu", "not_in_show_ui", "show_ui cards have no actions"},
          {"card.column[0].drag", "not_in_show_ui", "show_ui cards can't be dragged from"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const std::optional<JSONValue> request = JSONValue::parse(c.request);
        // A case with a JSON mistake ends the test here, before the empty optional would be
        // dereferenced on the next line.
        ASSERT_TRUE(request);
        EXPECT_EQ(requestErrors(*request), lines(c.errors));
    }
}

TEST(CheckShowUITest, TheCataloguesExampleIsValid)
{
    const JSONValue example = AgentCatalogue::document()["show_ui"]["example"];
    // Without this check, a renamed or missing catalogue entry would show up as a confusing list
    // of errors instead of at its cause.
    ASSERT_TRUE(example.isObject());
    EXPECT_EQ(requestErrors(example), std::vector<std::string>{});
    // The entry checks with the walk's own table.
    EXPECT_EQ(ValidatorTestSupport::placesAndCodes(
                  Validator::checkShowUI(parsed(R"({"title": "t", "card": {"text": "$x"}})")).errors),
              (ValidatorTestSupport::PlacesAndCodes{{"card.text", "unknown_root"}, {"card", "no_submit"}}));
}

} // namespace
} // namespace merrowby
