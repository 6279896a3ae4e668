// The view host's clock: timelines tick on their cadence, counted from when the tree is drawn.

#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace merrowby {

using namespace view;

TEST(ViewHostClock, TimelinesTickOnTheirCadence)
{
    // Seconds are counted from when the tree is drawn, not from whole clock seconds.
    QDateTime now = QDateTime::fromString("2026-01-02T10:20:30.400", Qt::ISODateWithMs);
    ui::OffscreenView v({.width = 300, .clock = [&now] { return now; }});
    const View tree =
        timeline(Cadence::Second, [](const QDateTime& t) { return text(t.toString("HH:mm:ss.zzz")).id("clock"); });
    // Timed from before the draw, so the time the draw takes counts towards the wait.
    QElapsedTimer waited;
    waited.start();
    v.setView(tree);
    EXPECT_EQ(v.host().cadence(), Cadence::Second);
    QQuickItem* clock = v.host().itemFor("clock");
    EXPECT_EQ(clock->property("text").toString(), "10:20:30.400");
    // The tick comes late by the clock: it still draws the time of the tick.
    now = now.addMSecs(1250);
    while (clock->property("text").toString() == "10:20:30.400" && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(waited.elapsed(), 900) << "a tick on the next whole clock second would come after 600 ms";
    EXPECT_EQ(v.host().itemFor("clock"), clock);
    EXPECT_EQ(clock->property("text").toString(), "10:20:31.400");
    // A redraw between ticks draws the same tick; a new tree starts counting again.
    v.host().setEnvironment({});
    EXPECT_EQ(clock->property("text").toString(), "10:20:31.400");
    v.setView(tree);
    EXPECT_EQ(clock->property("text").toString(), "10:20:31.650");
    // A timeline in a button's label keeps the clock going too.
    v.setView(vstack({button(tree, [] {}), text("still")}));
    EXPECT_EQ(v.host().cadence(), Cadence::Second);
}

} // namespace merrowby
