#pragma once

// The QGuiApplication of a test process that shows windows, made the way each kind of test needs
// it: offscreen with the software scene graph for the window tests ctest runs, on the display of
// the desktop session for the desktop ones. ctest runs each test in a process of its own; one run
// of the whole app_tests can meet an application an earlier suite made, so none is ever made twice.

#include "ui/view/Fonts.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace merrowby {

namespace TestGui {

// How the application is made; combined with `|`.
enum Option : unsigned {
    Plain = 0,
    // QT_QPA_PLATFORM=offscreen unless the environment names a platform already.
    Offscreen = 1u << 0,
    // The software scene graph for every window made afterwards: no GPU needed.
    SoftwareScene = 1u << 1,
    // The program's fonts, installed before the first card as every host does.
    Fonts = 1u << 2,
    // Closing the last window leaves the application running.
    KeepRunning = 1u << 3,
    // A widget application (QApplication), as the program makes on a display.
    Widgets = 1u << 4,
};

// The window tests that draw offscreen.
inline constexpr unsigned offscreenWindows = Offscreen | SoftwareScene | Fonts;

// A new application made with `options`; none when the process has one of any kind already.
inline std::unique_ptr<QGuiApplication> make(unsigned options)
{
    if (QCoreApplication::instance())
        return nullptr;
    if ((options & Offscreen) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (options & SoftwareScene)
        ui::useSoftwareRendering();
    // The application keeps these for its whole life.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app = (options & Widgets) ? std::make_unique<QApplication>(argc, argv)
                                                               : std::make_unique<QGuiApplication>(argc, argv);
    if (options & KeepRunning)
        QGuiApplication::setQuitOnLastWindowClosed(false);
    if (options & Fonts)
        ui::installFonts();
    return app;
}

// Ends an application `make` gave: windows deleted later go first, while it still exists.
inline void destroy(std::unique_ptr<QGuiApplication>& app)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
}

// The process's GUI application: the one there is, or one made now with `options` and left for
// the process's end (destroyed among the statics, it would outlive the windows' scene graph it
// tears down). None when a plain QCoreApplication stands in the way.
inline QGuiApplication* shared(unsigned options)
{
    if (!QCoreApplication::instance())
        make(options).release();
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// Whether the test runs inside the desktop session of tests/scripts/watch-session.sh: `marker`
// is set to 1 and Qt draws on its X display.
inline bool onDesktop(const char* marker)
{
    return qEnvironmentVariable(marker) == QLatin1String("1")
           && qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb");
}

// Lets the windows handle their events until `done` holds or `ms` have passed; whether it held.
inline bool waitFor(const std::function<bool()>& done, int ms = 3000)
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

// A suite whose tests show windows on an application of its own: made before its first test,
// destroyed after its last, and each test skipped, saying what it needs, where there is none.
// A suite declares, publicly, the members below it wants otherwise:
//   `options` (how the application is made), `wanted()` (whether this run should make one,
//   e.g. only in the desktop session) and `needs` (the skip message).
template <typename Derived, typename Base = ::testing::Test>
class Suite : public Base {
public:
    static constexpr unsigned options = offscreenWindows;
    static bool wanted() { return true; }
    static constexpr const char* needs = "needs a process without another Qt application";

    static void SetUpTestSuite()
    {
        if (Derived::wanted())
            guiApp = make(Derived::options);
    }
    static void TearDownTestSuite() { destroy(guiApp); }

protected:
    // A suite with a set-up of its own calls this first and returns when IsSkipped().
    void SetUp() override
    {
        Base::SetUp();
        if (!guiApp)
            GTEST_SKIP() << Derived::needs;
    }

    static inline std::unique_ptr<QGuiApplication> guiApp;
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
