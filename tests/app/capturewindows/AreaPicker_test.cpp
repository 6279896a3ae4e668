#include "app/capturewindows/AreaPicker.h"
#include "tests/app/TestGui.h"
#include "tests/app/capturewindows/PickerPerson.h"
#include "tests/core/async/TestLoop.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

using Outcome = AreaSelection::Outcome;

TEST(AreaSelection, ADragMakesTheSelectionAndAPressStartsOver)
{
    AreaSelection selection;
    EXPECT_EQ(selection.returnKey(), Outcome::Nothing);
    // Dragging without a press selects nothing.
    selection.drag({50, 50});
    EXPECT_EQ(selection.rect(), std::nullopt);
    EXPECT_EQ(selection.press({300, 200}, false), Outcome::Nothing);
    selection.drag({100, 250});
    EXPECT_FALSE(selection.release());
    EXPECT_EQ(selection.rect(), QRectF(100, 200, 200, 50));
    // Moving after the release leaves the selection as it is.
    selection.drag({500, 500});
    EXPECT_EQ(selection.rect(), QRectF(100, 200, 200, 50));
    EXPECT_EQ(selection.returnKey(), Outcome::Confirm);
    // A double click outside starts a new selection; inside it confirms.
    EXPECT_EQ(selection.press({10, 10}, true), Outcome::Nothing);
    EXPECT_EQ(selection.rect(), std::nullopt);
    selection.drag({110, 60});
    selection.release();
    EXPECT_EQ(selection.press({50, 30}, true), Outcome::Confirm);
    // As the window hears it: the double click's first press clears the selection, its second
    // confirms the cleared one; after a new drag the old one is gone.
    AreaSelection heard;
    heard.press({10, 10}, false);
    heard.drag({110, 60});
    heard.release();
    EXPECT_EQ(heard.press({50, 30}, false), Outcome::Nothing);
    heard.release();
    EXPECT_EQ(heard.press({50, 30}, false), Outcome::Nothing);
    EXPECT_EQ(heard.press({50, 30}, true), Outcome::Confirm);
    EXPECT_EQ(heard.rect(), QRectF(10, 10, 100, 50));
    heard.press({200, 200}, false);
    heard.drag({300, 300});
    heard.press({50, 30}, false);
    EXPECT_EQ(heard.press({50, 30}, true), Outcome::Nothing);
    // A press and release without a drag is a click.
    AreaSelection click;
    click.press({5, 5}, false);
    EXPECT_TRUE(click.release());
    EXPECT_FALSE(click.release());
}

TEST(AreaSelection, TheAnswerIsWholeAndNeverSmallerThanTheLeast)
{
    struct Case {
        QRectF dragged;
        std::optional<QRect> answer;
    };
    const std::vector<Case> cases{
        {QRectF(10.4, 20.6, 100.2, 50.1), QRect(10, 20, 101, 51)},
        {QRectF(0, 0, 16, 16), QRect(0, 0, 16, 16)},
        {QRectF(0, 0, 15, 300), std::nullopt},
        {QRectF(0, 0, 300, 15.9), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.dragged.width()));
        EXPECT_EQ(AreaSelection::answer(c.dragged), c.answer);
    }
}

TEST(AreaSelection, TheLabelNamesTheSizeBelowTheSelectionAndStaysOnTheScreen)
{
    AreaSelection selection;
    EXPECT_EQ(selection.label(), "Drag to choose the area to record. Esc cancels");
    EXPECT_EQ(selection.label(true), "Drag to choose the area to record, or click a window. Esc cancels");
    EXPECT_EQ(AreaSelection::labelBaseline(std::nullopt, 1000), 500);
    selection.press({100, 100}, false);
    selection.drag({740.7, 460.9});
    EXPECT_EQ(selection.label(), "640 × 360  ·  Return to record, Esc to cancel");
    EXPECT_EQ(AreaSelection::labelBaseline(selection.rect(), 1000), 460.9 + 22);
    // A selection reaching the bottom keeps its label 12 points above the edge.
    EXPECT_EQ(AreaSelection::labelBaseline(QRectF(0, 900, 100, 100), 1000), 988);
}

// On the display of tests/scripts/watch-session.sh --windows, with xdotool as the person.
class AreaPickerDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestGui::onDesktop("MERROWBY_DESKTOP_TEST"))
            GTEST_SKIP() << "needs tests/scripts/watch-session.sh --windows";
    }
    // Runs xdotool with the steps once the overlay shows.
    PickerPerson later;
    static std::optional<PickedArea> pick() { return TestLoop::wait(AreaPicker::pick(), 20000); }
};

namespace {

class Plain : public QRasterWindow {
public:
    explicit Plain(QColor colour) : m_colour(colour) { setFlag(Qt::FramelessWindowHint); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour;
};

} // namespace

// The overlay shows the screen under it, dimmed but inside the selection; a click, where a
// window may be chosen, picks the window under it.
TEST_F(AreaPickerDesktop, TheOverlayShowsTheScreenAndAClickPicksAWindow)
{
    Plain red(QColor(220, 20, 20));
    red.setGeometry(300, 300, 300, 200);
    red.show();
    ASSERT_TRUE(TestGui::waitFor([&] { return red.isExposed(); }));
    TestGui::wait(500);
    // The screen as it shows once the area is dragged, before Return confirms it.
    QImage during;
    later("mousemove 350 350 sleep 0.2 mousedown 1 sleep 0.2 mousemove 400 380 sleep 0.2 mousemove 450 400 "
          "sleep 0.2 mouseup 1 sleep 0.3",
          [&] {
              during = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
              later("key Return");
          });
    ASSERT_TRUE(pick());
    ASSERT_FALSE(during.isNull());
    EXPECT_EQ(QColor(during.pixel(400, 380)), QColor(220, 20, 20)) << "undimmed inside the selection";
    const QColor dimmed = during.pixelColor(550, 450);
    EXPECT_NEAR(dimmed.red(), 220 * 0.65, 12);

    later("mousemove 500 400 sleep 0.2 click 1");
    const std::optional<PickedArea> window = TestLoop::wait(AreaPicker::pick(true), 20000);
    ASSERT_TRUE(window && window->window);
    // The window itself, not the frame the window manager reparented it into: the X server
    // gives it the window's own size, and the frame is its parent.
    EXPECT_EQ(*window->window, quint32(red.winId()));
    const QString info = TestGui::run("xwininfo", {"-id", QString::number(*window->window)});
    const QRegularExpressionMatch width = QRegularExpression("Width: (\\d+)").match(info);
    ASSERT_TRUE(width.hasMatch()) << info.toStdString();
    EXPECT_EQ(width.captured(1).toInt(), 300);
    EXPECT_EQ(AreaPicker::windowAt(QPoint(500, 400)), window->window);
}

TEST_F(AreaPickerDesktop, TheDraggedAreaIsConfirmedOnTheScreenUnderThePointer)
{
    later("mousemove 200 150 sleep 0.2 mousedown 1 sleep 0.2 mousemove 400 300 sleep 0.2 mousemove 840 510 "
          "sleep 0.2 mouseup 1 sleep 0.3 key Return");
    const std::optional<PickedArea> picked = pick();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->screen, QGuiApplication::primaryScreen()->name());
    EXPECT_EQ(picked->rect, QRect(200, 150, 640, 360));
    EXPECT_EQ(AreaPicker::showing(), nullptr);
}

TEST_F(AreaPickerDesktop, ADoubleClickInsideConfirmsAndTooSmallOrEscapeIsNoChoice)
{
    later("mousemove 100 100 mousedown 1 sleep 0.2 mousemove 300 200 sleep 0.2 mouseup 1 sleep 0.3 "
          "mousemove 150 150 click --repeat 2 --delay 80 1");
    const std::optional<PickedArea> picked = pick();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->rect, QRect(100, 100, 200, 100));

    later("mousemove 100 100 mousedown 1 sleep 0.2 mousemove 115 400 sleep 0.2 mouseup 1 sleep 0.3 key Return");
    EXPECT_EQ(pick(), std::nullopt);
    // Return before a drag does nothing; Escape cancels.
    later("key Return sleep 0.3 key Escape");
    EXPECT_EQ(pick(), std::nullopt);
}

TEST_F(AreaPickerDesktop, OnlyOnePickIsOpenAtATime)
{
    QCoro::Task<std::optional<PickedArea>> first = AreaPicker::pick();
    ASSERT_TRUE(TestGui::waitFor([] { return AreaPicker::showing() != nullptr; }));
    EXPECT_EQ(TestLoop::run([] { return AreaPicker::pick(); }), std::nullopt);
    later("key Escape");
    EXPECT_EQ(TestLoop::wait(std::move(first), 20000), std::nullopt);
}

} // namespace merrowby
