/*
 * Drives a canvas part through a real offscreen window with synthetic mouse and key events, then
 * judges it by pixels, paint counts and the saved picture. ShownCanvas builds the part from JSON
 * and draws it once; its points are in the drawing area's coordinates, which at() maps to the
 * window for both input and pixel reads. Input is sent synchronously, while painting is seen after
 * a grab and saving needs the event loop to run, so the tests grab or spin before they check. With
 * saving on, written values collect in the struct and the pictures go to its temporary folder.
 */
#include "core/cards/PartView.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"
#include "ui/view/CanvasItem_p.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A canvas part 300 points wide in an offscreen window, drawn by the real renderer.
view::Environment schemed(view::ColorScheme scheme)
{
    view::Environment environment;
    environment.colorScheme = scheme;
    return environment;
}

// Must stay where it was built: the write callback holds `this`. The view is drawn at scale 1, so
// a window point is also a pixel of the grabbed image, which pixel() relies on.
struct ShownCanvas {
    ui::OffscreenView view;
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    std::vector<JSONValue> writes;
    QTemporaryDir folder;

    explicit ShownCanvas(const char* part, bool saves = false, QColor window = Qt::white,
                         view::ColorScheme scheme = view::ColorScheme::Light)
        : view({.width = 300, .height = 300, .environment = schemed(scheme), .background = window, .scale = 1})
    {
        CardContext context = CardTesting::context(calls);
        // Folder and callback are set before the context goes into the part, and only for tests
        // that save.
        if (saves) {
            context.drawingsFolder = folder.path();
            context.onWrite = [this](const QString&, const QStringList&, const JSONValue& value) {
                writes.push_back(value);
            };
        }
        view::Frame frame;
        frame.width = 300;
        view.setView(PartView{TestJson::json(part), context}.body().frame(frame));
        // Drawn once here, since tests ask for the item and its height straight after
        // construction.
        view.grab();
    }
    // Searched anew on each call through all descendants; null if the part made no canvas. at()
    // uses the result unchecked, so everything that takes a point needs a canvas to be there.
    ui::CanvasItem* item()
    {
        for (QQuickItem* found : view.host().rootItem()->findChildren<QQuickItem*>())
            if (auto* canvas = qobject_cast<ui::CanvasItem*>(found))
                return canvas;
        return nullptr;
    }
    // A point of the drawing area, in the window.
    QPointF at(double x, double y) { return item()->mapToScene(QPointF(x, y)); }
    // `held` is the button state after the event, as Qt reports it: the left button for a press or
    // move, none for a release.
    void send(QEvent::Type type, QPointF point, Qt::MouseButtons held)
    {
        QMouseEvent e(type, point, view.window()->mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &e);
        QCoreApplication::processEvents();
    }
    // Needs at least one point. The grab after every move draws the stroke while it is under way;
    // none follows the release, so a caller reading paint counts must grab first.
    void drag(const std::vector<QPointF>& points)
    {
        send(QEvent::MouseButtonPress, at(points.front().x(), points.front().y()), Qt::LeftButton);
        for (std::size_t i = 1; i < points.size(); ++i) {
            send(QEvent::MouseMove, at(points[i].x(), points[i].y()), Qt::LeftButton);
            view.grab();
        }
        send(QEvent::MouseButtonRelease, at(points.back().x(), points.back().y()), Qt::NoButton);
    }
    void key(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(view.window(), &press);
        QCoreApplication::processEvents();
    }
    // The colour at a point of the drawing area as drawn now.
    QColor pixel(double x, double y)
    {
        const QImage image = view.grab();
        return image.pixelColor(at(x, y).toPoint());
    }
    bool redAt(double x, double y)
    {
        // White paper is full in red as well, so it is the low green and blue that tell a stroke
        // from it.
        const QColor c = pixel(x, y);
        return c.red() > 200 && c.green() < 120 && c.blue() < 120;
    }
};

// Runs a real event loop for the whole time, so timers and queued calls are served while a test
// waits.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(CanvasItem, APenDragDrawsWithoutPaintingTheFinishedMarksAgain)
{
    ShownCanvas shown(R"({"canvas": "markup"})");
    ASSERT_NE(shown.item(), nullptr);
    EXPECT_NEAR(shown.item()->height(), 220, 0.5);
    EXPECT_FALSE(shown.redAt(150, 110));

    // A level stroke at y = 110, so (150, 110) turns red while (150, 60), 50 points above, stays
    // paper.
    shown.drag({{50, 110}, {100, 110}, {150, 110}, {200, 110}});
    EXPECT_TRUE(shown.redAt(150, 110));
    EXPECT_FALSE(shown.redAt(150, 60));

    // A second stroke: its moves paint only the live layer, the still one once when it ends.
    const int before = shown.item()->stillPaints();
    shown.send(QEvent::MouseButtonPress, shown.at(150, 30), Qt::LeftButton);
    // Seventeen moves, each followed by a grab, so a repaint of the still layer at any of them
    // would show in the count.
    for (double y = 40; y <= 200; y += 10) {
        shown.send(QEvent::MouseMove, shown.at(150, y), Qt::LeftButton);
        shown.view.grab();
    }
    EXPECT_EQ(shown.item()->stillPaints(), before);
    EXPECT_TRUE(shown.redAt(150, 60)) << "the stroke in progress shows";
    shown.send(QEvent::MouseButtonRelease, shown.at(150, 200), Qt::NoButton);
    shown.view.grab();
    EXPECT_EQ(shown.item()->stillPaints(), before + 1);
    EXPECT_TRUE(shown.redAt(150, 60));

    // Ctrl+Z takes the last stroke back, Ctrl+Shift+Z restores it.
    shown.key(Qt::Key_Z, Qt::ControlModifier);
    // (150, 60) lies on the second stroke alone and (100, 110) on the first alone, which shows
    // that one stroke went and the other stayed.
    EXPECT_FALSE(shown.redAt(150, 60));
    EXPECT_TRUE(shown.redAt(100, 110));
    shown.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(shown.redAt(150, 60));
}

TEST(CanvasItem, ThePaperIsCutToTheAreasRoundedCorners)
{
    // The white paper stops at the area's 10-point corners: beyond them the window shows.
    for (const view::ColorScheme scheme : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
        const bool dark = scheme == view::ColorScheme::Dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        const QColor window = dark ? QColor(30, 30, 32) : QColor(200, 200, 205);
        ShownCanvas shown(R"({"canvas": "markup", "readonly": true})", false, window, scheme);
        ASSERT_NE(shown.item(), nullptr);
        const double w = shown.item()->width(), h = shown.item()->height();
        for (const QPointF corner :
             {QPointF(1, 1), QPointF(w - 1.5, 1), QPointF(1, h - 1.5), QPointF(w - 1.5, h - 1.5)}) {
            const QColor c = shown.pixel(corner.x(), corner.y());
            // The point (1, 1) is about 12.7 from the arc's centre at (10, 10), so outside the
            // radius of 10. The window's lightness is about 202 in light and 31 in dark, both
            // under 215, while paper is above it.
            EXPECT_LT(c.lightness(), 215) << corner.x() << ", " << corner.y();
        }
        // Inside the corners, and along the edges, the paper.
        EXPECT_GT(shown.pixel(w / 2, h / 2).lightness(), 240);
        EXPECT_GT(shown.pixel(12, h / 2).lightness(), 230);
    }
}

TEST(CanvasItem, AReadonlyCanvasIgnoresThePointer)
{
    ShownCanvas shown(R"({"canvas": "markup", "readonly": true, "background": "grid", "height": "l"})");
    ASSERT_NE(shown.item(), nullptr);
    EXPECT_NEAR(shown.item()->height(), 360, 0.5);
    const QImage before = shown.view.grab();
    shown.drag({{50, 110}, {100, 110}, {150, 110}});
    // The whole image is compared, so a mark or any other visible change fails, not just one along
    // the drag.
    EXPECT_EQ(shown.view.grab(), before);
}

TEST(CanvasItem, ADrawingMadeWithThePointerIsSavedAndWrittenBack)
{
    ShownCanvas shown(R"({"canvas": "sketch", "bind": "$sketch", "tools": ["rect", "pen"]})", true);
    // No tool is chosen first: the drag draws a box, `rect` being first in the list, with corners
    // at (40, 40) and (120, 100).
    shown.drag({{40, 40}, {120, 100}});
    const QDeadlineTimer deadline(10000);
    while (shown.writes.empty() && !deadline.hasExpired())
        spin(20);
    // Also catches the wait running out with nothing written, and a drag that writes more than
    // once.
    ASSERT_EQ(shown.writes.size(), 1u);
    EXPECT_EQ(shown.writes[0]["count"], JSONValue(1));
    QImage saved(QDir(shown.folder.path()).filePath("sketch.png"));
    ASSERT_FALSE(saved.isNull());
    // The drawing is twice the area's points: the box's edge at 40 points lies at 80 pixels.
    EXPECT_EQ(saved.size(), QSize(600, 440));
    // Pixel (80, 140) is point (40, 70), on the box's left side; (160, 140) below is point (80,
    // 70), in its middle.
    const QColor edge = saved.pixelColor(80, 140);
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.green(), 120);
    EXPECT_EQ(saved.pixelColor(160, 140), QColor(Qt::white)) << "a box is stroked, not filled";
}

} // namespace
} // namespace merrowby
