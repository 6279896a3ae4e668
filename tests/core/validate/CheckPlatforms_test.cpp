/*
 * Checks how a document's platform limits work out on the Mac and on the phone. The first test
 * looks at the lists themselves: "platforms" on a part and "runs_on" on an action. The second
 * follows the cards that each platform shows and expects an error for a card left blank there, or
 * a warning for a control whose action can't run there. Both tests compare complete findings, with
 * message and allowed values, for the document sections they ask about.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckPlatforms_p.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace {

using WholeDocument::E;
using WholeDocument::findings;
using WholeDocument::W;

// Expected as the allowed list where a name or an empty list is refused and where a card is blank;
// macos comes first, and the order counts in the comparison.
const QStringList both{"macos", "ios"};

TEST(CheckPlatformsTest, PlatformListsAndRunsOn)
{
    struct Case {
        const char* members;
        std::vector<std::string> found;
    };
    // Refusing a name doesn't stop the repeat check: in ["tv", "tv"] index 0 gets one error and
    // index 1 gets two. An empty platforms list is an error, not a way to say everywhere. For
    // runs_on the steps set the outer bound: pop_out leaves macos alone, so listing ios widens it,
    // and the allowed list holds what the steps leave.
    const Case cases[] = {
        {R"({"cards": [{"id": "main", "layout": {"text": "Hi", "platforms": ["macos", "macos", "ios"]}}]})",
         {E("cards[0].layout.platforms[1]", "invalid_value", "'macos' is listed twice")}},
        {R"({"cards": [{"id": "main", "layout": {"text": "Hi", "platforms": ["tv", "tv"]}}]})",
         {E("cards[0].layout.platforms[0]", "invalid_value", "'tv' is not allowed here.", both),
          E("cards[0].layout.platforms[1]", "invalid_value", "'tv' is not allowed here.", both),
          E("cards[0].layout.platforms[1]", "invalid_value", "'tv' is listed twice")}},
        {R"({"cards": [{"id": "main", "layout": {"column": [{"text": "Hi", "platforms": []}]}}]})",
         {E("cards[0].layout.column[0].platforms", "invalid_value", "List at least one platform, or leave the key out",
            both)}},
        // A step that only the Mac runs can't be widened to the phone.
        {R"({"actions": {"warn": {"steps": [{"pop_out": true}], "runs_on": ["macos", "ios"]}}})",
         {E("actions.warn.runs_on", "runs_on_widens",
            "Action 'warn' has a step that doesn't run on iPhone, so \"runs_on\" can't list 'ios'. \"runs_on\" only "
            "narrows where an action runs; leave it out to use what the steps allow",
            QStringList{"macos"})}},
        {R"({"permissions": ["notify"], "actions": {"warn": {"steps": [{"notify": "x"}], "runs_on": "ios"}}})",
         {E("actions.warn.runs_on", "wrong_type",
            "Expected a list of platforms like [\"macos\"], found string 'ios'")}},
        // An empty list of steps still has its runs_on looked at; a steps text has not.
        {R"({"actions": {"warn": {"steps": [], "runs_on": ["ios", "ios"]}}})",
         {E("actions.warn.steps", "no_steps", "An action needs at least one step"),
          E("actions.warn.runs_on[1]", "invalid_value", "'ios' is listed twice")}},
        {R"({"actions": {"warn": {"steps": "notify", "runs_on": []}}})",
         {E("actions.warn.steps", "wrong_type", "Expected an array of steps, found string 'notify'")}},
    };
    for (const Case& c : cases) {
        // All cases share one assertion, so the document is put into the failure message to tell
        // which of them failed.
        SCOPED_TRACE(c.members);
        // The whole vectors are compared, so an extra finding or a changed order fails as well as
        // a wrong text.
        EXPECT_EQ(findings(c.members, {"cards", "actions"}), c.found);
    }
}

// Message for a control whose action is kept off the Mac. In these cases "runs_on" is what keeps
// it off, so removing that key is one of the remedies offered.
QString offOnMac(const QString& action)
{
    return QStringLiteral("This runs '") + action
           + QStringLiteral("', which can't run on Desktop, so it's off there. Add \"platforms\": [\"ios\"] to it, or "
                            "remove '")
           + action + QStringLiteral("'s \"runs_on\"");
}

// The phone's counterpart to the message above, with another remedy: the action is held back by a
// pop_out step, so there is no "runs_on" to remove, and a separate phone card is suggested
// instead.
QString offOnPhone(const QString& action)
{
    return QStringLiteral("This runs '") + action
           + QStringLiteral("', which can't run on iPhone, so it's off there. Add \"platforms\": [\"macos\"] to it, "
                            "or give the phone its own card in views.phone");
}

// The views decide which cards are looked at for which platform; a card's own parts are then
// filtered by their "platforms" before their actions are considered.
TEST(CheckPlatformsTest, ShownCardsOnEachPlatform)
{
    // Names the card, so it fits just the cases whose blank card is 'main'.
    const QString emptyOnMac =
        QStringLiteral("Card 'main' shows on Desktop, but every part in it has \"platforms\" without 'macos', so it "
                       "would be blank there. Remove \"platforms\" from one part, or give Desktop its own card");
    struct Case {
        const char* members;
        std::vector<std::string> found;
    };
    // Order matters throughout: a card's toolbar is reported before its layout. In the case with
    // tabs, the Mac shows a then b and the phone b then a, so phone_only is reported at a's and
    // b's first buttons, then mac_only at the second buttons of b and a. That makes four warnings;
    // the third button in a also runs mac_only but is limited to macos, so the phone never meets
    // it.
    const Case cases[] = {
        // Blank on the Mac: its button is then not looked at.
        {R"({"cards": [{"id": "main", "layout": {"column": [{"button": "Go", "on": "warn", "platforms": ["ios"]}]}}]})",
         {E("cards[0].layout", "empty_on", emptyOnMac, both)}},
        {R"({"cards": [{"id": "main", "layout": {"column": [{"text": "a", "platforms": ["ios"]},
                                                           {"text": "b", "platforms": ["macos"]}]}}]})",
         {}},
        // An action only the phone runs, on the card the Mac shows first.
        {R"({"cards": [{"id": "main", "layout": {"column": [{"button": "Go", "on": "warn"}]},
                        "toolbar": [{"label": "Go", "icon": "bolt", "on": "warn"}]}],
             "actions": {"warn": {"steps": [{"notify": "x"}], "runs_on": ["ios"]}}})",
         {W("cards[0].toolbar[0]", "not_runnable_on",
            "This runs 'warn', which can't run on Desktop, so it's off there. Add \"platforms\": [\"ios\"] to it, or "
            "remove 'warn's \"runs_on\"",
            QStringList{"ios"}),
          W("cards[0].layout.column[0]", "not_runnable_on",
            "This runs 'warn', which can't run on Desktop, so it's off there. Add \"platforms\": [\"ios\"] to it, or "
            "remove 'warn's \"runs_on\"",
            QStringList{"ios"})}},
        // The phone's card runs an action only the Mac runs.
        {R"({"cards": [{"id": "main", "layout": {"text": "Hi"}},
                       {"id": "pocket", "layout": {"button": "Out", "on": "out", "platforms": ["ios"]}}],
             "views": {"phone": {"card": "pocket"}},
             "actions": {"warn": {"steps": [{"notify": "x"}]}, "out": {"steps": [{"pop_out": true}]}}})",
         {W("cards[1].layout", "not_runnable_on",
            "This runs 'out', which can't run on iPhone, so it's off there. Add \"platforms\": [\"macos\"] to it, or "
            "give the phone its own card in views.phone",
            QStringList{"macos"})}},
        // An app the phone can't run: no iPhone card is looked at, so its Mac-only button draws nothing.
        {R"({"permissions": ["clipboard.read"], "sync": "never", "sources": {"clip": {"clipboard": {}}},
             "cards": [{"id": "main", "layout": {"text": "$clip"}},
                       {"id": "pocket", "layout": {"button": "Out", "on": "out", "platforms": ["ios"]}}],
             "views": {"phone": {"card": "pocket"}},
             "actions": {"warn": {"steps": [{"notify": "x"}]}, "out": {"steps": [{"pop_out": true}]}}})",
         {W("views.phone", "not_runnable_on",
            "This app can't run on iPhone: source 'clip' doesn't run on iPhone. The phone shows this card as a "
            "preview with sample values, and its buttons are off")}},
        // Two cards shown on both platforms, the Mac's tabs in one order and the phone's in the
        // other: each card is walked once, and its uses are told in the order the platforms show
        // the cards; a part the phone leaves out runs nothing there.
        {R"({"cards": [{"id": "a", "layout": {"column": [{"button": "P", "on": "phone_only"},
                                                        {"button": "M", "on": "mac_only"},
                                                        {"button": "H", "on": "mac_only", "platforms": ["macos"]}]}},
                       {"id": "b", "layout": {"column": [{"button": "Q", "on": "phone_only"},
                                                        {"button": "N", "on": "mac_only"}]}}],
             "views": {"floating": {"tabs": [{"card": "a", "label": "A"}, {"card": "b", "label": "B"}]},
                       "phone": {"tabs": [{"card": "b", "label": "B"}, {"card": "a", "label": "A"}]}},
             "actions": {"phone_only": {"steps": [{"notify": "x"}], "runs_on": ["ios"]},
                         "mac_only": {"steps": [{"pop_out": true}]}}})",
         {W("cards[0].layout.column[0]", "not_runnable_on", offOnMac("phone_only"), QStringList{"ios"}),
          W("cards[1].layout.column[0]", "not_runnable_on", offOnMac("phone_only"), QStringList{"ios"}),
          W("cards[1].layout.column[1]", "not_runnable_on", offOnPhone("mac_only"), QStringList{"macos"}),
          W("cards[0].layout.column[1]", "not_runnable_on", offOnPhone("mac_only"), QStringList{"macos"})}},
        // A card shown first and in the notch is looked at once on the Mac.
        {R"({"cards": [{"id": "main", "layout": {"button": "Go", "on": "warn"}}],
             "views": {"notch": {"card": "main"}},
             "actions": {"warn": {"steps": [{"notify": "x"}], "runs_on": ["ios"]}}})",
         {W("cards[0].layout", "not_runnable_on",
            "This runs 'warn', which can't run on Desktop, so it's off there. Add \"platforms\": [\"ios\"] to it, or "
            "remove 'warn's \"runs_on\"",
            QStringList{"ios"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // The actions section isn't asked for: several documents run notify steps without
        // declaring that permission, and what is said about the actions themselves isn't the
        // subject here.
        EXPECT_EQ(findings(c.members, {"cards", "views", "sources"}), c.found);
    }
}

} // namespace
} // namespace merrowby
