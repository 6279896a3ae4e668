#include "app/windows/FloatingPanel.h"

#include "app/windows/WindowFocus.h"
#include "core/shell/Geometry.h"
#include "core/shell/WindowGeometry.h"
#include "ui/view/ViewHost.h"
#include "ui/window/X11Window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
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

std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// The frame, in screen pixels, of the window in front when another program owns it.
std::optional<QRect> frontFrameOfOtherProgram()
{
    xcb_connection_t* c = ui::x11Connection();
    const std::optional<quint32> active = FloatingPanel::frontWindowOfOtherProgram();
    if (!c || !active)
        return std::nullopt;
    const xcb_window_t root = ui::x11Root(c);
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
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return;
    const xcb_window_t root = ui::x11Root(c);
    const auto id = xcb_window_t(window->winId());
    const uint32_t add = 1, remove = 0, everyDesktop = 0xFFFFFFFF;
    ui::askWindowManager(c, id, ui::x11Atom(c, "_NET_WM_STATE"),
                         {every ? add : remove, ui::x11Atom(c, "_NET_WM_STATE_STICKY"), 0, ui::fromApplication});
    const uint32_t desktop =
        every ? everyDesktop : cardinal(c, root, ui::x11Atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL).value_or(0);
    ui::askWindowManager(c, id, ui::x11Atom(c, "_NET_WM_DESKTOP"),
                         {desktop, ui::fromApplication, 0, ui::fromApplication});
    xcb_flush(c);
}

std::optional<quint32> FloatingPanel::frontWindowOfOtherProgram()
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return std::nullopt;
    const std::optional<uint32_t> active =
        cardinal(c, ui::x11Root(c), ui::x11Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    const std::optional<uint32_t> pid = cardinal(c, *active, ui::x11Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (pid && *pid == uint32_t(getpid()))
        return std::nullopt;
    return quint32(*active);
}

bool FloatingPanel::windowExists(quint32 window)
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return false;
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes != nullptr;
}

bool FloatingPanel::activateWindow(quint32 window)
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return false;
    ui::askWindowManager(c, window, ui::x11Atom(c, "_NET_ACTIVE_WINDOW"), {ui::fromPager, XCB_CURRENT_TIME, 0, 0});
    xcb_flush(c);
    return true;
}

std::optional<FloatingPanel::Pointer> FloatingPanel::pointer()
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return std::nullopt;
    const Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, ui::x11Root(c)), nullptr));
    if (!reply)
        return std::nullopt;
    const uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return Pointer{reply->root_x, reply->root_y, (reply->mask & buttons) != 0};
}

std::optional<QSet<quint32>> FloatingPanel::keysDown()
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return std::nullopt;
    const Reply<xcb_query_keymap_reply_t> reply(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!reply)
        return std::nullopt;
    // One bit a key code, eight to a byte.
    QSet<quint32> down;
    for (quint32 code = 0; code < 8 * sizeof(reply->keys); ++code)
        if (reply->keys[code / 8] & (1u << (code % 8)))
            down.insert(code);
    return down;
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

void makeKey(QWindow* window)
{
    if (!window)
        return;
    window->raise();
    window->requestActivate();
    // Qt's request carries the time of the last event the program saw, which is older than the
    // person's last click or key in another window whenever the pointer hasn't crossed one of the
    // program's windows since; a window manager that prevents focus stealing refuses it then.
    // Sent after the map request on the same connection, so the manager has the window by then.
    activateWindow(quint32(window->winId()));
}

void holdSize(QWindow* window, QSize size)
{
    window->setMinimumSize(size);
    window->setMaximumSize(size);
}

void show(QWindow* window, QSize size, Keyboard keyboard, const std::function<void()>& beforeActivating)
{
    if (keyboard == Keyboard::Activate && beforeActivating)
        beforeActivating();
    else if (keyboard == Keyboard::Take)
        WindowFocus::countOwnActivation();
    if (QScreen* screen = screenForPanel()) {
        const Rect frame =
            ShowUI::panelFrame(Size{double(size.width()), double(size.height())}, rectOf(screen->availableGeometry()));
        window->setScreen(screen);
        holdSize(window, QSize(int(frame.width), int(frame.height)));
        window->setGeometry(QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height)));
    } else {
        holdSize(window, size);
        window->resize(size);
    }
    // Read by Qt's X11 window when it maps the window: a user time of 0, which tells the window
    // manager not to give the new window the focus.
    window->setProperty("_q_showWithoutActivating", keyboard == Keyboard::Leave);
    window->show();
    // Sent after the map request on the same connection, so the manager has the window by then.
    stickToEveryDesktop(window);
    window->raise();
    if (keyboard != Keyboard::Leave)
        makeKey(window);
}

void showFitting(QWindow* window, ui::ViewHost& host, Keyboard keyboard, const std::function<void()>& beforeActivating)
{
    const auto fitting = [&host] {
        const QSizeF size = host.contentSize();
        return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    };
    show(window, fitting(), keyboard, beforeActivating);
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
        holdSize(window, frame.size());
        window->setGeometry(frame);
    });
}

} // namespace FloatingPanel
} // namespace merrowby
