/*
 * Checks how a screenshot is chosen, cut and stored, in two stages. The plain tests compare
 * argument lists and rectangles, so they need no desktop. The fixture tests take real pictures on
 * a test display and read the saved image back. There a scripted person has to be queued before
 * the capture starts, because the capture waits on the overlay that the script drives. Refused and
 * cancelled captures are also checked for what they leave in the folder.
 */
#include "app/capture/ScreenCapture.h"
#include "app/capturewindows/AreaPicker.h"
#include "core/process/ProcessRunner.h"
#include "core/store/FileOps.h"
#include "tests/app/TestGui.h"
#include "tests/app/capturewindows/PickerPerson.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace merrowby {

namespace {

// Turns the outcome into text that a test can compare: the message of a thrown Error, or "no
// failure" when the capture returns. An exception of another type passes through and fails the
// calling test.
QString captureFailure(const QString& mode, const QString& folder)
{
    try {
        TestLoop::run([&] { return ScreenCapture::capture(mode, folder, &AreaPicker::pick); });
    } catch (const Error& failure) {
        return failure.message;
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST(ScreenCaptureArguments, EachModeIsOneFixedRow)
{
    struct Case {
        QString mode;
        QStringList args;
    };
    // All three rows are given the same rectangle, yet the region row alone carries it: QRect(10,
    // 20, 300, 200) becomes "10,20,300,200", that is x, y, width, height. The order of the
    // arguments is compared too.
    const std::vector<Case> cases{
        {"screen", {"--silent", "--overwrite", "/f.png"}},
        {"region", {"--autoselect", "10,20,300,200", "--silent", "--overwrite", "/f.png"}},
        {"window", {"--select", "--border", "--silent", "--overwrite", "/f.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        EXPECT_EQ(ScreenCapture::arguments(c.mode, "/f.png", QRect(10, 20, 300, 200)), c.args);
    }
    EXPECT_EQ(ScreenCapture::executable(), "/usr/bin/scrot");
    // A mode outside the table reaches no tool and makes no folder.
    QTemporaryDir dir;
    // "Screen" shows that the match is case-sensitive, and "--exec=rm" that text shaped like an
    // option is treated as an unknown mode instead of being passed on.
    for (const QString& mode : {QString("Screen"), QString("--exec=rm"), QString("")}) {
        SCOPED_TRACE(mode.toStdString());
        EXPECT_EQ(ScreenCapture::modeArguments(mode), std::nullopt);
        EXPECT_EQ(captureFailure(mode, dir.filePath("shots")), "Unknown capture mode '" + mode + "'");
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shots")));
}

// Two screens side by side, the second lower than the first: the desktop's bounding box has a
// corner no screen shows.
TEST(ScreenCaptureArguments, AnAreaIsCutToTheScreenThatShowsMostOfIt)
{
    // The first screen covers x 0 to 1599 and y 0 to 999, the second x 1600 to 2399 and y 0 to
    // 599. The uncovered corner is therefore x 1600 to 2399, y 600 to 999.
    const QList<QRect> screens{QRect(0, 0, 1600, 1000), QRect(1600, 0, 800, 600)};
    struct Case {
        const char* what;
        QRect area;
        std::optional<QRect> shown;
    };
    // The area across both screens spans x 1500 to 1899, with 100 columns on the first and 300 on
    // the second, so the second wins and the result starts at x 1600. The last row starts at y
    // 1000, one past the first screen's final row 999, so it overlaps nothing.
    const std::vector<Case> cases{
        {"inside the first", QRect(100, 100, 200, 100), QRect(100, 100, 200, 100)},
        {"past the desktop's left edge", QRect(-50, 10, 100, 100), QRect(0, 10, 50, 100)},
        {"across both, mostly the second", QRect(1500, 100, 400, 100), QRect(1600, 100, 300, 100)},
        {"below the second screen only", QRect(1700, 700, 200, 200), std::nullopt},
        {"wholly left of every screen", QRect(-500, 0, 100, 100), std::nullopt},
        {"touching an edge from outside", QRect(0, 1000, 100, 100), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenCapture::onScreens(c.area, screens), c.shown);
    }
    EXPECT_EQ(ScreenCapture::onScreens(QRect(0, 0, 10, 10), {}), std::nullopt);
}

// On the display of tests/scripts/watch-session.sh --windows: a window of a known colour, the
// screenshot tool, and xdotool for the person's drag or Escape.
class ScreenCaptureDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestGui::onDesktop("MERROWBY_DESKTOP_TEST"))
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh --windows";
    }
    // Runs xdotool with the steps once the overlay shows.
    PickerPerson later;
    QTemporaryDir dir;
};

TEST_F(ScreenCaptureDesktop, TheWholeScreenHoldsTheKnownWindowInAPrivateFile)
{
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setStyleSheet("background: rgb(200, 30, 40)");
    window.setGeometry(120, 140, 300, 200);
    window.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    // The condition is never true, so this is a plain pause that gives the exposed window time to
    // reach the screen with its colour.
    TestGui::waitFor([] { return false; }, 500);

    // Neither "tmp" nor "app" exists yet, so the capture has to create both levels.
    const QString folder = dir.filePath("tmp/app");
    const QString file = TestLoop::run([&] { return ScreenCapture::capture("screen", folder); });
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression("^capture-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.png$")
                    .match(QFileInfo(file).fileName())
                    .hasMatch())
        << file.toStdString();
    using std::filesystem::perms;
    // Equality is exact: one extra permission bit for the group or others, on the file or on its
    // folder, fails the test.
    EXPECT_EQ(std::filesystem::status(file.toStdString()).permissions(), perms::owner_read | perms::owner_write);
    EXPECT_EQ(std::filesystem::status(folder.toStdString()).permissions(), perms::owner_all);
    const QImage shot(file);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QGuiApplication::primaryScreen()->geometry().size());
    // The window's desktop position is used directly as a pixel position, which works because the
    // picture starts at the desktop's origin and is expected at a scale of one. The centre comes
    // out at (269, 239), well away from the edges.
    const QPoint inside = window.geometry().center();
    EXPECT_EQ(QColor(shot.pixel(inside)), QColor(200, 30, 40));
}

TEST_F(ScreenCaptureDesktop, ARegionIsWhatThePersonDragsAndEscapeCancels)
{
    const QString folder = dir.filePath("shots");
    // The drag goes from (100, 100) to (340, 260), which makes 240 by 160. The sizes are compared
    // with a tolerance of 2 pixels for the edges of the selection.
    later("mousemove 100 100 sleep 0.2 mousedown 1 sleep 0.2 mousemove 180 150 sleep 0.2 mousemove 340 260 "
          "sleep 0.2 mouseup 1 sleep 0.2 key Return");
    const QString file = TestLoop::wait(ScreenCapture::capture("region", folder, &AreaPicker::pick), 20000);
    const QSize size = QImage(file).size();
    EXPECT_NEAR(size.width(), 240, 2);
    EXPECT_NEAR(size.height(), 160, 2);

    later("key Escape");
    // The file counted afterwards is the one from the drag above, so a count of one means the
    // cancelled run added none.
    EXPECT_EQ(captureFailure("region", folder), "Cancelled");
    // The cancelled capture leaves nothing behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

// The tool can't say where a region lay, so an area is checked before it runs: one off the
// screen is refused without a picture, one partly on gives the part on the screen.
TEST_F(ScreenCaptureDesktop, AnAreaOffTheScreenIsRefusedAndOnePartlyOnIsCut)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString folder = dir.filePath("shots");
    // The first area begins beyond the right edge. The second ends at (-201, -201), so it lies
    // above and to the left of the screen's origin.
    for (const QRect& off : {QRect(screen.right() + 50, 10, 200, 100), QRect(-400, -300, 200, 100)}) {
        try {
            TestLoop::run([&] { return ScreenCapture::captureArea(off, folder); });
            ADD_FAILURE() << "captured an area off the screen";
        } catch (const CapabilityFailure& failure) {
            EXPECT_EQ(failure.message, "Cancelled");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    // QRect::right() and bottom() name the last pixel inside. Starting 99 columns and 49 rows
    // before them leaves 100 by 50 pixels on the screen out of the 300 by 200 asked for.
    const QString file = TestLoop::run(
        [&] { return ScreenCapture::captureArea(QRect(screen.right() - 99, screen.bottom() - 49, 300, 200), folder); });
    EXPECT_EQ(QImage(file).size(), QSize(100, 50));
}

} // namespace merrowby
