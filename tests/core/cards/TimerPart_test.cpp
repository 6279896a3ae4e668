#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/PosterLook.h"
#include "core/cards/TimerPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());

View makeTimer(const JSONObject& part, const CardContext& context)
{
    return TimerPart{part, context}.body();
}

JSONObject roots()
{
    return {{"soon", 1700000000 + 90.2},
            {"before", 1700000000 - 90.8},
            {"past", 1700000000 - 5},
            {"ahead", 1700000000 + 10},
            {"hour", 1700000000 - 3600},
            {"fiveMinutes", 1700000000 + 300},
            {"twoDays", 1700000000 + 2 * 86400},
            {"day", "2023-11-14"},
            {"nothing", JSONValue()},
            {"until", "until"},
            {"number", 3}};
}

// The part's view once its environment is known: a timeline, or the text it stands at.
View built(const char* part, const std::function<void(CardContext&)>& adjust = {}, const Environment& env = {})
{
    Drawn drawn(part, makeTimer, roots(), adjust);
    const View body = makeTimer(*TestJson::json(part).objectValue(), drawn.context);
    const Builder* builder = body.node().as<Builder>();
    EXPECT_TRUE(builder);
    BuildScope scope(env, nullptr, QString());
    return builder ? builder->body(scope) : View();
}

Drawn drawnAt(const char* part, QDateTime at, const std::function<void(CardContext&)>& adjust = {},
              const Environment& env = {})
{
    Drawn drawn(part, makeTimer, roots(), adjust, env);
    drawn.inspector.setNow(std::move(at));
    return drawn;
}

QString accessibility(const Element& root)
{
    const auto labels = PartDrawing::modifiers<mod::AccessibilityLabel>(root);
    QString said = labels.empty() ? QString() : labels.front()->label;
    const auto hints = PartDrawing::modifiers<mod::AccessibilityHint>(root);
    if (!hints.empty())
        said += " / " + hints.front()->hint;
    return said;
}

} // namespace

TEST(TimerPartTest, TextsAtAMoment)
{
    const struct {
        const char* part;
        QString text;
        QString said;
    } cases[] = {
        // Counting down rounds up, counting up rounds down.
        {R"({"timer": "$soon", "mode": "until"})", "1:31", "1:31 left"},
        {R"({"timer": "$before"})", "1:30", "1:30 ago"},
        {R"({"timer": "$before", "mode": "since"})", "1:30", "1:30 ago"},
        // A passed countdown and a start still ahead both stand at zero.
        {R"({"timer": "$past", "mode": "until"})", "0:00", "0:00 left"},
        {R"({"timer": "$past", "mode": "until", "format": "short"})", "0s", "0s left"},
        {R"({"timer": "$ahead"})", "0:00", "0:00 ago"},
        // Only "until" counts down and only "short" is short.
        {R"({"timer": "$past", "mode": "Until"})", "0:05", "0:05 ago"},
        {R"({"timer": "$past", "mode": "$until"})", "0:00", "0:00 left"},
        {R"({"timer": "$past", "mode": "$number"})", "0:05", "0:05 ago"},
        {R"({"timer": "$hour"})", "01:00:00", "01:00:00 ago"},
        {R"({"timer": "$hour", "format": "short"})", "1h", "1h ago"},
        {R"({"timer": "$hour", "format": "Short"})", "01:00:00", "01:00:00 ago"},
        {R"({"timer": "$hour", "format": 7})", "01:00:00", "01:00:00 ago"},
        // A day counts from its first moment in the card's zone (UTC here).
        {R"({"timer": "$day"})", "22:13:20", "22:13:20 ago"},
        {R"({"timer": "2023-11-13", "format": "short"})", "1d 22h", "1d 22h ago"},
        // An absurd length: milliseconds of a date 250,000 years ahead are capped at 1e12 s...
        {R"({"timer": 8e15, "mode": "until"})", "11574074d 01:46:40", "11574074d 01:46:40 left"},
        // ...and one past what a moment can be is no date.
        {R"({"timer": 9e15, "mode": "until"})", "–", "–"},
        {R"({"timer": "$nothing"})", "–", "–"},
        {R"({"timer": "no date"})", "–", "–"},
        {R"({"timer": "$(("})", "–", "–"},
        {R"({"mode": "until"})", "–", "–"},
    };
    for (const auto& c : cases) {
        const Drawn drawn = drawnAt(c.part, now.addMSecs(400));
        EXPECT_EQ(drawn.texts(), QStringList{c.text}) << c.part;
        EXPECT_EQ(accessibility(drawn.inspector.root()), c.said == "–" ? QString() : c.said) << c.part;
    }
}

TEST(TimerPartTest, LiveTimersTickOnWholeSecondsOnly)
{
    const View live = built(R"({"timer": "$soon", "mode": "until"})");
    const Timeline* timeline = live.node().as<Timeline>();
    ASSERT_TRUE(timeline);
    ASSERT_TRUE(timeline->schedule);
    // Wherever the host is within a second, it draws that second and asks again at the next
    // one: never more than one redraw a second.
    for (const int ms : {0, 1, 400, 999, 1000, 90200, 91000, 500000}) {
        const ScheduleStep step = timeline->schedule(now.addMSecs(ms));
        EXPECT_EQ(step.draw, now.addSecs(ms / 1000)) << ms;
        ASSERT_TRUE(step.next) << ms;
        EXPECT_EQ(step.draw.msecsTo(*step.next), 1000) << ms;
    }
    // Past its end it keeps ticking at zero.
    const Inspector after(live, {}, now.addSecs(100));
    EXPECT_EQ(after.texts(), QStringList{"0:00"});
    // The timeline holds only the text: the tick redraws nothing else.
    EXPECT_EQ(timeline->body(now).node().kind(), Kind::Modified);
    const Inspector ticked(timeline->body(now.addSecs(1)));
    EXPECT_EQ(ticked.texts(), QStringList{"1:30"});
    // No date, no ticking.
    EXPECT_FALSE(built(R"({"timer": "$nothing"})").node().as<Timeline>());
}

TEST(TimerPartTest, InAWidget)
{
    const auto widget = [](CardContext& c) { c.inWidget = true; };
    // Five minutes away in the clock form: a clock that runs to its end, then stops.
    const View close = built(R"({"timer": "$fiveMinutes", "mode": "until"})", widget);
    const Timeline* timeline = close.node().as<Timeline>();
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->schedule(now.addMSecs(300)).next, now.addSecs(1));
    EXPECT_FALSE(timeline->schedule(now.addSecs(300)).next);
    const Drawn shown = drawnAt(R"({"timer": "$fiveMinutes", "mode": "until"})", now, widget);
    EXPECT_EQ(shown.texts(), QStringList{"5:00"});
    EXPECT_EQ(accessibility(shown.inspector.root()), "5:00 left / Time left");
    const Drawn since = drawnAt(R"({"timer": "$hour"})", now, widget);
    EXPECT_EQ(accessibility(since.inspector.root()), "01:00:00 ago / Time since");

    // Two days away, or any form but the clock: the text at the snapshot's time, standing still.
    const struct {
        const char* part;
        const char* text;
    } still[] = {
        {R"({"timer": "$twoDays", "mode": "until"})", "2d 00:00:00"},
        {R"({"timer": "$fiveMinutes", "mode": "until", "format": "short"})", "5m"},
        {R"({"timer": "$fiveMinutes", "mode": "until", "format": "clocks"})", "5:00"},
    };
    for (const auto& c : still) {
        EXPECT_FALSE(built(c.part, widget).node().as<Timeline>()) << c.part;
        // The host's clock is a minute on; the widget still shows its snapshot.
        const Drawn drawn = drawnAt(c.part, now.addSecs(60), widget);
        EXPECT_EQ(drawn.texts(), QStringList{c.text}) << c.part;
        EXPECT_EQ(accessibility(drawn.inspector.root()), QString(c.text) + " left") << c.part;
    }
}

TEST(TimerPartTest, FontsColoursAndShrinking)
{
    const struct {
        const char* part;
        bool tall;
        double points;
        int weight;
        std::optional<int> lines;
        double shrink;
    } cases[] = {
        {R"({"timer": "$hour", "size": "xxl"})", false, 48, Weight::semibold, 1, 0.3},
        {R"({"timer": "$hour", "size": "fill"})", true, 400, Weight::semibold, 1, 13.0 / 400},
        {R"({"timer": "$hour", "size": "fill"})", false, 144, Weight::semibold, 1, 0.09027777777777778},
        {R"({"timer": "$hour", "size": "xl"})", false, 20, Weight::regular, std::nullopt, 1},
        {R"({"timer": "$hour", "size": "huge"})", false, Design::scaled(TextStyle::Body).size, Weight::regular,
         std::nullopt, 1},
    };
    for (const auto& c : cases) {
        const Drawn drawn = drawnAt(c.part, now, [&](CardContext& context) { context.fillsTall = c.tall; });
        const PartDrawing::TextLook look = PartDrawing::lookOf(drawn.inspector.root(), "01:00:00");
        EXPECT_DOUBLE_EQ(look.font.size, c.points) << c.part;
        EXPECT_EQ(look.weight, c.weight) << c.part;
        EXPECT_TRUE(look.monospacedDigits) << c.part;
        EXPECT_EQ(look.lineLimit, c.lines) << c.part;
        EXPECT_DOUBLE_EQ(look.minimumScale, c.shrink) << c.part;
    }

    // A tone inks the digits, darker in the light scheme; no tone name leaves the primary colour.
    const PartDrawing::TextLook good =
        PartDrawing::lookOf(drawnAt(R"({"timer": "$hour", "tone": "good"})", now).inspector.root(), "01:00:00");
    EXPECT_EQ(good.color, PartDrawing::rgba(*Design::toneInk(QString("good"), std::nullopt, ColorScheme::Light)));
    const PartDrawing::TextLook plain =
        PartDrawing::lookOf(drawnAt(R"({"timer": "$hour", "tone": "shiny"})", now).inspector.root(), "01:00:00");
    EXPECT_EQ(plain.color, PartDrawing::rgba(Color::primary()));
    // No date: the en dash, faint.
    const PartDrawing::TextLook dash =
        PartDrawing::lookOf(drawnAt(R"({"timer": null, "size": "xxl"})", now).inspector.root(), "–");
    EXPECT_EQ(dash.color, PartDrawing::rgba(Color::secondary()));
    EXPECT_DOUBLE_EQ(dash.font.size, 48);

    // On a poster the display type.
    Environment poster;
    poster.custom.insert(CardEnvironment::poster, PosterLook::make(CardStyle(), std::nullopt));
    const PartDrawing::TextLook display = PartDrawing::lookOf(
        drawnAt(R"({"timer": "$hour", "size": "xl"})", now, {}, poster).inspector.root(), "01:00:00");
    EXPECT_DOUBLE_EQ(display.font.size, 32);
    EXPECT_TRUE(display.monospacedDigits);
}

} // namespace merrowby
