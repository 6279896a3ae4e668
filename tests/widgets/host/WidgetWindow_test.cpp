#include "widgets/host/WidgetWindow.h"

#include "ui/view/Offscreen.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <xcb/xcb.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace merrowby::widgets {

namespace {

// These run on an X display without a window manager (the widget_window_x11 test, under
// xvfb-run): nothing but the window itself then sets its properties, so what they hold is what
// the widget asked for before any window manager looked at it.
class WidgetWindowX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "widgets_tests";
            static char* argv[] = {name, nullptr};
            ui::useSoftwareRendering();
            // Kept to the end of the process: the suite's windows and Qt's own statics outlive
            // any point at which it could go.
            new QGuiApplication(argc, argv);
        }
    }
    void SetUp() override
    {
        auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!native)
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb)";
        connection = native->connection();
    }

    xcb_atom_t atom(const char* name) const
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // The 32-bit values of a property of the window.
    std::vector<uint32_t> property(QWindow* window, const char* name, xcb_atom_t type) const
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom(name), type, 0, 64),
                nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    xcb_connection_t* connection = nullptr;
};

TEST_F(WidgetWindowX11, AsksForItsPlaceOnTheDesktopBeforeAnyWindowManagerManagesIt)
{
    // A session's widget host may start before its window manager: the states must be on the
    // window for the window manager to find when it takes the window on.
    WidgetWindow widget(WidgetFamily::Small, {});
    widget.show({{CardProvider::placeholder(QDateTime::currentDateTime())}, std::nullopt});
    QDeadlineTimer deadline(10000);
    while (!widget.window()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(widget.window()->isVisible());
    QCoreApplication::processEvents();
    xcb_flush(connection);

    const std::vector<uint32_t> states = property(widget.window(), "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char* state :
         {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        SCOPED_TRACE(state);
        EXPECT_THAT(states, ::testing::Contains(atom(state)));
    }
    EXPECT_EQ(property(widget.window(), "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t>{0xFFFFFFFF});
}

} // namespace
} // namespace merrowby::widgets
