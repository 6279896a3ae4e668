/*
 * Checks the drop zone part, including which action is handed the dropped files. A case gives the
 * part, the declared actions and whether the card is a show_ui one; PartChecker then walks the
 * part at "p". The test reads two results from the same context: the errors and the implicit
 * arguments recorded for actions.
 */
#include "core/validate/CheckDropZone_p.h"
#include "core/validate/CheckParts_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;

// Shared by the cases without 'on'. Their suggestions differ, because they list the declared
// actions and are empty when there are none.
const QString needsOn = "A drop zone needs \"on\": the action that gets the files as $args.files";

// Each case checks one part at "p"; `actions` are the declared actions (none take args).
TEST(CheckDropZoneTest, TextsAcceptAndAction)
{
    // Leaving out filesGoTo states that no action may be given files, as it is compared in every
    // case.
    struct Case {
        const char* part;
        QStringList actions;
        bool showUI;
        std::vector<Expected> expected;
        QStringList filesGoTo = {}; // the actions that get $args.files
    };
    // An unknown action is not given files: 'impot' gets its finding, and filesGoTo stays empty
    // although 'import' exists.
    const std::vector<Case> cases{
        {R"({"drop": "Drop photos", "on": "import", "accept": ["image"], "multiple": true, "max": 5,
             "hint": "{$now}", "icon": "photo", "size": "l", "disabled": false})",
         {"import"},
         false,
         {},
         {"import"}},
        {R"({"drop": "Drop", "size": "xl", "on": "impot"})",
         {"import"},
         false,
         {{"p.size", "invalid_value", "'xl' is not allowed here. Did you mean 'l'?", QStringList{"s", "m", "l"}},
          {"p.on", "unknown_action", "Action 'impot' does not exist. Did you mean 'import'?", QStringList{"import"}}}},
        {R"({"drop": "Drop"})",
         {"import", "export"},
         false,
         {{"p.on", "missing_key", needsOn, QStringList{"export", "import"}}}},
        {R"({"drop": "Drop"})", {}, false, {{"p.on", "missing_key", needsOn, QStringList{}}}},
        // In a show_ui card the texts, size and accept list are checked, and then only the refusal.
        {R"({"drop": "$nope", "accept": [], "size": "s"})",
         {},
         true,
         {{"p.drop", "unknown_root",
           "'$nope' is not a state key, step result or built-in root. Pass it in the request's \"state\".",
           QStringList{"$ui.<name>", "$now"}},
          {"p.accept", "invalid_value",
           "'accept' lists at least one kind, extension or type. Leave it out to take any file",
           QStringList{"image", "video", "audio", "pdf", "text", "json", "csv", "archive", ".<ext>",
                       "<type identifier like public.json>"}},
          {"p", "not_in_show_ui", "show_ui cards can't take files. Put the drop zone in the app's card"}}},
        {R"({"drop": "Drop", "max": 2, "on": 4})",
         {"import"},
         false,
         {{"p.max", "not_for_this_kind", "'max' caps how many files come at once, so it goes with \"multiple\": true"},
          {"p.on", "wrong_type", "Expected text, found number 4"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CheckContext context(JSONValue(), {}, c.showUI);
        context.declared.actionNames = c.actions;
        // The expected suggestions rely on this order: the case that declares import and then
        // export expects export first.
        context.declared.actionNames.sort();
        // The empty entry declares the action as one that takes no arguments of its own.
        for (const QString& action : c.actions)
            context.declared.actionArgs[action] = {};
        PartChecker(context).checkPart(parsed(c.part), QStringLiteral("p"), 0, {});
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        QStringList filesGoTo;
        for (auto entry = context.implicitArgs.cbegin(); entry != context.implicitArgs.cend(); ++entry) {
            // Looks for "files" alone, so other implicit arguments don't affect the result. No
            // case expects more than one action, so the order of this walk doesn't matter.
            if (entry.value().count(QStringLiteral("files")))
                filesGoTo.append(entry.key());
        }
        EXPECT_EQ(filesGoTo, c.filesGoTo);
    }
}

} // namespace
} // namespace merrowby
