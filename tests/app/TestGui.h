#pragma once

// The application of app_tests and what its window tests share. The program's tests run in one
// process as well as one test a process, in any order: tests/app/main.cpp makes the one
// application of the run before the first test, as the program makes it on a display (a widget
// application drawing with the software scene graph, its fonts installed, running on when its
// last window closes), offscreen unless the environment names a platform. No test makes or ends
// an application. A test of the program as it runs without a display (a plain QCoreApplication)
// runs itself again in a process of its own (elsewhereWithoutDisplay), and so does a test that
// holds only on the offscreen platform when the run is on a real display (elsewhereOffscreen).

#include "ui/view/MenuWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace merrowby {

namespace TestGui {

// Set in a process the run starts for a test of the program without a display: its entry then
// makes a plain QCoreApplication, as the program does there.
inline constexpr char noDisplayMarker[] = "MERROWBY_TEST_NO_DISPLAY";

// The run's application when it has a display (always, but in a process elsewhereWithoutDisplay
// started).
inline QGuiApplication* app()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// Runs the current test again in a process of its own with `marker` set to 1 where one is named
// and QT_QPA_PLATFORM set to `platform` where one is named, and passes or fails (or skips) with it.
inline void again(const char* marker, const QString& platform, int timeoutMs)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (marker)
        environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    const bool finished = child.waitForFinished(timeoutMs);
    const std::string output = child.readAll().toStdString();
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
        ADD_FAILURE() << "the test in a process of its own didn't end within " << timeoutMs << " ms:\n" << output;
    } else if (output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        [&] { GTEST_SKIP() << "in a process of its own:\n" << output; }();
    } else {
        EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                    && output.find("[  PASSED  ] 1 test") != std::string::npos)
            << "in a process of its own:\n"
            << output;
    }
}

// For a test of the program without a display. In a run with a display, runs the current test
// again in a process of its own whose application is a plain QCoreApplication, passes or fails
// (or skips) with it, and is true: the caller returns. In that process it is false, and the
// test goes on.
inline bool elsewhereWithoutDisplay(int timeoutMs = 120000)
{
    if (!app())
        return false;
    again(noDisplayMarker, QString(), timeoutMs);
    return true;
}

// For a test of windows on the offscreen platform (no window manager, no tray, no X focus). In a
// run on a real display, runs the current test again in a process of its own on the offscreen
// platform, passes or fails (or skips) with it, and is true: the caller returns. Offscreen it is
// false, and the test goes on.
inline bool elsewhereOffscreen(int timeoutMs = 120000)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return false;
    again(nullptr, QStringLiteral("offscreen"), timeoutMs);
    return true;
}

// Set in a process the run starts for a test that needs something a process sets up only once.
inline constexpr char aloneMarker[] = "MERROWBY_TEST_ALONE";

// For a test that needs what a process sets up only once (GLib's user folders, the program's one
// theme store) to be its own. Where an earlier test of this run has `taken` it, runs the current
// test again in a process of its own, passes or fails (or skips) with it, and is true: the caller
// returns. Otherwise, and in that process, false: the test goes on (and fails where it still
// can't have it).
inline bool elsewhereAlone(bool taken, int timeoutMs = 120000)
{
    if (!taken || qEnvironmentVariable(aloneMarker) == QLatin1String("1"))
        return false;
    again(aloneMarker, QString(), timeoutMs);
    return true;
}

// Whether the test runs inside the desktop session of tests/scripts/watch-session.sh: `marker`
// is set to 1 and Qt draws on its X display.
inline bool onDesktop(const char* marker)
{
    return qEnvironmentVariable(marker) == QLatin1String("1")
           && qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb");
}

// Lets the windows handle their events until `done` holds or `ms` have passed; whether it held.
// The default bound only guards against a hang.
inline bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Lets the windows handle their events for `ms`.
inline void wait(int ms)
{
    waitFor([] { return false; }, ms);
}

// Runs a desktop tool (xdotool, xprop, import) for at most five seconds while the windows keep
// handling their events; its standard output.
inline QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether the window manager frames the window as one the person can't resize: its size hints
// hold it at one size, and the frame under it is no thicker than at its sides (no resize handle,
// which would stand under it as a strip of its own).
inline testing::AssertionResult framedAtOneSize(const QWindow* window)
{
    const QString read =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                      QStringLiteral("WM_NORMAL_HINTS"), QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch smallest =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)")).match(read);
    const QRegularExpressionMatch largest =
        QRegularExpression(QStringLiteral("maximum size: (\\d+) by (\\d+)")).match(read);
    const QRegularExpressionMatch frame =
        QRegularExpression(QStringLiteral("_NET_FRAME_EXTENTS\\(CARDINAL\\) = (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(read);
    if (!smallest.hasMatch() || !largest.hasMatch() || smallest.captured(1) != largest.captured(1)
        || smallest.captured(2) != largest.captured(2))
        return testing::AssertionFailure() << "its size isn't held: " << read.toStdString();
    if (!frame.hasMatch() || frame.captured(4).toInt() > frame.captured(1).toInt())
        return testing::AssertionFailure() << "a strip stands under it: " << read.toStdString();
    return testing::AssertionSuccess();
}

// Moves the pointer to the point (desktop pixels) and returns once the X server has it there. A
// synced move to where the pointer already is never returns: a step off it comes first.
inline void pointTo(QPoint at)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x() + 1), QString::number(at.y() + 1)});
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
}

// Whether the window shows all of its content down to the item that draws `last`: that item lies
// inside the window and no scroll area in it has more than it shows.
inline bool showsWhole(QQuickWindow* window, const QString& last)
{
    bool found = false, inside = true, scrolls = false;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickFlickable") && item->property("contentHeight").toDouble() > item->height() + 0.5)
            scrolls = true;
        if (item->property("text").toString() == last) {
            found = true;
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            inside = inside && rect.top() >= 0 && rect.bottom() <= window->height();
        }
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    return found && inside && !scrolls;
}

// A suite whose tests show windows. A suite declares, publicly, the members below it wants
// otherwise: `wanted()` (whether this run can hold its tests, e.g. only in the desktop session)
// and `needs` (the skip message that says where they run when it can't).
template <typename Derived, typename Base = ::testing::Test>
class Suite : public Base {
public:
    static bool wanted() { return true; }
    static constexpr const char* needs = "";

protected:
    // A suite with a set-up of its own calls this first and returns when IsSkipped().
    void SetUp() override
    {
        Base::SetUp();
        if (!Derived::wanted())
            GTEST_SKIP() << Derived::needs;
        ASSERT_TRUE(app()) << "window tests need the run's application with a display";
    }
};

// The items of the menu open now (every menu opens in a ui::MenuWindow), once its window is on
// the screen; null while none is.
inline QQuickItem* openMenu()
{
    ui::MenuWindow* menu = ui::MenuWindow::current();
    return menu && menu->window()->isExposed() ? menu->window()->contentItem() : nullptr;
}

} // namespace TestGui

} // namespace merrowby
