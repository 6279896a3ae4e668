/*
 * Exercises named stacks of card screens: how opening, closing and resetting change depth, content
 * and the number of notifications, and when a screen still fits its document. The first test
 * drives one Observed object from start to end, so its later counts rest on the earlier steps.
 */
#include "core/shell/CardStacks.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

CardScreen screen(const QString& card, JSONObject params = {})
{
    return CardScreen{QUuid::createUuid(), card, std::move(params)};
}

struct Observed {
    CardStacks stacks;
    int changes = 0;
    // Declared last, so it is destroyed first, while the stacks and the counter its callback
    // writes still exist.
    Subscription watching = stacks.subscribe([this] { ++changes; });
};

TEST(CardStacksTest, PushesCloseAndReset)
{
    Observed o;
    o.stacks.open(screen("detail", {{"id", 1}}), "app");
    o.stacks.open(screen("detail", {{"id", 1}}), "app"); // already on top
    EXPECT_EQ(o.stacks.depth("app"), 1);
    EXPECT_EQ(o.changes, 1);
    o.stacks.open(screen("detail", {{"id", 2}}), "app");
    o.stacks.open(screen("other"), "app");
    o.stacks.open(screen("detail", {{"id", 2}}), "app");
    // The fourth screen equals the second, yet it is pushed, since a duplicate is dropped just
    // when it equals the top.
    EXPECT_EQ(o.stacks.depth("app"), 4);

    for (int i = 0; i < 7; ++i)
        o.stacks.open(screen(QString::number(i)), "many");
    // Seven opens leave five: the oldest two, "0" and "1", fall off the bottom.
    ASSERT_EQ(o.stacks.depth("many"), 5);
    QStringList cards;
    for (const CardScreen& s : o.stacks.stacks().value("many"))
        cards.append(s.card);
    EXPECT_EQ(cards, (QStringList{"2", "3", "4", "5", "6"}));

    o.stacks.reset("many");
    o.stacks.open(screen("only"), "one");
    o.stacks.close("one");
    EXPECT_EQ(o.stacks.depth("one"), 0);
    EXPECT_EQ(o.stacks.top("one"), std::nullopt);
    EXPECT_FALSE(o.stacks.stacks().contains("one"));

    const int before = o.changes;
    o.stacks.close("nobody");
    EXPECT_EQ(o.changes, before);
    const auto all = o.stacks.stacks();
    o.stacks.reset("nobody");
    // Resetting an unknown name still notifies, though the stacks stay equal; closing one doesn't.
    EXPECT_EQ(o.changes, before + 1);
    EXPECT_EQ(o.stacks.stacks(), all);
    EXPECT_EQ(o.stacks.top("app")->card, "detail");

    int other = 0;
    Subscription watching = o.stacks.subscribe([&] { ++other; });
    o.stacks.close("app");
    watching.reset();
    o.stacks.close("app");
    // The second close does pop a screen, but the dropped subscription no longer hears of it.
    EXPECT_EQ(other, 1);
}

TEST(CardStacksTest, ScreensShowWhileTheirCardDeclaresParams)
{
    const CardScreen s = screen("detail", {{"id", 4}});
    EXPECT_EQ(s.scopeRoots(), (JSONObject{{"params", JSONValue{{"id", 4}}}}));
    struct Case {
        const char* document;
        bool shows;
    };
    // The presence of the params member decides, so even null counts as declared.
    const Case cases[] = {
        {R"({"cards": [{"id": "main"}, {"id": "detail", "params": null}]})", true},
        {R"({"cards": [{"id": "detail", "params": {"id": "number"}}]})", true},
        {R"({"cards": [{"id": "detail"}]})", false},
        {R"({"cards": {"detail": {"params": {}}}})", false},
        {R"({"cards": ["detail"]})", false},
        {R"([])", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.shows(TestJson::json(c.document)), c.shows) << c.document;
}

} // namespace
} // namespace merrowby
