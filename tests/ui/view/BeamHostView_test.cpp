// The border beam's item in a window: it lays its layer out only when something it is drawn from
// changed, shows the beam as the mode and pointer say, turns it only on screen and never under
// reduced motion or the power saver, and lets clicks through.

#include "core/cards/BorderBeam.h"
#include "core/cards/CardEnvironment.h"
#include "ui/view/BeamHostView_p.h"
#include "ui/view/BeamLayer_p.h"
#include "ui/view/ViewHost.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using BorderBeam::Mode;
using ui::BeamHostView;

struct Beam {
    Mode mode = Mode::Always;
    bool hovered = false;
    double radius = 14;
    QString head = QStringLiteral("#3FB6E0");
    QString tail = QStringLiteral("#3FE0B0");
    double width = 200;
};

view::View beamView(const Beam& b)
{
    return BorderBeamView{b.mode, b.hovered, b.radius, b.head, b.tail}.body().id("beam").frame(
        {.width = b.width, .height = 120});
}

class BeamHostViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(240, 160);
        host = std::make_unique<ui::ViewHost>(window.contentItem());
    }

    void draw(const Beam& b)
    {
        host->setView(beamView(b));
        host->flush();
    }

    void environment(bool reduceMotion, bool lowPower)
    {
        view::Environment env;
        env.custom.insert(CardEnvironment::reduceMotion, reduceMotion);
        env.custom.insert(CardEnvironment::lowPower, lowPower);
        host->setEnvironment(env);
        host->flush();
    }

    BeamHostView* item() const { return qobject_cast<BeamHostView*>(host->itemFor("beam")); }

    bool showOnScreen()
    {
        window.show();
        return QTest::qWaitFor([&] { return item() && item()->moving() && item()->beam().isTurning(); }, 3000);
    }

    QQuickWindow window;
    std::unique_ptr<ui::ViewHost> host;
};

TEST_F(BeamHostViewTest, LaysTheLayerOutOnlyWhenWhatItIsDrawnFromChanged)
{
    draw({});
    ASSERT_NE(item(), nullptr);
    const ui::BeamLayer& layer = item()->beam();
    // Placed by the tree's layout, which may size it a side at a time.
    ASSERT_GE(layer.layouts(), 1);
    EXPECT_EQ(layer.size(), QSizeF(200, 120));

    const struct {
        const char* change;
        Beam beam;
        bool laidOut;
    } steps[] = {
        {"the same again", {}, false},
        {"hover on", {.hovered = true}, false},
        {"mode hover", {.mode = Mode::Hover, .hovered = true}, false},
        {"hover off", {.mode = Mode::Hover}, false},
        {"the same colour written otherwise", {.head = "#3fb6e0"}, false},
        {"another radius", {.radius = 18}, true},
        {"the same radius", {.radius = 18}, false},
        {"another head", {.radius = 18, .head = "#FF0000"}, true},
        {"another tail", {.radius = 18, .head = "#FF0000", .tail = "nope"}, true},
        {"wider", {.radius = 18, .head = "#FF0000", .tail = "nope", .width = 220}, true},
        {"mode off", {.mode = Mode::Off, .radius = 18, .head = "#FF0000", .tail = "nope", .width = 220}, false},
    };
    int layouts = layer.layouts();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        draw(step.beam);
        ASSERT_EQ(&item()->beam(), &layer); // the same item, updated in place
        if (step.laidOut)
            ++layouts;
        EXPECT_EQ(layer.layouts(), layouts);
    }
    // What the last layout was made of; a tail that is no colour is opaque white.
    ASSERT_TRUE(item()->last().has_value());
    EXPECT_EQ(item()->last()->radius, 18);
    EXPECT_EQ(item()->last()->head, QColor(Qt::red));
    EXPECT_EQ(item()->last()->tail, QColor(Qt::white));
    EXPECT_EQ(item()->last()->size, QSizeF(220, 120));
    // The window draws at one pixel a point here; the tree's first layout came before it had one.
    EXPECT_EQ(item()->last()->scale, window.effectiveDevicePixelRatio());

    // Out of the window: laid out again at two pixels a point, and still.
    auto* lonely = new BeamHostView;
    lonely->set(view::Beam{true, false, 14, {1, 0, 0, 1}, {0, 0, 1, 1}}, false, false);
    lonely->setSize({100, 60});
    EXPECT_EQ(lonely->last()->scale, BeamHostView::scaleWithoutWindow);
    EXPECT_FALSE(lonely->moving());
    const int before = lonely->beam().layouts();
    lonely->setParentItem(window.contentItem());
    EXPECT_EQ(lonely->last()->scale, window.effectiveDevicePixelRatio());
    EXPECT_EQ(lonely->beam().layouts(), before + (window.effectiveDevicePixelRatio() != 2 ? 1 : 0));
    delete lonely;
}

TEST_F(BeamHostViewTest, ShowsAsTheModeAndPointerSayFadingOnlyOnHover)
{
    const struct {
        Beam beam;
        bool shown;
        bool fading; // the opacity is still on its way
    } steps[] = {
        {{.mode = Mode::Off, .hovered = true}, false, false},
        {{.mode = Mode::Hover}, false, false},
        {{.mode = Mode::Hover, .hovered = true}, true, true},
        {{.mode = Mode::Hover}, false, true},
        {{.mode = Mode::Always}, true, false},
        {{.mode = Mode::Off}, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << BorderBeam::rawValue(step.beam.mode).toStdString() << " hovered "
                                        << step.beam.hovered);
        draw(step.beam);
        const ui::BeamLayer& layer = item()->beam();
        EXPECT_EQ(layer.wantsShown(), step.shown);
        if (step.fading) {
            EXPECT_NE(layer.opacity(), step.shown ? 1 : 0);
            EXPECT_TRUE(layer.isVisible());
            EXPECT_TRUE(QTest::qWaitFor([&] { return layer.opacity() == (step.shown ? 1 : 0); }, 1000));
        } else {
            EXPECT_EQ(layer.opacity(), step.shown ? 1 : 0);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return layer.isVisible() == step.shown; }, 1000));
    }
}

TEST_F(BeamHostViewTest, TurnsOnlyOnScreenAndWithoutAskedStillness)
{
    draw({});
    // Not in a window on screen: shown, still, at rest.
    EXPECT_TRUE(item()->beam().wantsShown());
    EXPECT_FALSE(item()->moving());
    EXPECT_FALSE(item()->beam().isTurning());
    EXPECT_DOUBLE_EQ(item()->beam().angle(), ui::BeamLayer::restAngle);

    ASSERT_TRUE(showOnScreen());
    const int layouts = item()->beam().layouts();
    const struct {
        const char* setting;
        bool reduceMotion, lowPower;
        bool turns;
    } settings[] = {
        {"reduced motion", true, false, false},  {"both off", false, false, true},
        {"the power saver", false, true, false}, {"both on", true, true, false},
        {"both off again", false, false, true},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.setting);
        environment(s.reduceMotion, s.lowPower);
        EXPECT_EQ(item()->beam().isTurning(), s.turns);
        EXPECT_TRUE(item()->beam().wantsShown());
        if (!s.turns) {
            EXPECT_DOUBLE_EQ(item()->beam().angle(), ui::BeamLayer::restAngle); // still at 45 degrees
        }
    }

    // Out of sight the turning stops, and comes back with the window, without a new layout.
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !item()->beam().isTurning(); }, 3000));
    EXPECT_TRUE(item()->beam().wantsShown());
    ASSERT_TRUE(showOnScreen());
    window.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !item()->beam().isTurning(); }, 3000));
    window.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return item()->beam().isTurning(); }, 3000));
    EXPECT_EQ(item()->beam().layouts(), layouts);
}

TEST_F(BeamHostViewTest, ClicksReachWhatLiesBeneath)
{
    int pressed = 0;
    const view::View beneath =
        view::button(view::rectangle().fill(view::Color::black()).frame({.width = 200, .height = 120}), [&] {
            ++pressed;
        }).buttonStyle(view::ButtonStyle::plain());
    host->setView(view::zstack({beneath, beamView({})}));
    host->flush();
    ASSERT_TRUE(showOnScreen());
    // On the edge, where the beam draws, and in the middle.
    for (const QPointF at : {QPointF(100, 1), QPointF(100, 60)}) {
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, item()->mapToScene(at).toPoint());
        host->flush();
    }
    EXPECT_EQ(pressed, 2);
}

} // namespace
} // namespace merrowby
