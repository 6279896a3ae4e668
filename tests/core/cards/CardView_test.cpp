/*
 * Tests whole cards: CardView is built from JSON, drawn through an Inspector and judged by its
 * texts, buttons, stacks and environment values. The Card fixture holds the context and the call
 * log; a test changes the context and then asks for a new view. The cases cover how often a card
 * redraws, what survives those redraws, when the top bar appears, and what the footer, tint and
 * poster look hand down to the elements inside. The last test runs a complete card from document
 * to button press.
 */
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/CardView.h"
#include "core/cards/RowKeys_p.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

struct Card {
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    CardContext context = CardTesting::context(calls, CardTesting::scopeWith({{QStringLiteral("name"), "Ada"}}));

    // A null footer or toolbar becomes an empty optional, meaning the document has none, and not a
    // JSON null. Each call builds the view from the context as it is at that moment.
    CardView view(const char* layout, const char* footer = nullptr, const char* toolbar = nullptr,
                  std::function<void()> onBack = {}) const
    {
        return CardView(json(layout), footer ? std::optional<JSONValue>(json(footer)) : std::nullopt,
                        toolbar ? std::optional<JSONValue>(json(toolbar)) : std::nullopt, context, std::move(onBack));
    }
};

// The clock follows the fastest need found in the layout, footer or toolbar. Showing $now as a
// time needs a tick each minute, while 'seconds' or ago needs one each second. "$start | ago" gets
// no clock, since it does not read $now.
TEST(CardViewTest, ClockFollowsWhatTheCardReads)
{
    Card card;
    struct Case {
        const char* layout;
        const char* footer;
        const char* toolbar;
        LiveNow tick;
    } cases[] = {
        {R"({"link": "Hello"})", nullptr, nullptr, LiveNow::None},
        {R"({"link": "{$now | time}"})", nullptr, nullptr, LiveNow::Minute},
        {R"({"link": "{$now | time:'UTC':'seconds'}"})", nullptr, nullptr, LiveNow::Second},
        {R"({"link": "{$start | ago}"})", nullptr, nullptr, LiveNow::None},
        {R"({"link": "x"})", R"({"link": "$now | ago"})", nullptr, LiveNow::Second},
        {R"({"link": "x"})", nullptr, R"([{"on": "a", "label": "{$now | time}"}])", LiveNow::Minute},
    };
    for (const Case& c : cases) {
        const CardView view = card.view(c.layout, c.footer, c.toolbar);
        EXPECT_EQ(view.tick, c.tick) << c.layout;
        const view::Inspector inspector(view.body());
        const std::optional<view::Cadence> cadence = inspector.cadence();
        // LiveNow::None must come out as no cadence at all, so nothing is scheduled for a card
        // that never reads the time.
        const std::optional<view::Cadence> expected =
            c.tick == LiveNow::None
                ? std::nullopt
                : std::optional(c.tick == LiveNow::Second ? view::Cadence::Second : view::Cadence::Minute);
        EXPECT_EQ(cadence, expected) << c.layout;
    }

    // Inside a widget no clock is set, even for a layout that would otherwise tick every second.
    card.context.inWidget = true;
    EXPECT_FALSE(view::Inspector(card.view(R"({"link": "{$now | time:'UTC':'seconds'}"})").body()).cadence());
}

TEST(CardViewTest, EachTickDrawsTheCardAtItsMoment)
{
    Card card;
    // The inspector's moment, 1800000000, must win over the 1700000000 fixed in the fixture's
    // scope. Moving it on by 60 seconds then changes the text without building a new view.
    view::Inspector inspector(card.view(R"({"link": "$now"})").body(), {},
                              QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc()));
    EXPECT_EQ(inspector.texts(), QStringList{"1800000000"});
    inspector.setNow(QDateTime::fromSecsSinceEpoch(1800000060, QTimeZone::utc()));
    EXPECT_EQ(inspector.texts(), QStringList{"1800000060"});
}

TEST(CardViewTest, RowNavigationSurvivesRedrawsAndTicks)
{
    Card card;
    // Fetches the row navigation from the environment of the card's only button, which is where
    // the content of a card would look it up.
    const auto rowKeysOf = [](const view::Inspector& inspector) {
        const std::vector<const view::Element*> links =
            view::findAll(inspector.root(), [](const view::Element& e) { return e.kind() == view::Kind::Button; });
        EXPECT_EQ(links.size(), 1u);
        const std::shared_ptr<RowKeys>* keys =
            links.front()->env->value<std::shared_ptr<RowKeys>>(CardEnvironment::rowKeys);
        EXPECT_TRUE(keys);
        return keys ? *keys : nullptr;
    };
    view::Inspector inspector(card.view(R"({"link": "$now"})").body());
    const std::shared_ptr<RowKeys> first = rowKeysOf(inspector);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->count(), 0);
    EXPECT_FALSE(first->highlighted() || first->owner() || first->extendFrom() || first->focusClaimed());
    int redraws = 0;
    // Set only after the first draw, so the counter sees just the changes that the test makes to
    // the navigation.
    inspector.store().setOnChange([&redraws] { ++redraws; });
    ASSERT_TRUE(first->claim(QStringLiteral("list"), 5));
    first->highlight(2);
    EXPECT_GT(redraws, 0); // the card redraws on a change of the navigation
    // Kept as a baseline because one change may cause more than one notice. Only the repeat of the
    // same value has to add none.
    const int seen = redraws;
    first->highlight(2);
    EXPECT_EQ(redraws, seen); // the same value again tells no one
    inspector.setNow(QDateTime::currentDateTimeUtc().addSecs(60));
    inspector.update(card.view(R"({"link": "$now"})").body());
    // Compares pointers, so a fresh RowKeys with equal contents would fail. Both a tick and an
    // update with a newly built view must keep the object, or the highlighted row would be lost
    // while the user moves through a list.
    EXPECT_EQ(rowKeysOf(inspector), first);
    EXPECT_EQ(rowKeysOf(inspector)->highlighted(), 2);
}

TEST(CardViewTest, TopBarShowsForBackOrAShownToolbarOrItsErrors)
{
    const char* toolbar = R"([{"on": "sync", "label": "Sync", "icon": "arrow.clockwise"}])";
    Card card;
    EXPECT_FALSE(card.view(R"({"link": "x"})").showsTopBar());
    EXPECT_TRUE(card.view(R"({"link": "x"})", nullptr, nullptr, [] {}).showsTopBar());
    EXPECT_TRUE(card.view(R"({"link": "x"})", nullptr, toolbar).showsTopBar());

    card.context.showsToolbar = false;
    EXPECT_FALSE(card.view(R"({"link": "x"})", nullptr, toolbar).showsTopBar());
    // The toolbar has no "elsewhere" action, so this error does not bring up the bar. The one for
    // "sync" below does, even with the toolbar hidden.
    card.context.errors.insert(QStringLiteral("elsewhere"), QStringLiteral("Not the toolbar's"));
    EXPECT_FALSE(card.view(R"({"link": "x"})", nullptr, toolbar).showsTopBar());
    card.context.errors.insert(QStringLiteral("sync"), QStringLiteral("Sync failed"));
    const CardView failing = card.view(R"({"link": "Body"})", nullptr, toolbar);
    EXPECT_TRUE(failing.showsTopBar());
    // The error line is drawn above the body, and no "Sync" label appears because the toolbar is
    // still hidden.
    EXPECT_EQ(view::Inspector(failing.body()).texts(), (QStringList{"Sync failed", "Body"}));

    card.context.showsToolbar = true;
    view::Inspector shown(card.view(R"({"link": "Body"})", nullptr, toolbar).body());
    EXPECT_EQ(shown.texts(), (QStringList{"Sync failed", "Body"}));
    EXPECT_TRUE(shown.press(QStringLiteral("Sync")));
    ASSERT_EQ(card.calls->actions.size(), 1u);
    EXPECT_EQ(card.calls->actions[0].first, QStringLiteral("sync"));
}

// Lists the spacing of every stack in the order findAll returns them, with -1 for a stack that
// sets none, so that it can't be mistaken for a spacing of 0.
std::vector<double> stackSpacings(const view::Element& root)
{
    std::vector<double> spacings;
    for (const view::Element* e :
         view::findAll(root, [](const view::Element& e) { return e.kind() == view::Kind::Stack; }))
        spacings.push_back(e->as<view::Stack>()->spacing.value_or(-1));
    return spacings;
}

TEST(CardViewTest, FooterUnderAHairlineWithItsOwnLook)
{
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "regular");
        Card card;
        card.context.compact = compact;
        // The footer is a canvas and the layout a link so that the two can be told apart by kind
        // in the drawn tree. The canvas contributes no text, which is why only "Layout" is read
        // back.
        const view::Inspector inspector(
            card.view(R"({"link": "Layout"})", R"({"canvas": "footer", "tones": ["blue"]})").body());
        EXPECT_EQ(inspector.texts(), QStringList{"Layout"});
        EXPECT_EQ(view::findAll(inspector.root(), [](const view::Element& e) { return e.kind() == view::Kind::Canvas; })
                      .size(),
                  1u);
        const std::vector<double> spacings = stackSpacings(inspector.root());
        EXPECT_FALSE(spacings.empty());
        // The failure is already reported, and front() on an empty vector would be undefined.
        if (spacings.empty())
            continue;
        // The first stack found carries the card's own spacing: 8 when compact and 12 otherwise.
        EXPECT_EQ(spacings.front(), compact ? 8 : 12);
        const view::Element& footer = *view::findAll(inspector.root(), [](const view::Element& e) {
                                           return e.kind() == view::Kind::Canvas;
                                       }).front();
        EXPECT_EQ(footer.env->valueOr(CardEnvironment::inCardFooter, false), true);
        const view::Element& layout = *view::findAll(inspector.root(), [](const view::Element& e) {
                                           return e.kind() == view::Kind::Button;
                                       }).front();
        // The footer mark must not leak to the layout, or the body would take on the footer's
        // look.
        EXPECT_FALSE(layout.env->valueOr(CardEnvironment::inCardFooter, false));
        EXPECT_EQ(
            view::findAll(inspector.root(), [](const view::Element& e) { return e.kind() == view::Kind::Divider; })
                .size(),
            1u);
    }
}

TEST(CardViewTest, CardSetsTintFontAndPoster)
{
    Card card;
    card.context.accent = view::Color::rgb8(200, 10, 10);
    const view::Inspector plain(card.view(R"({"link": "x"})").body());
    const view::Element& link =
        *view::findAll(plain.root(), [](const view::Element& e) { return e.kind() == view::Kind::Button; }).front();
    EXPECT_EQ(link.env->tint, view::Color::rgb8(200, 10, 10));
    EXPECT_EQ(link.env->font.size, 13);
    EXPECT_FALSE(link.env->value<PosterLook>(CardEnvironment::poster));
    EXPECT_TRUE(plain.notBuilt().isEmpty());

    // A card without a poster look draws plain even inside something that set one.
    view::Environment aroundPoster;
    // Puts a poster look into the surrounding environment, so the card has to clear an inherited
    // value and not merely leave its own unset.
    aroundPoster.custom.insert(CardEnvironment::poster,
                               PosterLook{view::Color::black(), view::Color::white(), CardStyle{"black", "white"}});
    const view::Inspector inside(card.view(R"({"divider": true})").body(), aroundPoster);
    EXPECT_EQ(
        view::findAll(inside.root(), [](const view::Element& e) { return e.kind() == view::Kind::Divider; }).size(),
        1u);

    card.context.viewStateKey = QStringLiteral("notes");
    card.context.poster =
        PosterLook{view::Color::hue(view::Hue::Yellow), view::Color::black(), CardStyle{"yellow", "black"}};
    const view::Inspector poster(card.view(R"({"link": "x"})").body());
    const view::Element& posterLink =
        *view::findAll(poster.root(), [](const view::Element& e) { return e.kind() == view::Kind::Button; }).front();
    // The lookup returns a pointer that is null when no look is set, so the test stops here before
    // reading through it.
    ASSERT_TRUE(posterLink.env->value<PosterLook>(CardEnvironment::poster));
    EXPECT_EQ(posterLink.env->value<PosterLook>(CardEnvironment::poster)->style.fill, QStringLiteral("yellow"));
    // What the toast overlay draws is held by Toasts_test.cpp.
    EXPECT_TRUE(poster.notBuilt().isEmpty());
}

// Texts come in reading order: the column from top to bottom, the row from left to right, the
// footer last. The part with "when" false leaves nothing, the canvas has no text, and the number 3
// is shown as "3".
TEST(CardViewTest, AWholeCardReadsInOrderAndItsButtonRunsThroughTheContext)
{
    Card card;
    const CardView view = card.view(R"({"column": [
            {"text": "Groceries for {$name}"},
            {"row": [{"stat": 3, "label": "items"}, {"badge": "Today", "tone": "good"}]},
            {"text": "Hidden", "when": false},
            {"button": "Add milk", "on": "add", "args": {"item": "milk", "by": "$name"}},
            {"canvas": "sketch"}
        ]})",
                                    R"({"text": "Updated just now"})");
    view::Inspector inspector(view.body());
    EXPECT_EQ(inspector.texts(),
              (QStringList{"Groceries for Ada", "3", "items", "Today", "Add milk", "Updated just now"}));
    // An empty list means that each part of this document was drawn as something.
    EXPECT_TRUE(inspector.notBuilt().isEmpty());

    EXPECT_TRUE(inspector.press(QStringLiteral("Add milk")));
    ASSERT_EQ(card.calls->actions.size(), 1u);
    EXPECT_EQ(card.calls->actions[0].first, QStringLiteral("add"));
    // The binding in the button's arguments is resolved with the card's scope, so the host
    // receives "Ada" and not "$name".
    EXPECT_EQ(JSONValue(card.calls->actions[0].second), json(R"({"item": "milk", "by": "Ada"})"));
}

} // namespace
} // namespace merrowby
