#include "core/shell/PopOut.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(PopOut, StyleFromTheFloatingEntryAndStoredChoices)
{
    const struct {
        const char* document;
        std::optional<bool> pinned, bare;
        bool quick;
        PopOut::Style style;
    } cases[] = {
        {"{}", {}, {}, false, {CardWidth::Default, false, false}},
        {R"({"views": {"floating": {"pin": true, "chrome": "none", "width": "wide"}}})",
         {},
         {},
         false,
         {CardWidth::Wide, true, true}},
        // A stored choice wins over the entry.
        {R"({"views": {"floating": {"pin": true, "chrome": "none"}}})",
         false,
         false,
         false,
         {CardWidth::Default, false, false}},
        // Only the JSON true pins; an unknown width or a number is the default.
        {R"({"views": {"floating": {"pin": "true", "width": "huge"}}})",
         {},
         {},
         false,
         {CardWidth::Default, false, false}},
        {R"({"views": {"floating": {"width": 720}}})", {}, {}, false, {CardWidth::Default, false, false}},
        {R"({"views": {"floating": {"width": "narrow"}}})", {}, {}, false, {CardWidth::Narrow, false, false}},
        // A floating entry that is no object: the defaults, and the stored choices.
        {R"({"views": {"floating": "main"}})", true, true, false, {CardWidth::Default, true, true}},
        // A quick pop-out starts on top whatever is stored.
        {"{}", false, {}, true, {CardWidth::Default, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(PopOut::style(json(c.document), c.pinned, c.bare, c.quick), c.style);
    }
    EXPECT_EQ(PopOut::windowWidth(CardWidth::Wide), 722);
    EXPECT_EQ(PopOut::windowWidth(CardWidth::Default), 422);
    EXPECT_EQ(PopOut::pinnedKey("tea"), "popOut.tea.pinned");
    EXPECT_EQ(PopOut::frameKey("tea"), "popOut.tea.frame");
}

TEST(PopOut, FrameTextReadsBackAndRefusesOthers)
{
    const Rect frame{-120.5, 33, 422, 640};
    EXPECT_EQ(PopOut::frameText(frame), "{{-120.5, 33}, {422, 640}}");
    EXPECT_EQ(PopOut::readFrame(PopOut::frameText(frame)), frame);
    EXPECT_EQ(PopOut::readFrame("{{1,2},{3,4}}"), (Rect{1, 2, 3, 4}));
    for (const char* bad :
         {"", "{{1, 2}, {3}}", "1 2 3 4", "{{a, 2}, {3, 4}}", "{{1, 2}, {inf, 4}}", "{{1, 2}, {3, 4}} x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(PopOut::readFrame(bad), Rect{});
    }
}

TEST(PopOut, ContentSizeAndSizeRules)
{
    // Bare cards are held to 60...600, cards under their header to 120...680, a card that
    // wants to fill starts at 520; a bare bubble is 200 square.
    EXPECT_EQ(PopOut::contentSize(CardWidth::Default, true, false, {10, false}), (Size{422, 62}));
    EXPECT_EQ(PopOut::contentSize(CardWidth::Default, true, false, {900, false}), (Size{422, 602}));
    EXPECT_EQ(PopOut::contentSize(CardWidth::Wide, false, false, {10, false}), (Size{722, 122}));
    EXPECT_EQ(PopOut::contentSize(CardWidth::Narrow, false, false, {900, false}), (Size{342, 682}));
    EXPECT_EQ(PopOut::contentSize(CardWidth::Default, false, false, {200, true}), (Size{422, 522}));
    EXPECT_EQ(PopOut::contentSize(CardWidth::Default, true, true, {10, false}), (Size{200, 200}));
    // The bubble flag counts only in bare mode.
    EXPECT_EQ(PopOut::contentSize(CardWidth::Default, false, true, {10, false}), (Size{422, 122}));

    const PopOut::SizeRules bubble = PopOut::sizeRules({300, 180}, true, true);
    EXPECT_TRUE(bubble.square);
    EXPECT_EQ(bubble.size, (Size{180, 180}));
    EXPECT_EQ(PopOut::sizeRules({50, 70}, true, true).size, (Size{96, 96}));
    const PopOut::SizeRules card = PopOut::sizeRules({200, 100}, false, false);
    EXPECT_FALSE(card.square);
    EXPECT_EQ(card.minimum, (Size{342, 120}));
    EXPECT_EQ(card.size, (Size{342, 120}));
    EXPECT_EQ(PopOut::sizeRules({100, 40}, true, false).size, (Size{120, 48}));

    // A resized bubble follows the side that was dragged, never below 96.
    EXPECT_EQ(PopOut::resizedBubble({200, 200}, {260, 200}), (Size{260, 260}));
    EXPECT_EQ(PopOut::resizedBubble({200, 200}, {200, 150}), (Size{150, 150}));
    EXPECT_EQ(PopOut::resizedBubble({200, 200}, {240, 300}), (Size{240, 240}));
    EXPECT_EQ(PopOut::resizedBubble({200, 200}, {60, 200}), (Size{96, 96}));
}

TEST(PopOut, TabsFallBackToTheFirst)
{
    const std::vector<AppTab> tabs{{"today", "Today", {}}, {"week", "Week", {}}};
    EXPECT_EQ(PopOut::storedTab(tabs, QString("week")), QString("week"));
    EXPECT_EQ(PopOut::storedTab(tabs, QString("gone")), std::nullopt);
    EXPECT_EQ(PopOut::storedTab({}, QString("week")), std::nullopt);
    EXPECT_EQ(PopOut::selectedCard(tabs, QString("week"), QString("main")), QString("week"));
    EXPECT_EQ(PopOut::selectedCard(tabs, QString("gone"), QString("main")), QString("today"));
    EXPECT_EQ(PopOut::selectedCard(tabs, std::nullopt, QString("main")), QString("today"));
    EXPECT_EQ(PopOut::selectedCard({}, QString("week"), QString("main")), QString("main"));
}

TEST(PopOut, PlacedOnThePointersScreen)
{
    const Rect visible{0, 0, 1000, 800};
    const Size size{300, 200};
    // Near the pointer: the top-left corner 8 right of and below it.
    EXPECT_EQ(PopOut::mouseScreenOrigin({100, 700}, visible, size, true), (Point{108, 492}));
    // Near the bottom-right corner it ends flush with the right and bottom edges.
    EXPECT_EQ(PopOut::mouseScreenOrigin({990, 20}, visible, size, true), (Point{700, 0}));
    // Centred, raised by an eighth of the visible height.
    EXPECT_EQ(PopOut::mouseScreenOrigin({990, 20}, visible, size, false), (Point{350, 400}));
    // Larger than the screen: the far edge wins.
    EXPECT_EQ(PopOut::mouseScreenOrigin({10, 10}, visible, {1200, 900}, true), (Point{-200, -100}));
}

TEST(PopOut, OpenListMovesAnIdToTheEnd)
{
    EXPECT_EQ(PopOut::withOpen({"a", "b", "a"}, "a", true), (QStringList{"b", "a"}));
    EXPECT_EQ(PopOut::withOpen({"a", "b"}, "c", false), (QStringList{"a", "b"}));
    EXPECT_EQ(PopOut::withOpen({"a", "b"}, "a", false), (QStringList{"b"}));
}

} // namespace
} // namespace merrowby
