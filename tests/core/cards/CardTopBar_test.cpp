/*
 * Covers the bar at the top of a card: which toolbar entries become buttons, how they look, when
 * they are disabled, and how error lines and the Back button join them. Some checks read the
 * parsed CardToolbarButtons or errorLines directly; others draw the bar through an Inspector and
 * examine the resulting buttons and texts. Presses go through the inspector by label and end in
 * the shared call log. Changes to the context are made before a draw, which then shows their
 * effect.
 */
#include "core/cards/CardTopBar_p.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Entries 1 and 2 yield no button: one has no action and the other is not an object. "refresh"
// appears twice, which lets the tests see that state kept per action reaches both of its buttons.
const char* toolbar = R"([
    {"on": "refresh", "label": "Refresh {$name}", "icon": "arrow.clockwise", "args": {"who": "$name", "n": 2}},
    {"label": "no action", "icon": "xmark"},
    "not an object",
    {"on": "clear", "label": "Clear", "style": "destructive"},
    {"on": "refresh", "label": "Again", "icon": "$icon"}])";

struct Bar {
    // Must stay declared before context, which is built from it: members are initialised in
    // declaration order.
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    CardContext context;
    view::Inspector inspector{view::empty()};

    // Adds the name and icon that the toolbar's bindings read, so a test passes only the roots it
    // cares about.
    explicit Bar(JSONObject roots = {}, QHash<QString, QString> errors = {})
        : context(CardTesting::context(calls, CardTesting::scopeWith([&] {
                                           roots.insert(QStringLiteral("name"), "list");
                                           roots.insert(QStringLiteral("icon"), "star");
                                           return roots;
                                       }()),
                                       std::move(errors)))
    {}

    // Updates the same inspector each time, so a test can draw, change the context and draw again.
    void draw(std::optional<JSONValue> items, std::function<void()> onBack = {})
    {
        inspector.update(CardTopBar{std::move(items), context, std::move(onBack)}.body());
    }
};

TEST(CardTopBarTest, ToolbarButtonsReadTheirEntries)
{
    Bar bar;
    const CardToolbarButtons buttons = CardToolbarButtons::toolbar(json(toolbar), bar.context);
    ASSERT_EQ(buttons.items.size(), 3u);
    // An id is the entry's position in the document's list, not among the kept buttons, so the
    // skipped entries leave a gap: 0, 3, 4.
    EXPECT_EQ(buttons.items[0].id, 0);
    EXPECT_EQ(buttons.items[1].id, 3);
    EXPECT_EQ(buttons.items[2].id, 4);
    EXPECT_EQ(buttons.items[2].icon, QStringLiteral("star"));
    EXPECT_TRUE(buttons.items[1].destructive);
    // A single object is not taken as a list of one, and a missing toolbar gives no buttons
    // either.
    EXPECT_TRUE(CardToolbarButtons::toolbar(json(R"({"on": "x"})"), bar.context).items.empty());
    EXPECT_TRUE(CardToolbarButtons::toolbar(std::nullopt, bar.context).items.empty());

    bar.draw(json(toolbar));
    const std::vector<view::ButtonInfo> drawn = bar.inspector.buttons();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].label, QStringLiteral("Refresh list"));
    EXPECT_EQ(drawn[0].help, QStringLiteral("Refresh list"));
    EXPECT_EQ(drawn[0].symbols, QStringList{"arrow.clockwise"});
    EXPECT_EQ(drawn[1].symbols, QStringList{"circle"}); // no icon
    EXPECT_EQ(drawn[1].role, view::ButtonRole::Destructive);
    EXPECT_EQ(drawn[1].element->env->foreground, view::Color::hue(view::Hue::Red));
    EXPECT_EQ(drawn[0].element->env->foreground, view::Color::accent());

    EXPECT_TRUE(bar.inspector.press(QStringLiteral("Refresh list")));
    ASSERT_EQ(bar.calls->actions.size(), 1u);
    EXPECT_EQ(bar.calls->actions[0].first, QStringLiteral("refresh"));
    // Arguments are resolved before they reach the host: "$name" arrives as "list", and the plain
    // number 2 is unchanged.
    EXPECT_EQ(JSONValue(bar.calls->actions[0].second), json(R"({"who": "list", "n": 2})"));
}

TEST(CardTopBarTest, ButtonsTakeTheCardAccent)
{
    Bar bar;
    bar.context.accent = view::Color::rgb8(1, 2, 3);
    // Passing a Back action draws that button as well, so the loop checks its colour along with
    // the toolbar's. Destructive buttons are left out because they keep their red.
    bar.draw(json(toolbar), [] {});
    for (const view::ButtonInfo& button : bar.inspector.buttons()) {
        if (button.role != view::ButtonRole::Destructive) {
            EXPECT_EQ(button.element->env->foreground, view::Color::rgb8(1, 2, 3)) << button.label.toStdString();
        }
    }
}

TEST(CardTopBarTest, RunningOrUnavailableActionsAreDisabled)
{
    const auto enabled = [](const Bar& bar) {
        QList<bool> states;
        for (const view::ButtonInfo& button : bar.inspector.buttons())
            states.append(button.enabled);
        return states;
    };
    // "running" maps each action to whether it is under way. True for refresh disables the first
    // and third buttons, and false for clear leaves the second enabled.
    Bar running(
        {{QStringLiteral("running"), JSONValue{{QStringLiteral("refresh"), true}, {QStringLiteral("clear"), false}}}});
    running.draw(json(toolbar));
    EXPECT_EQ(enabled(running), (QList<bool>{false, true, false}));
    // A press on a disabled button must fail and also leave the log empty.
    EXPECT_FALSE(running.inspector.press(QStringLiteral("Refresh list")));
    EXPECT_TRUE(running.calls->actions.empty());

    Bar unavailable;
    // The map goes from an action to the reason it can't run here; an entry for it is enough to
    // disable the button.
    unavailable.context.unavailable.insert(QStringLiteral("clear"), QStringLiteral("Needs an iPhone"));
    unavailable.draw(json(toolbar));
    EXPECT_EQ(enabled(unavailable), (QList<bool>{true, false, true}));

    // A numeric 0 does not count as running, so all three buttons stay enabled.
    Bar clear({{QStringLiteral("running"), JSONValue{{QStringLiteral("refresh"), 0}}}});
    clear.draw(json(toolbar));
    EXPECT_EQ(enabled(clear), (QList<bool>{true, true, true}));
}

TEST(CardTopBarTest, ErrorLinesOncePerActionInNameOrder)
{
    const char* items = R"([{"on": "zap"}, {"on": "apply"}, {"on": "zap"}, {"label": "x"}])";
    Bar bar({}, {{QStringLiteral("zap"), QStringLiteral("Zap failed")},
                 {QStringLiteral("apply"), QStringLiteral("Apply failed")},
                 {QStringLiteral("other"), QStringLiteral("Not ours")}});
    // "zap" occurs twice but gives one line, "apply" sorts before it although it is listed later,
    // and the error of "other" is left out because no entry has that action.
    EXPECT_EQ(CardTopBar::errorLines(json(items), bar.context), (QStringList{"Apply failed", "Zap failed"}));
    EXPECT_TRUE(CardTopBar::errorLines(json(R"({"on": "zap"})"), bar.context).isEmpty());

    bar.draw(json(items));
    EXPECT_EQ(bar.inspector.texts(), (QStringList{"Apply failed", "Zap failed"}));

    // Without the toolbar shown the messages stay; without Back nothing else is drawn.
    bar.context.showsToolbar = false;
    bar.draw(json(items));
    EXPECT_TRUE(bar.inspector.buttons().empty());
    EXPECT_EQ(bar.inspector.texts(), (QStringList{"Apply failed", "Zap failed"}));
}

TEST(CardTopBarTest, BackButtonAndEmptyBar)
{
    Bar bar;
    bar.draw(std::nullopt);
    EXPECT_TRUE(bar.inspector.buttons().empty());
    EXPECT_TRUE(bar.inspector.texts().isEmpty());
    bar.draw(json("[]"));
    // An empty list leaves no element behind, so an empty bar takes no place in the tree.
    EXPECT_TRUE(bar.inspector.root().children.empty());

    int backs = 0;
    // Hiding the toolbar removes its buttons but not Back, which depends only on being given an
    // action.
    bar.context.showsToolbar = false;
    bar.draw(json(toolbar), [&backs] { ++backs; });
    const std::vector<view::ButtonInfo> buttons = bar.inspector.buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].label, QStringLiteral("Back"));
    EXPECT_EQ(buttons[0].symbols, QStringList{"chevron.left"});
    EXPECT_TRUE(bar.inspector.press(QStringLiteral("Back")));
    EXPECT_EQ(backs, 1);

    bar.context.showsToolbar = true;
    bar.draw(json(toolbar), [] {});
    QStringList labels;
    for (const view::ButtonInfo& button : bar.inspector.buttons())
        labels.append(button.label);
    // Back comes first, followed by the toolbar's entries in document order.
    EXPECT_EQ(labels, (QStringList{"Back", "Refresh list", "Clear", "Again"}));
}

} // namespace
} // namespace merrowby
