// The displays and windows readings: their rules over given displays and windows, and what an
// X server with a window manager and a few x11-apps windows tells (SystemDisplaysDesktop, under
// tests/scripts/watch-session.sh --windows).

#include "app/system/LinuxSystem.h"
#include "app/system/SystemDisplays.h"
#include "tests/core/async/TestLoop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSize>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

// Xlib last: its macros (None, Bool, Status) would otherwise reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace merrowby {
namespace {

using SystemDisplays::DisplayInfo;
using SystemDisplays::WindowInfo;

QStringList namesOf(const JSONValue& list)
{
    QStringList names;
    for (const JSONValue& entry : *list.arrayValue())
        names << entry["name"].plainText();
    return names;
}

TEST(SystemDisplays, DisplaysAreOrderedAndNamed)
{
    const DisplayInfo builtIn{1, true, true, {0, 0, 1512.7, 982.4}};
    EXPECT_EQ(
        SystemDisplays::displays({builtIn}),
        JSONValue::array(
            {{{"id", "display:1"}, {"name", "Built-in Display"}, {"main", true}, {"width", 1512}, {"height", 982}}}));

    struct Case {
        std::vector<DisplayInfo> found;
        QStringList names;
        QStringList ids;
    };
    const Case cases[] = {
        // An external display that is main comes first.
        {{{1, true, false, {0, 0, 1512, 982}}, {7, false, true, {1512, 0, 2560, 1440}}},
         {"Display", "Built-in Display"},
         {"display:7", "display:1"}},
        // Two external displays are numbered in the server's order.
        {{{4, false, false, {0, 0, 1920, 1080}},
          {1, true, true, {0, 0, 1512, 982}},
          {5, false, false, {0, 0, 800, 600}}},
         {"Built-in Display", "Display 1", "Display 2"},
         {"display:1", "display:4", "display:5"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(", ").toStdString());
        const JSONValue reading = SystemDisplays::displays(c.found);
        EXPECT_EQ(namesOf(reading), c.names);
        QStringList ids;
        for (const JSONValue& entry : *reading.arrayValue())
            ids << entry["id"].plainText();
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(SystemDisplays, WindowsLeaveOutWhatIsNoAppsWindow)
{
    const std::vector<DisplayInfo> shown{{3, false, false, {0, 0, 1000, 800}}, {9, true, true, {1000, 0, 800, 600}}};
    const std::int32_t own = 42;
    const std::vector<WindowInfo> found{
        {10, "XClock", QString("  clock \n"), 7, 0, {10, 10, 200, 200}},
        {11, "XEyes", std::nullopt, 7, 0, {1100, 10, 300, 300}},   // on the second display
        {12, "Narrow", QString("a"), 7, 0, {10, 10, 30, 200}},     // too narrow
        {13, "Low", QString("b"), 7, 0, {10, 10, 200, 39.5}},      // too low
        {14, "Panel", QString("c"), 7, 1, {0, 0, 1000, 40}},       // above the applications
        {15, "Ours", QString("d"), own, 0, {10, 10, 400, 400}},    // the program's own
        {16, "", QString("e"), 7, 0, {10, 10, 400, 400}},          // no application
        {17, "Edge", QString("   "), 0, 0, {-500, 900, 100, 100}}, // off every display
        {18, "Seam", QString("f"), 7, 0, {900, 100, 200, 200}},    // centred where the second begins
    };
    EXPECT_EQ(SystemDisplays::windows(found, own, shown),
              JSONValue::array({
                  {{"id", "window:10"}, {"app", "XClock"}, {"title", "clock"}, {"display", "display:3"}},
                  {{"id", "window:11"}, {"app", "XEyes"}, {"title", nullptr}, {"display", "display:9"}},
                  {{"id", "window:17"}, {"app", "Edge"}, {"title", nullptr}, {"display", "display:9"}},
                  {{"id", "window:18"}, {"app", "Seam"}, {"title", "f"}, {"display", "display:9"}},
              }));
    // With no display at all, a window is on none.
    EXPECT_EQ(SystemDisplays::windows({found[0]}, own, {})[0]["display"], JSONValue());
    EXPECT_EQ(SystemDisplays::windows({found[0]}, own, {{3, false, false, {0, 0, 5, 5}}})[0]["display"], JSONValue());
}

// An x11-apps window of the test's own, stopped with the test.
struct TestWindow {
    QProcess process;
    TestWindow(const QString& program, const QStringList& arguments)
    {
        process.start(program, arguments);
        process.waitForStarted(5000);
    }
    ~TestWindow()
    {
        process.kill();
        process.waitForFinished(3000);
    }
};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The size of the X server's screen as the core protocol gives it: the session's own, whatever
// size it was started with.
QSize screenSize()
{
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    const QSize size(DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
    XCloseDisplay(display);
    return size;
}

const JSONValue* entryOf(const JSONValue& list, const QString& app)
{
    for (const JSONValue& entry : *list.arrayValue())
        if (entry["app"] == JSONValue(app))
            return &entry;
    return nullptr;
}

TEST(SystemDisplaysDesktop, TheServersDisplaysAndWindows)
{
    if (qEnvironmentVariable("MERROWBY_DESKTOP_TEST") != QLatin1String("1"))
        GTEST_SKIP() << "runs under tests/scripts/watch-session.sh --windows";
    TestLoop::ensureApp();
    LinuxSystem system;

    // Xvfb's one screen: main, and not a built-in panel.
    const JSONValue displays = TestLoop::wait(system.read("displays"));
    ASSERT_EQ(displays.arrayValue()->size(), 1u) << displays.encoded().toStdString();
    const JSONValue screen = (*displays.arrayValue())[0];
    EXPECT_EQ(screen["name"], JSONValue("Display"));
    EXPECT_EQ(screen["main"], JSONValue(true));
    const QSize size = screenSize();
    ASSERT_FALSE(size.isEmpty());
    EXPECT_EQ(screen["width"], JSONValue(size.width()));
    EXPECT_EQ(screen["height"], JSONValue(size.height()));
    EXPECT_TRUE(screen["id"].plainText().startsWith("display:"));

    TestWindow clock("xclock", {"-geometry", "200x200+20+20", "-title", "  Kitchen clock  "});
    // Its centre is off the screen, whatever the screen's size.
    TestWindow eyes("xeyes", {"-geometry", QStringLiteral("300x200+%1+20").arg(size.width() + 100)});
    TestWindow narrow("xlogo", {"-geometry", "30x200+400+20"});
    TestWindow hidden("xcalc", {"-geometry", "+500+300"});
    // The narrow one is on the screen before the windows are read, so leaving it out means something.
    run("xdotool", {"search", "--sync", "--onlyvisible", "--class", "XLogo"});
    JSONValue windows;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        windows = TestLoop::wait(system.read("windows"));
        if (entryOf(windows, "XClock") && entryOf(windows, "XEyes") && entryOf(windows, "XCalc"))
            break;
        QThread::msleep(100);
    }
    const JSONValue* clockEntry = entryOf(windows, "XClock");
    ASSERT_TRUE(clockEntry) << windows.encoded().toStdString();
    EXPECT_EQ((*clockEntry)["title"], JSONValue("Kitchen clock"));
    EXPECT_EQ((*clockEntry)["display"], screen["id"]);
    const QString clockId = run("xdotool", {"search", "--sync", "--class", "XClock"}).split('\n').first();
    EXPECT_EQ((*clockEntry)["id"], JSONValue("window:" + clockId));
    ASSERT_TRUE(entryOf(windows, "XEyes"));
    EXPECT_EQ((*entryOf(windows, "XEyes"))["display"], screen["id"]);
    EXPECT_FALSE(entryOf(windows, "XLogo")) << "a 30 pixel wide window is listed";

    // A minimised window is no longer on screen.
    const QString calc = run("xdotool", {"search", "--sync", "--class", "XCalc"}).split('\n').first();
    run("xdotool", {"windowminimize", "--sync", calc});
    // The window manager marks the window hidden a little after xdotool sees it unmapped.
    bool listed = true;
    waited.restart();
    while (listed && waited.elapsed() < 10000) {
        listed = entryOf(TestLoop::wait(system.read("windows")), "XCalc");
        if (listed)
            QThread::msleep(100);
    }
    EXPECT_FALSE(listed);
}

// Puts a window id that names no window at the front of the window manager's stacking list, as
// the list reads when a window closes between the list and the reading of that window.
void listAClosedWindow()
{
    ::Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const ::Window root = DefaultRootWindow(display);
    const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> windows;
    if (XGetWindowProperty(display, root, stacking, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data) {
        windows.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
    }
    ASSERT_FALSE(windows.empty());
    windows.push_back(windows.back() + 0x5a5a5); // no client has made this one
    XChangeProperty(display, root, stacking, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(windows.data()), int(windows.size()));
    XCloseDisplay(display);
}

TEST(SystemDisplaysDesktop, AWindowThatClosesWhileItIsReadIsLeftOut)
{
    if (qEnvironmentVariable("MERROWBY_DESKTOP_TEST") != QLatin1String("1"))
        GTEST_SKIP() << "runs under tests/scripts/watch-session.sh --windows";
    TestLoop::ensureApp();
    LinuxSystem system;
    TestWindow clock("xclock", {"-geometry", "200x200+20+20"});
    run("xdotool", {"search", "--sync", "--onlyvisible", "--class", "XClock"});
    listAClosedWindow();

    // X reports the missing window as an error; the reading goes on without it.
    const JSONValue windows = TestLoop::wait(system.read("windows"));
    EXPECT_TRUE(entryOf(windows, "XClock")) << windows.encoded().toStdString();
    EXPECT_FALSE(TestLoop::wait(system.read("displays")).arrayValue()->empty());
}

} // namespace
} // namespace merrowby
