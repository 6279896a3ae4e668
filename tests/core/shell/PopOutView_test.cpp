/*
 * Checks the frame around a popped-out card from two sides: what its menu and close button hand on
 * to the handlers, and what its environment tells the card inside. The first test logs each
 * handler's call; the second draws a card that reads the environment while it is built.
 */
#include "core/shell/PopOutView.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(PopOutView, BareCardHasAMenuThatBringsTheHeaderBack)
{
    QStringList log;
    PopOutView bare;
    bare.card = view::text("Two cups");
    bare.bare = true;
    bare.pinned = true;
    bare.hovering = true;
    // Gets the wanted state, not a toggle: "Show Header" passes false and so logs "header".
    bare.setBare = [&](bool on) { log << (on ? "bare" : "header"); };
    bare.togglePin = [&] { log << "pin"; };
    bare.close = [&] { log << "close"; };
    view::Inspector inspector(bare.body());
    EXPECT_TRUE(inspector.texts().contains("Two cups"));
    const std::vector<AppMenuItem> menu = bare.bareMenu();
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].title, "Show Header");
    EXPECT_EQ(menu[1].title, "Keep on Top");
    EXPECT_EQ(menu[1].kind, AppMenuItem::Kind::Toggle);
    EXPECT_TRUE(menu[1].on);
    EXPECT_EQ(menu[2].kind, AppMenuItem::Kind::Divider);
    EXPECT_EQ(menu[3].title, "Close Window");
    EXPECT_EQ(menu[3].shortcut, "Ctrl+W");
    // Item 2 is the divider, so it is left out.
    menu[0].action();
    menu[1].action();
    menu[3].action();
    EXPECT_EQ(log, (QStringList{"header", "pin", "close"}));

    // The toolbar's close button is the card view's own, which names Esc.
    const std::optional<view::ButtonInfo> closeButton = inspector.button("Close Window");
    ASSERT_TRUE(closeButton);
    EXPECT_EQ(closeButton->help, "Close Window (Esc)");
    ASSERT_TRUE(inspector.press("Close Window"));
    EXPECT_EQ(log.last(), "close");
}

TEST(PopOutView, AQuickPopOutClosesAfterAPickAndFocusesItsSearch)
{
    for (const bool quick : {false, true}) {
        int closed = 0;
        // Starts as the opposite of what is expected, so a card that is never built fails the
        // test.
        bool focusesSearch = !quick;
        bool numberKeys = false;
        std::function<void()> picked;
        PopOutView frame;
        frame.quick = quick;
        frame.close = [&] { ++closed; };
        frame.card = view::build([&](view::BuildScope& scope) {
            const view::Environment& env = scope.environment();
            focusesSearch = env.valueOr<bool>(PopOutView::focusesSearchKey, false);
            numberKeys = env.valueOr<bool>(PopOutView::rowNumberKeysKey, false);
            // Copied out, so it can be called after the build is over.
            if (const auto* call = env.value<std::function<void()>>(PopOutView::cardPickedKey))
                picked = *call;
            return view::text("card");
        });
        view::Inspector inspector(frame.body());
        EXPECT_EQ(focusesSearch, quick);
        EXPECT_TRUE(numberKeys);
        EXPECT_EQ(bool(picked), quick);
        if (picked)
            picked();
        // Picking closes a quick pop-out once; an ordinary one offers no such call and stays open.
        EXPECT_EQ(closed, quick ? 1 : 0);
    }
}

} // namespace
} // namespace merrowby
