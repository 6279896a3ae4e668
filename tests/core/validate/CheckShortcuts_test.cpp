/*
 * Checks shortcuts on two levels. The first test hands single key texts to
 * ShortcutChecker::shortcutProblem and compares the returned problem, if there is one. The second
 * lays a "shortcuts" section over an app with three fixed actions, validates the whole document
 * and compares the findings under that section, in order and with their allowed values. The
 * actions matter because the findings depend on whether an action exists and takes args.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckShortcuts_p.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using WholeDocument::E;
using WholeDocument::findings;

// Starts with a space because the cases put the quoted key in front, as in "'ab'" + notAKey. It
// repeats the list of named keys word for word, so a change to the accepted keys has to be made
// here as well.
const QString notAKey = QStringLiteral(
    " is not a key. Use one letter, digit or punctuation mark, or one of: space, return, enter, escape, tab, "
    "delete, up, down, left, right, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12");

// Covers one key text at a time, apart from any document.
TEST(CheckShortcutsTest, KeyCombinations)
{
    // An empty problem means the keys are accepted. The global flag decides whether a modifier is
    // required: "f5" fails with it and passes without it.
    struct Case {
        const char* keys;
        bool global;
        std::optional<QString> problem;
    };
    // The text is read as pieces between plus signs, the last being the key. "mod+opt+" ends in an
    // empty key, while "mod++d" has an empty piece where a modifier belongs. In "mod+ +" both the
    // middle and the key are wrong, and the missing key is what gets reported. A message about one
    // modifier shows it in lower case ('cmd' for "Cmd"), but one that quotes the whole text keeps
    // its spelling ('F5').
    const Case cases[] = {
        {"Mod+Opt+D", true, std::nullopt},
        {"mod+opt+", true, "'mod+opt+' needs a key after the modifiers, e.g. \"mod+opt+d\""},
        {"", true, "'' needs a key after the modifiers, e.g. \"mod+opt+d\""},
        {"mod++d", true, "'' is not a modifier. Use mod (Ctrl), ctrl, opt, shift, e.g. \"mod+shift+2\""},
        {"Cmd+k", true, "'cmd' is not a modifier. Use mod (Ctrl), ctrl, opt, shift, e.g. \"mod+shift+2\""},
        {"mod+shift+mod+k", true, "'mod+shift+mod+k' repeats a modifier"},
        {"mod+pageup", true, "'pageup'" + notAKey},
        {"mod+ab", false, "'ab'" + notAKey},
        {"mod+ +", true, "'mod+ +' needs a key after the modifiers, e.g. \"mod+opt+d\""},
        {"f5", true, "Global shortcut 'f5' needs at least one modifier, e.g. \"mod+opt+f5\""},
        {"F5", true, "Global shortcut 'F5' needs at least one modifier, e.g. \"mod+opt+f5\""},
        {"f5", false, std::nullopt},
        {"mod+é", true, std::nullopt},
        {"mod+e\u0301", true, std::nullopt}, // one character of two code points
        {"mod+/", true, std::nullopt},
        {"ctrl+opt+shift+`", true, std::nullopt},
        {"mod+ß", true, std::nullopt},
        {"mod+٣", true, std::nullopt},
        {"mod+!", true, "'!'" + notAKey},
        {"mod+ ", true, "' '" + notAKey},
        {"mod+f13", true, "'f13'" + notAKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The cases hold UTF-8 bytes, some outside ASCII, so they are decoded explicitly.
        // Comparing two optionals also fails when one is empty and the other holds a text.
        EXPECT_EQ(ShortcutChecker::shortcutProblem(QString::fromUtf8(c.keys), c.global), c.problem);
    }
}

// Covers the section around the keys: "open", "actions", scopes, releases and args.
TEST(CheckShortcutsTest, Shortcuts)
{
    // A global shortcut without a modifier is reported with these as its allowed values.
    const QStringList modifiers = Catalogue::shortcutModifiers();
    // The members are a JSON object with a "shortcuts" key. The expected findings are the complete
    // list for that section, so an extra finding fails a case as surely as a missing one.
    struct Case {
        const char* members;
        std::vector<std::string> expected;
    };
    // Actions are reported in name order, not in document order: "add_note" comes before "warn"
    // although the JSON has them the other way round. A shortcut without a scope counts as global,
    // which is why plain "F5" on "note" is refused. In a list, each entry is judged alone: stop[0]
    // passes with its args, stop[1] lacks them, and stop[2] draws three findings.
    const Case cases[] = {
        {R"({"shortcuts": []})", {E("shortcuts", "wrong_type", "Expected an object, found an array")}},
        {R"({"shortcuts": {"opn": {}, "actions": 3}})",
         {E("shortcuts.opn", "unknown_key", "Unknown key 'opn' in shortcuts. Did you mean 'open'?",
            QStringList{"open", "actions"}),
          E("shortcuts.actions", "wrong_type", "Expected an object, found number 3")}},
        {R"({"shortcuts": {"open": {"keys": "mod+opt+d", "scope": "app", "at": "center"}}})",
         {E("shortcuts.open.at", "invalid_value",
            "at opens a quick panel from a global shortcut. Remove \"scope\": \"app\" or at", QStringList{"global"})}},
        // on_release on "open" is unknown there, yet still read.
        {R"({"shortcuts": {"open": {"keys": "mod+k", "on_release": "warn", "at": "top"}}})",
         {E("shortcuts.open.on_release", "unknown_key", "Unknown key 'on_release' in a shortcut.",
            QStringList{"keys", "scope", "at"}),
          E("shortcuts.open.at", "invalid_value", "'top' is not allowed here.", Catalogue::quickPanelPlaces())}},
        // An unknown scope is not global: keys without a modifier pass, at and on_release don't.
        {R"({"shortcuts": {"actions": {"warn": {"keys": "f5", "scope": "window", "on_release": "warn"}}}})",
         {E("shortcuts.actions.warn.scope", "invalid_value", "'window' is not allowed here.",
            Catalogue::shortcutScopes()),
          E("shortcuts.actions.warn.on_release", "invalid_value",
            "on_release works only on a global shortcut. Remove \"scope\": \"app\" or on_release",
            QStringList{"global"})}},
        {R"({"shortcuts": {"open": {"keys": 5}, "actions": {"warn": "mod+k", "add_note": []}}})",
         {E("shortcuts.open.keys", "wrong_type", "Expected text, found number 5"),
          E("shortcuts.actions.add_note", "unknown_action", "Action 'add_note' does not exist.",
            QStringList{"note", "stop", "warn"}),
          E("shortcuts.actions.add_note", "invalid_value",
            "A list of shortcuts for 'add_note' has 1 to 10 entries, each { \"keys\": …, \"args\": { … } }"),
          E("shortcuts.actions.warn", "wrong_type",
            "Expected a shortcut like { \"keys\": \"mod+opt+d\", \"scope\": \"global\" }, found string 'mod+k'")}},
        // An action with args: a single shortcut needs them, a list entry is left to the args check.
        {R"({"shortcuts": {"actions": {"note": {"keys": "mod+n"},
                                       "stop": [{"keys": "mod+1", "args": {"why": "done"}}, {"keys": "mod+2"},
                                                {"keys": "mod+3", "on_release": "note"}]}}})",
         {E("shortcuts.actions.note", "action_needs_args",
            "Action 'note' takes args, so its shortcut needs \"args\": { … } with values (or give it a list of "
            "shortcuts, each with its own args)"),
          E("shortcuts.actions.stop[1].args", "missing_args",
            "Action 'stop' needs args 'why', e.g. \"args\": { \"why\": \"$item.why\" }", QStringList{"why"}),
          E("shortcuts.actions.stop[2].on_release", "unknown_key", "Unknown key 'on_release' in a shortcut.",
            QStringList{"keys", "scope", "args"}),
          E("shortcuts.actions.stop[2].on_release", "action_needs_args",
            "Action 'note' takes args, so a shortcut can't run it"),
          E("shortcuts.actions.stop[2].args", "missing_args",
            "Action 'stop' needs args 'why', e.g. \"args\": { \"why\": \"$item.why\" }", QStringList{"why"})}},
        {R"({"shortcuts": {"actions": {"warn": {"keys": "mod+w"},
                                       "note": {"keys": "F5", "args": {"text": "x"}, "on_release": "stop"}}}})",
         {E("shortcuts.actions.note.keys", "invalid_shortcut",
            "Global shortcut 'F5' needs at least one modifier, e.g. \"mod+opt+f5\"", modifiers),
          E("shortcuts.actions.note.on_release", "action_needs_args",
            "Action 'stop' takes args, so a shortcut can't run it")}},
    };
    // One action without args and two with them, which gives both outcomes for a shortcut and for
    // on_release. Their names also appear as the allowed values of the unknown_action case, so
    // adding an action here changes that expectation.
    const char* const actions = R"({"actions": {"warn": {"steps": [{"notify": "x"}]},
                                                "note": {"args": {"text": "text"}, "steps": []},
                                                "stop": {"args": {"why": "text"}, "steps": []}}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // The parsed members are dereferenced at once, so each case has to be a JSON object. The
        // temporary lives until merging() has returned.
        const JSONValue document =
            WholeDocument::app(actions).merging(*ValidatorTestSupport::parsed(c.members).objectValue());
        EXPECT_EQ(findings(document, {"shortcuts"}), c.expected);
    }
}

} // namespace
} // namespace merrowby
