// A canvas card in a real pop-out under tests/scripts/watch-session.sh --windows (Xvfb with
// openbox): strokes drawn with xdotool's pointer are saved into the app's drawings folder and
// its state; the app loaded again shows them, and its next save leaves the same JSON and a
// pixel-equal PNG (pngcheck, ImageMagick's identify and compare). Screenshots go to
// MERROWBY_PNG_DIR when set.

#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningState.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/Offscreen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestGui::run;
using TestGui::waitFor;

const char* document = R"({"schema": "merrowby/v0", "app": "doodle", "name": "Doodle",
    "permissions": [], "state": {"sketch": {"type": "object"}},
    "cards": [{"id": "main", "layout": {"canvas": "sketch", "bind": "$sketch", "background": "grid",
                                          "tools": ["pen", "rect", "eraser"], "height": "l"}}]})";

class CanvasDesktop : public RuntimeFixture::StoreFixture {
protected:
    static void SetUpTestSuite() { ready = TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb";
        popOuts = std::make_unique<PopOuts>(temp.filePath("Merrowby.conf"));
        windows.popOuts = popOuts.get();
        install(RuntimeFixture::json(document));
    }

    struct Shown {
        std::shared_ptr<RunningApp> app;
        std::unique_ptr<PopOutPanel> panel;
    };
    Shown present()
    {
        Shown shown;
        shown.app = std::shared_ptr<RunningApp>(load(QStringLiteral("doodle")));
        popOuts->setFrame(QStringLiteral("doodle"), Rect{100, 100, 460, 520});
        shown.panel = std::make_unique<PopOutPanel>(shown.app, false, windows);
        shown.panel->present(true);
        EXPECT_TRUE(waitFor([&] { return shown.panel->window()->isExposed() && canvas(shown); }));
        shot(shown.panel->window(), "canvas-shown.png");
        return shown;
    }
    static QQuickItem* canvas(const Shown& shown)
    {
        for (QQuickItem* item : shown.panel->window()->contentItem()->findChildren<QQuickItem*>())
            if (item->inherits("merrowby::ui::CanvasItem") && item->width() > 0)
                return item;
        return nullptr;
    }
    // A point of the drawing area on the display.
    static QPoint onScreen(const Shown& shown, double x, double y)
    {
        return canvas(shown)->mapToGlobal(QPointF(x, y)).toPoint();
    }
    static void mouseTo(QPoint at)
    {
        run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    }
    // A drag with the left button through the points of the drawing area.
    static void drag(const Shown& shown, const std::vector<QPointF>& points)
    {
        mouseTo(onScreen(shown, points.front().x(), points.front().y()));
        run("xdotool", {"mousedown", "1"});
        for (const QPointF& at : points) {
            mouseTo(onScreen(shown, at.x(), at.y()));
            TestGui::wait(15);
        }
        run("xdotool", {"mouseup", "1"});
    }
    JSONValue sketch(const Shown& shown) const { return shown.app->state().values().value(QStringLiteral("sketch")); }
    QString drawings() const { return store.drawingsFolder(QStringLiteral("doodle")).value_or(QString()); }

    static void shot(QQuickWindow* window, const char* name)
    {
        const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
        if (!dir.isEmpty())
            ui::writePng(window->grabWindow(), QDir(dir).filePath(QString::fromLatin1(name)));
    }

    static inline bool ready = false;
    std::unique_ptr<PopOuts> popOuts;
    WindowContext windows;
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(CanvasDesktop, APointerDrawingSavesAndReloadsUnchanged)
{
    Shown first = present();
    ASSERT_NE(canvas(first), nullptr);
    drag(first, {{40, 60}, {80, 90}, {120, 70}, {160, 120}, {200, 100}, {240, 150}});
    ASSERT_TRUE(waitFor([&] { return sketch(first)["count"] == JSONValue(1); }, 30000))
        << sketch(first).encoded().toStdString();
    // A box with the second tool: the toolbar's button, then a drag.
    QQuickItem* area = canvas(first);
    const QPoint rectButton = area->mapToGlobal(QPointF(28 + 4 + 14, -8 - 12)).toPoint();
    mouseTo(rectButton);
    run("xdotool", {"click", "1"});
    drag(first, {{60, 180}, {140, 240}, {220, 260}});
    ASSERT_TRUE(waitFor([&] { return sketch(first)["count"] == JSONValue(2); }, 30000))
        << sketch(first).encoded().toStdString();
    shot(first.panel->window(), "canvas-popout.png");

    const QString png = QDir(drawings()).filePath("sketch.png");
    const QString json = QDir(drawings()).filePath("sketch.json");
    EXPECT_EQ(sketch(first)["path"], JSONValue("drawings/sketch.png"));
    EXPECT_EQ(run("pngcheck", {png}).left(2), "OK") << run("pngcheck", {png}).toStdString();
    const QString size = run("identify", {"-format", "%w %h", png}).trimmed();
    EXPECT_EQ(size, sketch(first)["width"].plainText() + " " + sketch(first)["height"].plainText());
    const QString saved = temp.filePath("saved.png");
    ASSERT_TRUE(QFile::copy(png, saved));
    const QByteArray savedJSON = bytesOf(json);
    ASSERT_FALSE(savedJSON.isEmpty());
    const JSONValue savedValue = sketch(first);
    first.panel.reset();
    first.app.reset();

    // Loaded again from the store: the drawing comes back from its files.
    Shown second = present();
    ASSERT_NE(canvas(second), nullptr);
    EXPECT_EQ(sketch(second), savedValue);
    TestGui::wait(300);
    const QImage onScreen = second.panel->window()->grabWindow();
    const QPoint mid = canvas(second)->mapToScene(QPointF(120, 70)).toPoint() * onScreen.devicePixelRatio();
    EXPECT_GT(onScreen.pixelColor(mid).red(), 200) << "the reloaded stroke shows";
    shot(second.panel->window(), "canvas-reloaded.png");

    // A stroke and Ctrl+Z: the next save writes the same drawing back.
    mouseTo(rectButton - QPoint(28 + 4, 0));
    run("xdotool", {"click", "1"});
    drag(second, {{300, 60}, {320, 200}});
    ASSERT_TRUE(waitFor([&] { return sketch(second)["count"] == JSONValue(3); }, 30000));
    run("xdotool", {"key", "ctrl+z"});
    ASSERT_TRUE(waitFor([&] { return sketch(second)["count"] == JSONValue(2); }, 30000));
    EXPECT_EQ(bytesOf(json), savedJSON);
    // Pixel-equal: ImageMagick counts the pixels that differ ("0").
    const QString differing = run("sh", {"-c", "compare -metric AE '" + saved + "' '" + png + "' null: 2>&1"});
    EXPECT_EQ(differing.trimmed(), "0");
}

} // namespace
} // namespace merrowby
