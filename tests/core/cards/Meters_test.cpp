/*
 * Checks the pure arithmetic and the mark lists behind the meter drawings, without drawing
 * anything on screen. The scale tests go from JSON hue names to a position between two hues and on
 * to a blended colour. The bar and ring tests build a value, ask it for marks at a given width and
 * compare positions and sizes, so the order in which tracks and fills come out is part of what
 * they pin down. Not-a-number, infinite, negative and empty inputs run alongside the ordinary
 * ones, since each has a defined result here.
 */
#include "core/cards/Meters_p.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

using namespace view;

// Resolves to plain numbers in one scheme, so two colours built in different ways can be compared
// by what they come out as.
Rgba light(const Color& colour)
{
    return colour.resolve(ColorScheme::Light);
}

// The tolerance covers expected values written to five decimals; alpha is not compared.
void expectNear(const Rgba& got, double r, double g, double b)
{
    EXPECT_NEAR(got.r, r, 2e-4);
    EXPECT_NEAR(got.g, g, 2e-4);
    EXPECT_NEAR(got.b, b, 2e-4);
}

} // namespace

TEST(MeterScale, ScaleHuesReadsTwoToFiveNames)
{
    // Unknown names and values that aren't strings are skipped, names are case-sensitive, and the
    // list stops at five. Fewer than two names left means no scale at all, so "blue" alone gives
    // nullopt.
    const struct {
        const char* scale;
        std::optional<QStringList> hues;
    } cases[] = {
        {R"(["blue"])", std::nullopt},
        {R"(["blue", "sky", 3, {"x": 1}, "red"])", QStringList{"blue", "red"}},
        {R"(["red", "orange", "yellow", "green", "mint", "teal", "cyan"])",
         QStringList{"red", "orange", "yellow", "green", "mint"}},
        {R"(["Blue", "Red"])", std::nullopt},
        {R"("blue")", std::nullopt},
        {R"(null)", std::nullopt},
        {R"({"0": "blue", "1": "red"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(Meters::scaleHues(TestJson::json(c.scale)), c.hues);
    }
}

TEST(MeterScale, PositionsAndColours)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // The fields are lower index, upper index and the fraction between them. With one hue both
    // indexes are 0.
    EXPECT_EQ(Meters::scalePosition(1, 0.5), (Meters::ScalePosition{0, 0, 0}));
    EXPECT_EQ(Meters::scalePosition(3, 0), (Meters::ScalePosition{0, 1, 0}));
    // The top end stays in the last pair with fraction 1, so the upper index never runs past the
    // list.
    EXPECT_EQ(Meters::scalePosition(3, 1), (Meters::ScalePosition{1, 2, 1}));
    EXPECT_EQ(Meters::scalePosition(3, 1.7), (Meters::ScalePosition{1, 2, 1}));
    // Three hues make two steps: 0.75 * 2 = 1.5, so halfway from hue 1 to hue 2.
    EXPECT_EQ(Meters::scalePosition(3, 0.75), (Meters::ScalePosition{1, 2, 0.5}));
    // Infinity goes to the start like not-a-number, although a finite 1.7 is held to the end.
    for (double outside : {-3.0, nan, inf, -inf})
        EXPECT_EQ(Meters::scalePosition(3, outside), (Meters::ScalePosition{0, 1, 0})) << outside;

    const QStringList traffic{"red", "yellow", "green"};
    EXPECT_EQ(light(Meters::scaleColour(traffic, 0)), light(Color::hue(Hue::Red)));
    EXPECT_EQ(light(Meters::scaleColour(traffic, 1)), light(Color::hue(Hue::Green)));
    EXPECT_EQ(light(Meters::scaleColour(traffic, nan)), light(Color::hue(Hue::Red)));
    // Five hues make four steps, and 0.25 * 4 = 1 lands exactly on the second hue, with no
    // blending.
    EXPECT_EQ(light(Meters::scaleColour({"red", "orange", "yellow", "green", "blue"}, 0.25)),
              light(Color::hue(Hue::Orange)));
    EXPECT_EQ(light(Meters::scaleColour({}, 0.5)), light(Color::accent()));
    // Perceptual midpoints, from culori 4: interpolate([a, b], 'oklab')(t), clipped to sRGB.
    expectNear(light(Meters::scaleColour(traffic, 0.75)), 0.68725, 0.79927, 0.25974);
    expectNear(light(Meters::scaleColour(traffic, 0.25)), 1.0, 0.55414, 0.15193);
    expectNear(light(Meters::scaleColour({"blue", "red"}, 0.5)), 0.65402, 0.45640, 0.65121);
}

TEST(MeterScale, SizeTablesAndPercentTexts)
{
    // "XL" and "huge" get the same sizes as no size at all: 4 thick with ticks of 20. That pair
    // matches no named size, as "s" shares only the thickness and "m" only the ticks.
    const struct {
        std::optional<QString> size;
        double thickness, ticks;
    } sizes[] = {
        {std::nullopt, 4, 20}, {"xs", 3, 12},  {"s", 4, 12},  {"m", 6, 20},
        {"l", 10, 28},         {"xl", 14, 28}, {"XL", 4, 20}, {"huge", 4, 20},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size.value_or("none").toStdString());
        EXPECT_EQ(Meters::barThickness(c.size), c.thickness);
        EXPECT_EQ(Meters::tickBarHeight(c.size), c.ticks);
    }
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(Meters::percentText(0.42, us), "42%");
    // Values over one aren't capped, and negative ones keep their sign; only the rounding to whole
    // percents changes them.
    EXPECT_EQ(Meters::percentText(1.234, us), "123%");
    EXPECT_EQ(Meters::percentText(0, us), "0%");
    EXPECT_EQ(Meters::percentText(-0.05, us), "-5%");
    EXPECT_EQ(Meters::percentText(std::nan(""), us), "0%");
    // The locale decides where the sign goes: German puts a no-break space before it, Turkish puts
    // it in front of the number.
    EXPECT_EQ(Meters::percentText(0.42, QLocale(QLocale::German, QLocale::Germany)), "42\u00a0%");
    EXPECT_EQ(Meters::percentText(0.42, QLocale(QLocale::Turkish, QLocale::Turkey)), "%42");
}

TEST(TickBarTest, CountsAndWidths)
{
    // The rows fit a gap of 3 between ticks: 32 wide gives 5 ticks and (32 - 4 * 3) / 5 = 4 each,
    // while 31 still gives 4 ticks of 5.5. Widths that are zero, negative or not finite fall back
    // to 4 ticks of width 1.
    const struct {
        double width;
        int count;
        double tick;
    } cases[] = {
        {28, 4, 4.75},        {31, 4, 5.5},          {32, 5, 4},
        {100, 14, 61.0 / 14}, {300, 43, 174.0 / 43}, {0, 4, 1},
        {-5, 4, 1},           {std::nan(""), 4, 1},  {std::numeric_limits<double>::infinity(), 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(TickBar::count(c.width), c.count);
        EXPECT_DOUBLE_EQ(TickBar::tickWidth(c.width, TickBar::count(c.width)), c.tick);
    }
    // A huge width still gives a count an integer holds.
    EXPECT_GT(TickBar::count(1e300), 4);
    TickBar bar{20, [](int i, int) { return i == 0 ? Color::hue(Hue::Red) : Meters::track(); }};
    const std::vector<Mark> marks = bar.marks(32);
    ASSERT_EQ(marks.size(), 5u);
    // One tick of 4 plus the gap of 3.
    EXPECT_DOUBLE_EQ(marks[1].x, 7);
    EXPECT_EQ(marks[1].cornerRadius, 2);
    EXPECT_EQ(light(marks[0].paint.colors[0]), light(Color::hue(Hue::Red)));
}

TEST(SmoothBarTest, SpansGapsAndWholeWidthFills)
{
    // Spans are fractions of the width. The track is the first mark and the fills follow in span
    // order.
    SmoothBar bar{{{0, 0.5}, {0.5, 1}}, {Paint::solid(Color::hue(Hue::Blue))}, false, 4};
    std::vector<Mark> marks = bar.marks(200);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].width, 200); // the track
    EXPECT_EQ(marks[1].width, 99);  // a point of track before the next span
    EXPECT_EQ(marks[2].x, 100);
    EXPECT_EQ(marks[2].width, 100);

    bar.spans = {{0, 0.003}, {0.003, 0.004}};
    marks = bar.marks(200);
    // 0.003 * 200 = 0.6, less than the one point taken off for the gap, so the width stops at 0
    // instead of going negative. The last span has no gap to give up and keeps 0.001 * 200 = 0.2.
    EXPECT_EQ(marks[1].width, 0); // narrower than its gap
    EXPECT_DOUBLE_EQ(marks[2].width, 0.2);

    bar = SmoothBar{{{0, 0.3}}, {Paint::linear({Color::hue(Hue::Green), Color::hue(Hue::Red)})}, true, 4};
    marks = bar.marks(200);
    EXPECT_DOUBLE_EQ(marks[1].width, 60);
    // The gradient runs over the whole drawing, not just the filled 60 points.
    EXPECT_TRUE(marks[1].paint.acrossDrawing);
    EXPECT_EQ((SmoothBar{{}, {Paint::solid(Color::accent())}, false, 4}.marks(200).size()), 1u);
}

TEST(SplitMeters, SharesOfPieces)
{
    // A share is value * pieces - index, held between 0 and 1: 0.6 * 4 = 2.4 fills pieces 0 and 1,
    // 0.4 of piece 2 and none of piece 3.
    EXPECT_EQ(SplitBar::share(0.6, 4, 0), 1);
    EXPECT_NEAR(SplitBar::share(0.6, 4, 2), 0.4, 1e-12);
    EXPECT_EQ(SplitBar::share(0.6, 4, 3), 0);
    EXPECT_EQ(SplitBar::share(-1, 3, 0), 0);
    EXPECT_EQ(SplitBar::share(std::nan(""), 3, 0), 0);
    EXPECT_EQ(SplitBar::share(1, 0, 0), 0);

    // Half of three pieces: the first full, the second half, the third only its track.
    SplitBar bar{0.5, 3, 5, [](int) { return Color::hue(Hue::Blue); }};
    // Three pieces of 30 and two gaps of 3 make 96. Each track is followed by its own fill if it
    // has one, so marks 1 and 3 are fills.
    std::vector<Mark> marks = bar.marks(96);
    ASSERT_EQ(marks.size(), 5u);
    EXPECT_EQ(marks[1].width, 30);
    EXPECT_EQ(marks[3].width, 15);
    ASSERT_TRUE(marks[3].clip);
    // The clip keeps the full piece width, so a partial fill is cut to the outline of its whole
    // piece.
    EXPECT_EQ(marks[3].clip->width, 30);
    EXPECT_TRUE(SplitBar({1, 0, 5, {}}).marks(96).empty());

    SplitRing ring{0.5, 3, 4, Paint::solid(Color::hue(Hue::Blue))};
    marks = ring.marks(44);
    ASSERT_EQ(marks.size(), 5u); // three tracks, two fills
    // Positions on the ring are fractions of a turn. Each piece gives up 0.09 of its own length at
    // both ends, here 0.03, so the gap shrinks as pieces are added: 0.045 for two, 0.0018 for
    // fifty.
    const double gap = 0.5 / 3 * 0.18;
    EXPECT_DOUBLE_EQ(marks[0].from, gap);
    EXPECT_DOUBLE_EQ(marks[0].to, 1.0 / 3 - gap);
    EXPECT_DOUBLE_EQ(marks[3].to, marks[3].from + (2.0 / 3 - gap - marks[3].from) * 0.5); // piece 1, half
    EXPECT_NEAR(SplitRing({0, 2, 4, {}}).marks(44)[0].from, 0.045, 1e-12);
    EXPECT_NEAR(SplitRing({0, 50, 4, {}}).marks(44)[0].from, 0.0018, 1e-12);
    EXPECT_EQ(SplitRing({1, 3, 4, {}}).marks(44).size(), 6u);
    // With no usable value the three tracks remain and no fill is added.
    EXPECT_EQ(SplitRing({std::nan(""), 3, 4, {}}).marks(44).size(), 3u);
}

} // namespace merrowby
