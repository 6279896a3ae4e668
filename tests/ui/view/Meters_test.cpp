// Meters drawn offscreen: drawings paint their marks, a live time span fills on whole clock
// seconds and stops once it is full, and the ticking ends with its view.

#include "core/cards/CardContext.h"
#include "core/cards/PartView.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace view;

const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

View progress(const char* part, const QDateTime& now = start)
{
    const JSONObject roots{{"start", 1'800'000'000 - 2}, {"end", 1'800'000'000 + 2}};
    CardContext context(Scope(roots, QLocale::c(), QTimeZone::utc(), now), CardWidth::Default, std::nullopt, false, {},
                        {}, {}, {}, {});
    return PartView{*JSONValue::parse(QByteArray(part)), context}.body();
}

// The share of a row of pixels across the middle of the image that is strongly blue.
double blueShare(const QImage& image)
{
    const int y = image.height() / 2;
    int blue = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c(image.pixel(x, y));
        if (c.blue() > 200 && c.red() < 80)
            ++blue;
    }
    return double(blue) / image.width();
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

} // namespace

TEST(MeterRender, BarsAndRingsPaintTheirFill)
{
    const struct {
        const char* part;
        double low, high;
    } bars[] = {
        {R"({"progress": 0.25, "tone": "accent"})", 0.2, 0.3},
        {R"({"progress": 0.75, "tone": "accent"})", 0.7, 0.8},
        {R"({"progress": 0, "tone": "accent"})", 0, 0.01},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.part);
        // The bar alone, stretched over the image.
        QImage image = ui::renderImage(progress(b.part).padding(0), {.width = 200});
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(blueShare(image), b.low);
        EXPECT_LE(blueShare(image), b.high);
    }
    // A ring: its arc starts at 12 o'clock and runs clockwise, so a quarter lights the top right.
    QImage ring = ui::renderImage(progress(R"({"progress": 0.25, "style": "ring", "size": "xl"})"),
                                  {.width = 100, .background = QColor(Qt::white)});
    const QColor topRight(ring.pixel(80, 20)), bottomLeft(ring.pixel(20, 80));
    EXPECT_GT(topRight.blue(), 200);
    EXPECT_LT(topRight.red(), 80);
    EXPECT_GT(bottomLeft.red(), 180); // only the pale track
}

// A linear paint runs from the leading edge to the trailing one, or from the top down.
TEST(MeterRender, LinearPaintRunsAcrossOrDownward)
{
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down);
        Drawing square;
        square.draw = [down](double width, double height, double) {
            Mark mark;
            mark.width = width;
            mark.height = height;
            const std::vector<Color> colours{Color::black(), Color::white()};
            mark.paint = down ? Paint::linearDown(colours) : Paint::linear(colours);
            return std::vector<Mark>{mark};
        };
        const QImage image = ui::renderImage(drawing(square).frame({.width = 100, .height = 100}),
                                             {.width = 100, .height = 100, .scale = 1});
        ASSERT_FALSE(image.isNull());
        const int topLeft = QColor(image.pixel(5, 5)).lightness();
        const int topRight = QColor(image.pixel(94, 5)).lightness();
        const int bottomLeft = QColor(image.pixel(5, 94)).lightness();
        if (down) {
            EXPECT_LT(topLeft, 40);
            EXPECT_LT(topRight, 40);
            EXPECT_GT(bottomLeft, 215);
        } else {
            EXPECT_LT(topLeft, 40);
            EXPECT_LT(bottomLeft, 40);
            EXPECT_GT(topRight, 215);
        }
    }
}

TEST(MeterRender, TimeSpanTicksOnWholeSecondsAndStops)
{
    // From two seconds before to two after the start; the clock starts 300 ms past a second.
    QDateTime now = start.addMSecs(300);
    ui::OffscreenView v({.width = 200, .clock = [&now] { return now; }});
    v.setView(progress(R"({"progress": "$end", "from": "$start", "tone": "accent"})", now));
    QImage first = v.grab();
    EXPECT_NEAR(blueShare(first), 0.5, 0.05);
    EXPECT_EQ(v.host().nextScheduled(), start.addSecs(1));
    // The next redraw comes on the next whole second: 700 ms of the clock, not a second.
    const int before = v.host().itemsCreated();
    now = now.addMSecs(700);
    ASSERT_TRUE(waitFor([&] { return std::abs(blueShare(v.grab()) - 0.75) < 0.05; }, 30000));
    EXPECT_EQ(v.host().itemsCreated(), before); // updated in place
    now = start.addSecs(2);
    ASSERT_TRUE(waitFor([&] { return blueShare(v.grab()) > 0.95; }, 30000));
    // Full: nothing more is scheduled.
    EXPECT_FALSE(v.host().nextScheduled());
    EXPECT_FALSE(v.host().cadence());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(blueShare(v.grab()), 0.95);
}

TEST(MeterRender, TickingEndsWithItsView)
{
    QDateTime now = start;
    auto v = std::make_unique<ui::OffscreenView>(ui::RenderOptions{.width = 200, .clock = [&now] { return now; }});
    v->setView(progress(R"({"progress": "$end", "from": "$start"})", now));
    v->grab();
    // The host goes while a tick is due; its timer goes with it.
    v.reset();
    now = now.addSecs(1);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1200);
    SUCCEED();
}

TEST(MeterRender, IndeterminateIndicatorsAnimateOnlyWhileShown)
{
    ui::OffscreenView v({.width = 200});
    v.setView(progress(R"({"progress": null, "tone": "accent"})"));
    const QImage a = v.grab();
    waitFor([] { return false; }, 300);
    const QImage b = v.grab();
    EXPECT_NE(a, b); // the stretch moved
    v.window()->contentItem()->setVisible(false);
    QCoreApplication::processEvents();
    for (QTimer* timer : v.window()->contentItem()->findChildren<QTimer*>()) {
        if (timer->interval() == 33) {
            EXPECT_FALSE(timer->isActive());
        }
    }
}

} // namespace merrowby
