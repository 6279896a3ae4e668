/*
 * Checks how an app is drawn as a framed card and as a tile in a list, by comparing the texts,
 * symbols and drawings found in the view tree. The views hold no selection or open state of their
 * own: both are read and written through bindings that the tests back with shared values. A press
 * therefore changes the shared value, and the test builds body() again to see its effect.
 */
#include "core/shell/AppCardView.h"
#include "core/shell/AppTile.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestJson::json;

AppFace face(const char* document)
{
    AppFace app;
    app.id = QStringLiteral("tea");
    app.valid = true;
    app.document = json(document);
    app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    return app;
}

// The first card's title equals the app's name, so it is dropped and "Tea" is drawn once, in the
// header.
const char* tabbedApp = R"({"name": "Tea", "cards": [
    {"id": "brew", "layout": {"column": [{"text": "Tea"}, {"text": "Brewing"}]}},
    {"id": "log", "layout": {"text": "History"}}]})";

TEST(AppCardViewTest, TabsShowWithASelectionAndTwoOrMoreAndChooseTheCard)
{
    AppCardView card;
    card.app = face(tabbedApp);
    card.tabs = {{QStringLiteral("brew"), QStringLiteral("Brew"), std::nullopt},
                 {QStringLiteral("log"), QStringLiteral("Log"), std::nullopt}};
    // The card's own title repeats the app's name and goes; without a binding no tab row.
    EXPECT_EQ(view::Inspector(card.body()).texts(), QStringList({"Tea", "Brewing"}));

    auto chosen = std::make_shared<QString>(QStringLiteral("brew"));
    // Pressing a tab writes to this string and nothing else. The card to draw comes from cardID,
    // which the test copies over by hand after the press.
    card.tabSelection = view::Binding<QString>{[chosen] { return *chosen; }, [chosen](QString v) { *chosen = v; }};
    card.cardID = *chosen;
    view::Inspector withTabs(card.body());
    EXPECT_EQ(withTabs.texts(), QStringList({"Tea", "Brew", "Log", "Brewing"}));
    EXPECT_TRUE(withTabs.press(QStringLiteral("Log")));
    EXPECT_EQ(*chosen, QStringLiteral("log"));
    card.cardID = *chosen;
    EXPECT_EQ(view::Inspector(card.body()).texts(), QStringList({"Tea", "Brew", "Log", "History"}));

    // One tab is left, so the row disappears although the binding is still set. The card chosen by
    // cardID stays "log".
    card.tabs.pop_back();
    EXPECT_EQ(view::Inspector(card.body()).texts(), QStringList({"Tea", "History"}));
}

TEST(AppCardViewTest, TheAccentGlowIsDrawnOnlyWhileTheStatusIsInTheAccentTone)
{
    const auto drawings = [](const char* document) {
        AppCardView card;
        card.app = face(document);
        // The Inspector is a temporary that lasts until the end of the return expression, so the
        // elements found are still valid when they are counted. All drawings in the tree are
        // counted: the two cases with 0 show that the rest of the card has none to confuse with
        // the glow.
        return view::findAll(view::Inspector(card.body()).root(),
                             [](const view::Element& e) { return e.kind() == view::Kind::Drawing; })
            .size();
    };
    const struct {
        const char* document;
        std::size_t glows;
    } cases[] = {
        {R"({"name": "Tea", "views": {"menubar": {"label": "3", "label_tone": "accent"}},
             "cards": [{"id": "main", "layout": {"text": "Tea"}}]})",
         1},
        {R"({"name": "Tea", "views": {"menubar": {"label": "3", "label_tone": "warn"}},
             "cards": [{"id": "main", "layout": {"text": "Tea"}}]})",
         0},
        {R"({"name": "Tea", "cards": [{"id": "main", "layout": {"text": "Tea"}}]})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(drawings(c.document), c.glows);
    }
}

TEST(AppTileTest, ARowAppOpensFromItsHeaderACardAppAlwaysShowsItsCard)
{
    auto open = std::make_shared<bool>(false);
    AppTile tile;
    // The "in_menu" value "row" is what makes this app a row; the same document without it,
    // further down, is drawn as a card.
    tile.app = face(R"({"name": "Tea", "views": {"menubar": {"label": "Ready", "in_menu": "row"}},
                        "cards": [{"id": "a", "layout": {"text": "Inside"}}]})");
    tile.expanded = view::Binding<bool>{[open] { return *open; }, [open](bool v) { *open = v; }};
    EXPECT_TRUE(AppTile::isRow(tile.app.document));
    view::Inspector row(tile.body());
    // While the row is closed, the card's text "Inside" is missing.
    EXPECT_EQ(row.texts(), QStringList({"Tea", "Ready"}));
    EXPECT_TRUE(view::symbols(row.root()).contains(QStringLiteral("chevron.right")));
    ASSERT_TRUE(row.find(QStringLiteral("tileHeader")));
    // The header's whole row is the button that opens it.
    bool pressed = false;
    // The button is found by the start of its label, since the label may go on after the name.
    // Leaving the loop after the first match keeps a second press from closing the row again.
    for (const view::ButtonInfo& button : row.buttons())
        if (button.label.startsWith(QStringLiteral("Tea"))) {
            pressed = row.press(button.label);
            break;
        }
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(*open);
    // The open state is read through the binding when the body is built, so a new body is needed
    // to show the card.
    row.update(tile.body());
    EXPECT_EQ(row.texts(), QStringList({"Tea", "Ready", "Inside"}));

    tile.app.document = json(R"({"name": "Tea", "views": {"menubar": {"label": "Ready"}},
                                 "cards": [{"id": "a", "layout": {"text": "Inside"}}]})");
    *open = false;
    // The binding says closed here, yet the card's text is drawn and there is no header to press.
    view::Inspector card(tile.body());
    EXPECT_EQ(card.texts(), QStringList({"Tea", "Ready", "Inside"}));
    EXPECT_FALSE(card.find(QStringLiteral("tileHeader")));
}

} // namespace
} // namespace merrowby
