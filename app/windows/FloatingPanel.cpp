#include "app/windows/FloatingPanel.h"

#include "core/shell/Geometry.h"
#include "core/shell/WindowGeometry.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* x11()
{
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* native = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The frame, in screen pixels, of the window in front when another program owns it.
std::optional<QRect> frontFrameOfOtherProgram()
{
    xcb_connection_t* c = x11();
    const std::optional<quint32> active = FloatingPanel::frontWindowOfOtherProgram();
    if (!c || !active)
        return std::nullopt;
    const xcb_window_t root = rootOf(c);
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, *active), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *active, root, 0, 0), nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace

// Every desktop, like the window manager's "sticky", asked of the window manager once the window
// is mapped (Qt writes the window's first state itself and keeps only its own). Taken back, the
// window stays on the desktop shown now.
void FloatingPanel::setOnEveryDesktop(QWindow* window, bool every)
{
    xcb_connection_t* c = x11();
    if (!c)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto ask = [&](xcb_atom_t type, std::array<uint32_t, 3> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window->winId());
        message.type = type;
        message.data.data32[0] = data[0];
        message.data.data32[1] = data[1];
        message.data.data32[2] = data[2];
        message.data.data32[3] = 1; // from an application
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    };
    const uint32_t add = 1, remove = 0, everyDesktop = 0xFFFFFFFF;
    ask(atom(c, "_NET_WM_STATE"), {every ? add : remove, atom(c, "_NET_WM_STATE_STICKY"), 0});
    const uint32_t desktop =
        every ? everyDesktop : cardinal(c, root, atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL).value_or(0);
    ask(atom(c, "_NET_WM_DESKTOP"), {desktop, 1, 0});
    xcb_flush(c);
}

std::optional<quint32> FloatingPanel::frontWindowOfOtherProgram()
{
    xcb_connection_t* c = x11();
    if (!c)
        return std::nullopt;
    const std::optional<uint32_t> active = cardinal(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    const std::optional<uint32_t> pid = cardinal(c, *active, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (pid && *pid == uint32_t(getpid()))
        return std::nullopt;
    return quint32(*active);
}

bool FloatingPanel::windowExists(quint32 window)
{
    xcb_connection_t* c = x11();
    if (!c)
        return false;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes != nullptr;
}

bool FloatingPanel::activateWindow(quint32 window)
{
    xcb_connection_t* c = x11();
    if (!c)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

std::optional<FloatingPanel::Pointer> FloatingPanel::pointer()
{
    xcb_connection_t* c = x11();
    if (!c)
        return std::nullopt;
    const Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, rootOf(c)), nullptr));
    if (!reply)
        return std::nullopt;
    const uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return Pointer{reply->root_x, reply->root_y, (reply->mask & buttons) != 0};
}

void FloatingPanel::stickToEveryDesktop(QWindow* window)
{
    setOnEveryDesktop(window, true);
}

namespace FloatingPanel {

Rect rectOf(const QRect& r)
{
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

void prepare(QWindow* window)
{
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setTitle(QStringLiteral("Merrowby"));
}

QScreen* screenForPanel()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<Rect> frames;
    for (QScreen* screen : screens)
        frames.push_back(rectOf(screen->geometry()));
    std::optional<Rect> front;
    if (const std::optional<QRect> window = frontFrameOfOtherProgram())
        front = rectOf(*window);
    const QPoint pointer = QCursor::pos();
    const std::optional<int> index =
        ShowUI::activeScreen(front, Point{double(pointer.x()), double(pointer.y())}, frames);
    return index ? screens.at(*index) : nullptr;
}

void show(QWindow* window, QSize size, bool activate, const std::function<void()>& beforeActivating)
{
    if (activate && beforeActivating)
        beforeActivating();
    if (QScreen* screen = screenForPanel()) {
        const Rect frame =
            ShowUI::panelFrame(Size{double(size.width()), double(size.height())}, rectOf(screen->availableGeometry()));
        window->setScreen(screen);
        window->setGeometry(QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height)));
    } else {
        window->resize(size);
    }
    // Read by Qt's X11 window when it maps the window: a user time of 0, which tells the window
    // manager not to give the new window the focus.
    window->setProperty("_q_showWithoutActivating", !activate);
    window->show();
    // Sent after the map request on the same connection, so the manager has the window by then.
    stickToEveryDesktop(window);
    window->raise();
    if (activate)
        window->requestActivate();
}

void showFitting(QWindow* window, ui::ViewHost& host, bool activate, const std::function<void()>& beforeActivating)
{
    const auto fitting = [&host] {
        const QSizeF size = host.contentSize();
        return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    };
    show(window, fitting(), activate, beforeActivating);
    QObject::connect(&host, &ui::ViewHost::contentSizeChanged, window, [window, fitting] {
        // Ends with the window, the connection's context.
        QRect frame = window->geometry();
        frame.setHeight(fitting().height());
        if (const QScreen* screen = window->screen()) {
            const QRect free = screen->availableGeometry();
            frame.setHeight(std::min(frame.height(), free.height()));
            if (frame.bottom() > free.bottom())
                frame.moveBottom(free.bottom());
        }
        window->setGeometry(frame);
    });
}

} // namespace FloatingPanel
} // namespace merrowby
