// The border beam's layer: its outline and colours, turning, fades, and its drawing offscreen
// at two moments of a turn. Set MERROWBY_PNG_DIR to keep the pictures.

#include "core/async/BootClock.h"
#include "core/cards/BorderBeam.h"
#include "core/shell/Surfaces.h"
#include "core/shell/ThemeStore.h"
#include "ui/view/BeamLayer_p.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace merrowby {

namespace {

using ui::BeamLayer;

constexpr double pi = std::numbers::pi;

void keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(image, QDir(dir).filePath(name));
}

// The angle a turning beam has at `seconds` of the boot clock.
double angleAt(double seconds)
{
    const double turns = seconds / BorderBeam::seconds;
    return -2 * pi * (turns - std::floor(turns));
}

void settle(int ms)
{
    QTest::qWait(ms);
}

TEST(BeamLayer, OutlineAndColoursOfALayout)
{
    const struct {
        QSizeF size;
        double radius;
        double corner;
    } cases[] = {
        {{300, 400}, 14, 13.25},
        {{300, 400}, 0.5, 0}, // square corners
        {{300, 400}, 0, 0},
        {{40, 30}, 18, 17.25}, // a corner larger than the outline is cut to half its side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        BeamLayer layer;
        layer.update(c.size, c.radius, QColor(Qt::red), QColor(Qt::blue), 2);
        EXPECT_EQ(layer.size(), c.size);
        EXPECT_EQ(layer.cornerRadius(), c.corner);
        EXPECT_EQ(layer.outline().boundingRect(), QRectF(0.75, 0.75, c.size.width() - 1.5, c.size.height() - 1.5));
        EXPECT_EQ(layer.contentsScale(), 2);
        EXPECT_EQ(layer.layouts(), 1);
    }
    // Square corners: the outline holds its bounds' corner point.
    BeamLayer square;
    square.update({300, 400}, 0.5, Qt::red, Qt::blue, 1);
    EXPECT_TRUE(square.outline().contains(QPointF(0.8, 0.8)));

    BeamLayer layer;
    layer.update({300, 400}, 14, QColor("#FF8A3D"), QColor("#FFC46B"), 1);
    const std::array<QColor, 5> colours = layer.colours();
    const QColor head("#FF8A3D"), tail("#FFC46B");
    EXPECT_EQ(colours[0].rgb(), head.rgb());
    EXPECT_EQ(colours[0].alpha(), 0);
    EXPECT_EQ(colours[1].rgb(), tail.rgb());
    EXPECT_EQ(colours[1].alpha(), 0);
    EXPECT_EQ(colours[2], tail);
    EXPECT_EQ(colours[3], head);
    EXPECT_EQ(colours[4].rgb(), head.rgb());
    EXPECT_EQ(colours[4].alpha(), 0);
}

TEST(BeamLayer, TurningKeepsOnePhaseAndStoppingRestsAt45Degrees)
{
    QQuickWindow window;
    auto* layer = new BeamLayer(window.contentItem());
    layer->update({200, 120}, 14, Qt::red, Qt::blue, 1);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(layer->opacity(), 0);
    EXPECT_EQ(layer->angle(), pi / 4);

    layer->setShown(true, true, false);
    ASSERT_TRUE(layer->isTurning());
    // Counted from a multiple of a turn on the boot clock: every beam at the same angle.
    EXPECT_NEAR(layer->angle(), angleAt(BootClock::now()), 0.02);
    settle(60);
    layer->setMoving(true); // again: the same turning, its phase kept
    EXPECT_TRUE(layer->isTurning());
    EXPECT_NEAR(layer->angle(), angleAt(BootClock::now()), 0.02);

    layer->setShown(true, false, false); // shown, now still
    EXPECT_FALSE(layer->isTurning());
    EXPECT_EQ(layer->angle(), pi / 4);
    EXPECT_TRUE(layer->isVisible());

    layer->setAngle(1.0);
    EXPECT_EQ(layer->angle(), 1.0);
    layer->setMoving(true);
    layer->setAngle(-2.0); // holding it stops the turning
    EXPECT_FALSE(layer->isTurning());
    EXPECT_EQ(layer->angle(), -2.0);
}

TEST(BeamLayer, FadesAndAShowWithinAHidingFade)
{
    QQuickWindow window;
    auto* layer = new BeamLayer(window.contentItem());
    layer->update({200, 120}, 14, Qt::red, Qt::blue, 1);

    // Without a fade: at once, both ways.
    layer->setShown(true, true, false);
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_TRUE(layer->isVisible());
    layer->setShown(false, true, false);
    EXPECT_EQ(layer->opacity(), 0);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(layer->isTurning());
    EXPECT_FALSE(layer->wantsShown());

    // With one: visible at once, opaque once the fade is over.
    layer->setShown(true, true, true);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->isTurning());
    EXPECT_LT(layer->opacity(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->opacity() == 1; }, 1000));

    // Hidden with a fade, then shown again before it ends: shown and turning afterwards.
    layer->setShown(false, true, true);
    settle(100);
    EXPECT_TRUE(layer->isVisible());
    layer->setShown(true, true, true);
    settle(int(BorderBeam::fadeSeconds * 1000) + 150);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->isTurning());
    EXPECT_EQ(layer->opacity(), 1);

    // A hiding fade left to end: hidden, still, at rest.
    layer->setShown(false, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layer->isVisible(); }, 1000));
    EXPECT_EQ(layer->opacity(), 0);
    EXPECT_FALSE(layer->isTurning());
    EXPECT_EQ(layer->angle(), pi / 4);
}

// A dark-themed card with the beam always on, drawn at two moments of a turn: the bright arc is
// elsewhere in each, its glow lights the card just inside the edge, and a light theme has none.
TEST(BeamLayer, DrawnAtTwoMomentsOfATurn)
{
    const Theme ocean = *Themes::find(QStringLiteral("ocean"), {});
    const auto card = [](const Theme& theme) {
        return Themed{true}.body(
            CardSurface{}
                .body(view::text("Tea timer").frame({.maxWidth = view::infinity, .minHeight = 160}))
                .padding(12),
            theme, BorderBeam::Mode::Always);
    };
    view::Environment env;
    env.colorScheme = view::ColorScheme::Dark;
    ui::OffscreenView offscreen({.width = 320, .environment = env, .background = QColor(Qt::black)});
    offscreen.setView(card(ocean));
    offscreen.grab();
    BeamLayer* layer = offscreen.window()->contentItem()->findChild<BeamLayer*>();
    ASSERT_NE(layer, nullptr);
    // Never on a screen: shown but still.
    EXPECT_TRUE(layer->isVisible());
    EXPECT_FALSE(layer->isTurning());

    // At rest, and seven seconds into a turn, the arc runs along the top towards the top right
    // corner, the head leading; three seconds in, half a turn before, along the bottom.
    layer->setAngle(angleAt(3));
    const QImage three = offscreen.grab().copy();
    keep(three, "border-beam-3s.png");
    layer->setAngle(angleAt(7));
    const QImage seven = offscreen.grab().copy();
    keep(seven, "border-beam-7s.png");

    const int w = three.width(), h = three.height();
    const QPoint topEdge(w / 2 + 40, 12), bottomEdge(w / 2 - 40, h - 13);
    const QPoint topGlow(w / 2 + 40, 16), bottomGlow(w / 2 - 40, h - 17);
    const QPoint inside(w / 2, h / 2);
    const auto lit = [](QColor c) { return c.green() + c.blue(); };
    EXPECT_GT(lit(seven.pixelColor(topEdge)), lit(three.pixelColor(topEdge)) + 150);
    EXPECT_GT(lit(three.pixelColor(bottomEdge)), lit(seven.pixelColor(bottomEdge)) + 150);
    // The glow: a few points inside the edge, lighter where the arc is than where it isn't.
    EXPECT_GT(lit(seven.pixelColor(topGlow)), lit(three.pixelColor(topGlow)) + 20);
    EXPECT_GT(lit(three.pixelColor(bottomGlow)), lit(seven.pixelColor(bottomGlow)) + 20);
    // The card's middle is the same in both.
    EXPECT_EQ(three.pixelColor(inside), seven.pixelColor(inside));

    // A light theme carries no beam at all.
    offscreen.setView(card(*Themes::find(QStringLiteral("paper"), {})));
    const QImage light = offscreen.grab();
    keep(light, "border-beam-light.png");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(offscreen.window()->contentItem()->findChild<BeamLayer*>(), nullptr);
}

} // namespace
} // namespace merrowby
