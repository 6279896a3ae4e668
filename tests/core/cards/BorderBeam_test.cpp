/*
 * Checks the border beam first as plain decisions and then as the view that carries them. Whether
 * a surface has a beam, whether it is drawn now and whether it turns are three separate functions
 * with separate inputs, so a caller has to combine them. The last test builds BorderBeamView and
 * reads what its single Beam element was given.
 */
#include "core/cards/BorderBeam.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using BorderBeam::Mode;

// Every decision a surface's beam goes through, case by case: whether the surface carries one,
// whether it draws now, whether it turns.
TEST(BorderBeam, DecisionsOverModeThemeHoverMotionPowerAndSight)
{
    // The answers do not know of each other. Mode Always in a light theme is not carried, yet
    // shown() still says true because it sees only mode and hover. Likewise moves() is true for
    // mode Off, as it looks only at sight, reduced motion and low power.
    const struct {
        Mode mode;
        bool dark, hovered, reduceMotion, lowPower, visible;
        bool carried, drawn, moves;
    } cases[] = {
        {Mode::Off, true, true, false, false, true, false, false, true},
        {Mode::Off, true, false, false, false, true, false, false, true},
        {Mode::Always, false, false, false, false, true, false, true, true}, // a light theme carries none
        {Mode::Hover, false, true, false, false, true, false, true, true},
        {Mode::Always, true, false, false, false, true, true, true, true},
        {Mode::Hover, true, false, false, false, true, true, false, true},
        {Mode::Hover, true, true, false, false, true, true, true, true},
        {Mode::Always, true, false, true, false, true, true, true, false},
        {Mode::Always, true, false, false, true, true, true, true, false},
        {Mode::Always, true, false, false, false, false, true, true, false},
        {Mode::Hover, true, true, true, true, false, true, true, false},
        {Mode::Hover, true, true, false, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << BorderBeam::rawValue(c.mode).toStdString() << " dark " << c.dark
                                        << " hovered " << c.hovered << " reduce " << c.reduceMotion << " low "
                                        << c.lowPower << " visible " << c.visible);
        EXPECT_EQ(BorderBeam::shows(c.mode, c.dark ? Theme::Appearance::Dark : Theme::Appearance::Light), c.carried);
        EXPECT_EQ(BorderBeam::shown(c.mode, c.hovered), c.drawn);
        EXPECT_EQ(BorderBeam::moves(c.visible, c.reduceMotion, c.lowPower), c.moves);
    }
}

TEST(BorderBeam, StoredModeAndSharedPhase)
{
    // A stored word decides over the flag, even "off" with the flag set, and an unknown word means
    // Off. The flag counts only when nothing is stored, where true gives Always.
    EXPECT_EQ(BorderBeam::stored(QStringLiteral("hover"), false), Mode::Hover);
    EXPECT_EQ(BorderBeam::stored(QStringLiteral("sideways"), false), Mode::Off);
    EXPECT_EQ(BorderBeam::stored(std::nullopt, true), Mode::Always);
    EXPECT_EQ(BorderBeam::stored(QStringLiteral("off"), true), Mode::Off);

    // The start is the current time rounded down to a multiple of 8, so beams that appear at
    // different moments within one turn share a phase: 100.5 gives 12 * 8 = 96, and 96 itself
    // stays.
    const struct {
        double now, begin;
    } phases[] = {{100.5, 96}, {96, 96}, {7.99, 0}, {0, 0}, {8, 8}, {1e6 + 3, 1e6}};
    for (const auto& p : phases) {
        SCOPED_TRACE(p.now);
        EXPECT_EQ(BorderBeam::sharedBeginTime(p.now), p.begin);
    }
}

// The view a surface lays over its shape: what the beam's item is handed.
TEST(BorderBeam, ViewHandsItsItemTheDecisionAndTheColours)
{
    const struct {
        Mode mode;
        bool hovered;
        const char* head;
        const char* tail;
        // Only Hover fades, whether or not the pointer is there; Always and Off switch without it.
        bool shown, fades;
        // Short forms double each digit, so #123 is 11, 22, 33 in hex. A fourth pair or digit is
        // the alpha and comes last: 80 in hex gives 128 / 255.
        view::Rgba headRgba, tailRgba;
    } cases[] = {
        {Mode::Always, false, "#FF0000", "#00FF0080", true, false, {1, 0, 0, 1}, {0, 1, 0, 128 / 255.0}},
        {Mode::Hover, false, "#fff", "#000", false, true, {1, 1, 1, 1}, {0, 0, 0, 1}},
        {Mode::Hover, true, "#fff", "#000", true, true, {1, 1, 1, 1}, {0, 0, 0, 1}},
        // Texts that are no colour draw opaque white.
        {Mode::Always, false, "red", "", true, false, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {Mode::Off, true, "#123", "#FFFF", false, false, {0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << BorderBeam::rawValue(c.mode).toStdString() << " " << c.head);
        const view::Inspector ins(
            BorderBeamView{c.mode, c.hovered, 14, QString::fromLatin1(c.head), QString::fromLatin1(c.tail)}.body());
        const auto beams =
            view::findAll(ins.root(), [](const view::Element& e) { return e.as<view::Beam>() != nullptr; });
        // Stops here on a wrong count, as the next line takes the first element. Mode Off still
        // yields one beam, merely not shown.
        ASSERT_EQ(beams.size(), 1u);
        const view::Beam& beam = *beams.front()->as<view::Beam>();
        EXPECT_EQ(beam.shown, c.shown);
        EXPECT_EQ(beam.fades, c.fades);
        EXPECT_EQ(beam.radius, 14);
        EXPECT_EQ(beam.head, c.headRgba);
        EXPECT_EQ(beam.tail, c.tailRgba);
        // It never takes the pointer.
        const auto* hit = std::get_if<view::mod::HitTesting>(ins.root().modifier());
        ASSERT_NE(hit, nullptr);
        EXPECT_FALSE(hit->enabled);
    }
}

} // namespace
} // namespace merrowby
