/*
 * Runs short app documents through findings and compares the result, entry by entry, with a list
 * built by E and W. Tests of views go through viewFindings, which adds a fixed set of cards for
 * the views to name; the style test passes its members directly. The comparison covers the whole
 * list, so an extra, missing or reordered finding fails a row just as a changed message does.
 * Where suggestions come from a fixed vocabulary, the rows mostly take them from Catalogue, so a
 * change to those lists needs no edit here.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckViews_p.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using WholeDocument::E;
using WholeDocument::findings;
using WholeDocument::W;

// Cards "today" (with params), "log", "main" and "stats" for the views to open.
const char* const cards = R"("cards": [{"id": "main", "layout": {"text": "x"}}, {"id": "log", "layout": {"text": "x"}},
                                      {"id": "stats", "layout": {"text": "x"}},
                                      {"id": "today", "layout": {"text": "$params.day"}, "params": {"day": "text"}}])";

// Puts the given views beside the fixed cards, because the card names in a view are judged against
// the cards of the same document. A row then writes just the value of "views", which may also be
// of the wrong type, such as "[]".
std::vector<std::string> viewFindings(const QString& views)
{
    // Joined as plain text, so views must be one complete JSON value: "{}" becomes {"cards":
    // [...], "views": {}}.
    const QString members =
        QStringLiteral("{") + QString::fromUtf8(cards) + QStringLiteral(", \"views\": ") + views + QStringLiteral("}");
    // The UTF-8 bytes are a temporary that lasts until findings returns; the result holds its own
    // strings and doesn't depend on them.
    return findings(members.toUtf8().constData(), {"views"});
}

// A problem in one view doesn't hide those in the next: one row gets a finding for menubar, phone
// and notch together. Several rows cover keys that depend on each other: label_icon, label_fill
// and an in_menu of "row" need a label, and label_text needs a label_fill.
TEST(CheckViewsTest, Views)
{
    // Same order as in cards, not alphabetical; the suggestions of unknown_card are expected in
    // this order.
    const QStringList cardIDs{"main", "log", "stats", "today"};
    struct Case {
        const char* views;
        // The "Did you mean" endings agree with the limits of CheckWords::closest: "loud" is two
        // edits from "good", within reach for a word of four letters, while "huge" and "glass" are
        // near no allowed word and get no ending.
        std::vector<std::string> expected;
    };
    // The order of the expected entries is not that of the JSON. phone comes before notch though
    // written after it, and in the menubar view icon and label come before in_menu. E entries
    // stand before W entries, so a notch error precedes a menubar warning.
    const Case cases[] = {
        {"[]", {E("views", "wrong_type", "Expected an object, found an array")}},
        {"{}",
         {E("views", "no_views",
            "Add \"menubar\", \"floating\", \"phone\" and/or \"notch\", or leave out \"views\" to get a menubar view "
            "of the first card",
            Catalogue::viewTypes())}},
        {R"({"dock": {}, "phone": 3})",
         {E("views.dock", "unknown_key", "Unknown key 'dock' in views.", Catalogue::viewTypes()),
          E("views.phone", "wrong_type", "Expected an object, found number 3")}},
        {R"({"menubar": {"card": "today"}, "notch": {"card": "todya"}, "phone": {"card": 1}})",
         {E("views.menubar.card", "card_needs_params",
            "Card 'today' has \"params\", so it only opens from an open_card step that gives them. Show a card "
            "without params here"),
          E("views.phone.card", "wrong_type", "Expected text, found number 1"),
          E("views.notch.card", "unknown_card", "Card 'todya' doesn't exist. Did you mean 'today'?", cardIDs)}},
        // Keys another view takes are reported but still judged; tabs only where allowed.
        {R"({"menubar": {"pin": true, "tabs": [], "width": "huge"}})",
         {E("views.menubar.pin", "unknown_key", "Unknown key 'pin' in the menubar view.",
            Catalogue::viewKeys().value("menubar")),
          E("views.menubar.tabs", "unknown_key", "Unknown key 'tabs' in the menubar view.",
            Catalogue::viewKeys().value("menubar")),
          E("views.menubar.width", "unknown_key", "Unknown key 'width' in the menubar view.",
            Catalogue::viewKeys().value("menubar")),
          E("views.menubar.width", "invalid_value", "'huge' is not allowed here.", Catalogue::widths())}},
        {R"({"menubar": {"label_icon": "bolt", "label_fill": "blue", "in_menu": "row"}})",
         {W("views.menubar.label_icon", "icon_without_label",
            "\"label_icon\" is the status's icon, but this menubar view has no \"label\", so there's no status to "
            "show it. Add a short \"label\" or remove \"label_icon\"."),
          W("views.menubar.label_fill", "fill_without_label",
            "\"label_fill\" colours the status, but this menubar view has no \"label\". Add a short \"label\" or "
            "remove \"label_fill\"."),
          W("views.menubar.in_menu", "row_without_label",
            "A \"row\" shows the app's icon, name and status, but this menubar view has no \"label\", so the row "
            "shows only the name. Add a short \"label\" (e.g. \"{$count} open\") or use \"card\".")}},
        {R"({"menubar": {"label": "On", "label_fill": "yellow", "label_text": "white"},
             "notch": {"label": "x", "label_tone": "loud"}})",
         {E("views.notch.label_tone", "invalid_value", "'loud' is not allowed here. Did you mean 'good'?",
            Catalogue::tones()),
          W("views.menubar.label_text", "hard_to_read",
            "'white' text is hard to read on a 'yellow' fill, so it shows as black instead. Use \"auto\" or another "
            "colour.")}},
        {R"({"menubar": {"label": "On", "label_fill": "good", "label_text": "green"}})",
         {W("views.menubar.label_text", "hard_to_read",
            "'green' text is hard to read on a 'good' fill, so it shows as white instead. Use \"auto\" or another "
            "colour.")}},
        // Bound colours are never compared; "auto" reads on anything.
        {R"({"menubar": {"label": "$now", "label_fill": "$now | tone", "label_text": "white", "label_tone": "$now"}})",
         {}},
        {R"({"menubar": {"label": "On", "label_fill": "yellow", "label_text": "auto"}})", {}},
        {R"({"menubar": {"label": "On", "label_text": "white"}})",
         {W("views.menubar.label_text", "text_without_fill",
            "\"label_text\" is the status's text colour on its \"label_fill\", and there's no fill. Add \"label_fill\" "
            "(e.g. \"blue\") or remove \"label_text\".")}},
        {R"({"menubar": {"in_menu": "list", "label": "$nope", "icon": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
             "floating": {"chrome": "glass", "pin": "yes"}})",
         {E("views.menubar.icon", "too_long", "Text is 81 characters; the limit is 80"),
          E("views.menubar.label", "unknown_root",
            "'$nope' is not a state key, step result or built-in root. Declare it under \"state\", or fill it with a "
            "source.",
            QStringList{"$running.<action>", "$now"}),
          E("views.menubar.in_menu", "invalid_value", "'list' is not allowed here.", Catalogue::inMenu()),
          E("views.floating.chrome", "invalid_value", "'glass' is not allowed here.", Catalogue::chromes()),
          E("views.floating.pin", "wrong_type", "Expected true or false, found string 'yes'")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.views);
        // EXPECT_EQ lets the loop go on after a failure, so one run shows each failing row, with
        // its JSON given by the trace.
        EXPECT_EQ(viewFindings(QString::fromUtf8(c.views)), c.expected);
    }
}

// Tabs are still checked one by one when their number is out of range: six entries give the count
// error and also the errors of entries 3, 4 and 5. A "tabs" that isn't a list gets wrong_type and
// no count error.
TEST(CheckViewsTest, AppTabs)
{
    // "today" stays among the suggestions although its params keep it from being shown in a tab.
    const QStringList cardIDs{"main", "log", "stats", "today"};
    // %1 takes the number of entries written, malformed ones included: the row with five tabs and
    // a bare 7 says "not 6".
    const QString twoToFive = QStringLiteral("App tabs are 2 to 5 cards, not %1");
    struct Case {
        const char* views;
        std::vector<std::string> expected;
    };
    // A repeated card is reported at its later place, not at its first: "log" in tabs 0 and 3
    // gives tabs[3].card. This holds for unknown cards too, so the second "lgo" gets both
    // unknown_card and duplicate_id. Within a tab the findings on card come last, after those on
    // unknown keys, label and icon.
    const Case cases[] = {
        {R"({"floating": {"card": "main", "tabs": [{"card": "log", "label": "Log"}, {"card": "stats", "label": "S"}]}})",
         {E("views.floating.tabs", "conflict",
            "A view has 'card' or 'tabs', not both: with tabs the first tab is the card it opens on")}},
        {R"({"phone": {"tabs": []}})", {E("views.phone.tabs", "out_of_range", twoToFive.arg(0))}},
        {R"({"phone": {"tabs": [{"card": "log", "label": "Log"}]}})",
         {E("views.phone.tabs", "out_of_range", twoToFive.arg(1))}},
        {R"({"phone": {"tabs": {"card": "log"}}})",
         {E("views.phone.tabs", "wrong_type",
            "Expected a list like [{ \"card\": \"today\", \"label\": \"Today\", \"icon\": \"sun.max\" }, { \"card\": "
            "\"log\", \"label\": \"Log\" }], found an object")}},
        {R"({"phone": {"tabs": [{"card": "log", "label": "Log"}, {"card": "main", "label": "M"},
                                {"card": "stats", "label": "S"}, {"card": "log", "label": "L2"},
                                {"card": "main", "label": "M2"}, 7]}})",
         {E("views.phone.tabs", "out_of_range", twoToFive.arg(6)),
          E("views.phone.tabs[3].card", "duplicate_id", "Card 'log' is in two tabs"),
          E("views.phone.tabs[4].card", "duplicate_id", "Card 'main' is in two tabs"),
          E("views.phone.tabs[5]", "wrong_type",
            "Expected a tab like { \"card\": \"today\", \"label\": \"Today\", \"icon\": \"sun.max\" }, found number "
            "7")}},
        {R"({"floating": {"tabs": [{"card": "lgo", "label": "xxxxxxxxxxxxxxxxxxxxxxxxx", "hue": "red"},
                                   {"card": "lgo"}, {"card": "today", "label": "T", "icon": 3}]}})",
         {E("views.floating.tabs[0].hue", "unknown_key", "Unknown key 'hue' in an app tab.", Catalogue::appTabKeys()),
          E("views.floating.tabs[0].label", "too_long", "Text is 25 characters; the limit is 24"),
          E("views.floating.tabs[0].card", "unknown_card", "Card 'lgo' doesn't exist. Did you mean 'log'?", cardIDs),
          E("views.floating.tabs[1].label", "missing_key", "An app tab needs 'label'"),
          E("views.floating.tabs[1].card", "unknown_card", "Card 'lgo' doesn't exist. Did you mean 'log'?", cardIDs),
          E("views.floating.tabs[1].card", "duplicate_id", "Card 'lgo' is in two tabs"),
          E("views.floating.tabs[2].icon", "wrong_type", "Expected text, found number 3"),
          E("views.floating.tabs[2].card", "card_needs_params",
            "Card 'today' has \"params\", so it only opens from an open_card step. A tab shows a card without "
            "params")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.views);
        // viewFindings adds the cards, so names such as "log" resolve here and "lgo" has something
        // close to be compared with.
        EXPECT_EQ(viewFindings(QString::fromUtf8(c.views)), c.expected);
    }
}

// The accent must be "#" and exactly six hex digits, in either case; density is one word from a
// fixed list.
TEST(CheckViewsTest, Style)
{
    // One message serves each malformed text, whether the "#" is missing or the length is wrong.
    // An accent that isn't text at all, such as 3, gets wrong_type instead.
    const QString colour = QStringLiteral("'accent' is a hex colour like \"#2f6fed\"");
    struct Case {
        const char* members;
        std::vector<std::string> expected;
    };
    // The accents fail near the edges of the form: five digits, no "#", eight digits, and a stray
    // letter after six. In the "\n" row the JSON escape becomes a real line break, which a pattern
    // ending in "$" could let through, as that may match just before a final line break.
    const Case cases[] = {
        {R"({"style": {"accent": "#2F6FED", "density": "compact"}})", {}},
        {R"({"style": {"accent": "#2f6fe"}})", {E("style.accent", "invalid_value", colour)}},
        {R"({"style": {"accent": "2f6fed"}})", {E("style.accent", "invalid_value", colour)}},
        {R"({"style": {"accent": "#2f6fed80"}})", {E("style.accent", "invalid_value", colour)}},
        {R"({"style": {"accent": "#2f6fedx"}})", {E("style.accent", "invalid_value", colour)}},
        {R"({"style": {"accent": "#2f6fed\n"}})", {E("style.accent", "invalid_value", colour)}},
        {R"({"style": {"accent": 3}})", {E("style.accent", "wrong_type", "Expected text, found number 3")}},
        {R"({"style": {"density": "cozy"}})",
         {E("style.density", "invalid_value", "'cozy' is not allowed here.", Catalogue::densities())}},
        {R"({"style": {"density": "comfortble"}})",
         {E("style.density", "invalid_value", "'comfortble' is not allowed here. Did you mean 'comfortable'?",
            Catalogue::densities())}},
        {R"({"style": {"font": "serif"}})",
         {E("style.font", "unknown_key", "Unknown key 'font' in style.", QStringList{"accent", "density"})}},
        {R"({"style": "dark"})", {E("style", "wrong_type", "Expected an object, found string 'dark'")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // These documents have no cards, yet the expected lists hold style findings alone; the
        // first row expects none.
        EXPECT_EQ(findings(c.members, {"style"}), c.expected);
    }
}

} // namespace
} // namespace merrowby
