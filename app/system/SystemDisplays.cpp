#include "app/system/SystemDisplays.h"

#include "app/system/LinuxSystem.h"
#include "core/text/Unicode.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>

// Xlib last: its macros (None, Bool, Status) would otherwise reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace merrowby::SystemDisplays {

namespace {

// The output names X drivers give a computer's own panel.
bool builtInName(const QString& name)
{
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// A connection of the readings' own to the X server. Xlib's default error handler ends the
// process, and a window that closes between the client list and the reading of its properties
// raises BadWindow: while the connection is open its errors are only dropped (the call that met
// one reports failure and that window is left out), and every other connection's go on to the
// handler that was there before. One connection at a time, since the handler is the process's.
class Connection {
public:
    Connection() : hold(lock)
    {
        display = XOpenDisplay(nullptr);
        if (display) {
            own = display;
            previous = XSetErrorHandler(&Connection::dropOwn);
        }
    }
    ~Connection()
    {
        if (!display)
            return;
        XSync(display, False); // errors of calls still on their way arrive while ours is in place
        XSetErrorHandler(previous);
        own = nullptr;
        XCloseDisplay(display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ::Display* display = nullptr;

private:
    static int dropOwn(::Display* from, XErrorEvent* error)
    {
        if (from == own || !previous)
            return 0;
        return previous(from, error);
    }

    static inline std::mutex lock;
    static inline ::Display* own = nullptr;
    static inline XErrorHandler previous = nullptr;
    std::lock_guard<std::mutex> hold;
};

// A window property's items of `format` bits; empty when it isn't set that way.
template <typename Item>
std::vector<Item> property(::Display* display, ::Window window, const char* name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False, type, &actualType,
                           &format, &count, &after, &data)
            != Success
        || !data)
        return items;
    if (actualType == type) {
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                items.push_back(Item(reinterpret_cast<unsigned long*>(data)[i]));
        else if (format == 8)
            for (unsigned long i = 0; i < count; ++i)
                items.push_back(Item(data[i]));
    }
    XFree(data);
    return items;
}

std::optional<QString> textProperty(::Display* display, ::Window window, const char* name, Atom type)
{
    const std::vector<unsigned char> bytes = property<unsigned char>(display, window, name, type);
    if (bytes.empty())
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The window types that are a desktop's furniture rather than an application's window.
int layerOf(::Display* display, ::Window window)
{
    const Atom atom = XInternAtom(display, "ATOM", False);
    for (const Atom type : property<Atom>(display, window, "_NET_WM_WINDOW_TYPE", atom)) {
        char* name = XGetAtomName(display, type);
        const QString word = name ? QString::fromLatin1(name) : QString();
        if (name)
            XFree(name);
        for (const char* furniture :
             {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
              "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_NOTIFICATION"})
            if (word == QLatin1String(furniture))
                return 1;
    }
    return 0;
}

// Whether the window is shown now: mapped and not minimised.
bool onScreen(::Display* display, ::Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    for (const Atom state : property<Atom>(display, window, "_NET_WM_STATE", XInternAtom(display, "ATOM", False)))
        if (state == hidden)
            return false;
    return true;
}

// Whether a display's frame holds a point. Its far edges belong to the display beyond, so a point
// on the seam of two side-by-side displays is on one of them only.
bool holds(const QRectF& frame, const QPointF& point)
{
    return point.x() >= frame.left() && point.x() < frame.left() + frame.width() && point.y() >= frame.top()
           && point.y() < frame.top() + frame.height();
}

} // namespace

JSONValue displays(const std::vector<DisplayInfo>& found)
{
    std::vector<DisplayInfo> ordered;
    for (const DisplayInfo& display : found)
        if (display.main)
            ordered.push_back(display);
    for (const DisplayInfo& display : found)
        if (!display.main)
            ordered.push_back(display);
    const auto external = std::count_if(found.begin(), found.end(), [](const DisplayInfo& d) { return !d.builtIn; });
    int counter = 0;
    JSONArray entries;
    for (const DisplayInfo& display : ordered) {
        QString name = QStringLiteral("Built-in Display");
        if (!display.builtIn) {
            ++counter;
            name = external == 1 ? QStringLiteral("Display") : QStringLiteral("Display %1").arg(counter);
        }
        entries.push_back(JSONValue{{"id", QStringLiteral("display:%1").arg(display.id)},
                                    {"name", name},
                                    {"main", display.main},
                                    {"width", double(qint64(display.frame.width()))},
                                    {"height", double(qint64(display.frame.height()))}});
    }
    return JSONValue(std::move(entries));
}

JSONValue windows(const std::vector<WindowInfo>& found, std::int32_t ownPid, const std::vector<DisplayInfo>& shown)
{
    JSONArray entries;
    for (const WindowInfo& window : found) {
        if (window.layer != 0 || window.pid == ownPid)
            continue;
        if (window.frame.width() < smallestWindow || window.frame.height() < smallestWindow)
            continue;
        if (window.app.isEmpty())
            continue;
        JSONValue display;
        const QPointF centre = window.frame.center();
        for (const DisplayInfo& each : shown)
            if (holds(each.frame, centre)) {
                display = QStringLiteral("display:%1").arg(each.id);
                break;
            }
        if (display.isNull())
            for (const DisplayInfo& each : shown)
                if (each.main) {
                    display = QStringLiteral("display:%1").arg(each.id);
                    break;
                }
        JSONValue title;
        if (window.title) {
            const QString trimmed = Unicode::trimmedWithLineBreaks(*window.title);
            if (!trimmed.isEmpty())
                title = trimmed;
        }
        entries.push_back(JSONValue{{"id", QStringLiteral("window:%1").arg(window.id)},
                                    {"app", window.app},
                                    {"title", title},
                                    {"display", display}});
    }
    return JSONValue(std::move(entries));
}

std::vector<DisplayInfo> readDisplays()
{
    std::vector<DisplayInfo> found;
    const Connection connection;
    if (!connection.display)
        return found;
    ::Display* display = connection.display;
    int events = 0, errors = 0;
    if (!XRRQueryExtension(display, &events, &errors))
        return found;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (!monitors)
        return found;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        DisplayInfo info;
        info.id = monitor.noutput > 0 ? std::uint32_t(monitor.outputs[0]) : std::uint32_t(monitor.name);
        info.main = monitor.primary;
        info.frame = QRectF(monitor.x, monitor.y, monitor.width, monitor.height);
        char* name = XGetAtomName(display, monitor.name);
        info.builtIn = name && builtInName(QString::fromLatin1(name));
        if (name)
            XFree(name);
        // A monitor showing the same part of the screen as an earlier one mirrors it.
        if (std::any_of(found.begin(), found.end(), [&](const DisplayInfo& d) { return d.frame == info.frame; }))
            continue;
        found.push_back(info);
    }
    XRRFreeMonitors(monitors);
    // X names no primary monitor unless asked to; the first one then is the main one.
    if (!found.empty() && std::none_of(found.begin(), found.end(), [](const DisplayInfo& d) { return d.main; }))
        found.front().main = true;
    return found;
}

std::vector<WindowInfo> readWindows()
{
    std::vector<WindowInfo> found;
    const Connection connection;
    if (!connection.display)
        return found;
    ::Display* display = connection.display;
    const ::Window root = DefaultRootWindow(display);
    std::vector<::Window> stacking = property<::Window>(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (stacking.empty())
        stacking = property<::Window>(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // Bottom to top in the list; front to back in the reading.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const ::Window window = *it;
        if (!onScreen(display, window))
            continue;
        WindowInfo info;
        info.id = std::uint32_t(window);
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            info.app = QString::fromUtf8(hint.res_class ? hint.res_class : "");
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        info.title = textProperty(display, window, "_NET_WM_NAME", utf8);
        if (!info.title)
            info.title = textProperty(display, window, "WM_NAME", XA_STRING);
        const std::vector<long> pid = property<long>(display, window, "_NET_WM_PID", XA_CARDINAL);
        info.pid = pid.empty() ? 0 : std::int32_t(pid.front());
        info.layer = layerOf(display, window);
        ::Window child = 0, ignored = 0;
        int x = 0, y = 0, gx = 0, gy = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(display, window, &ignored, &gx, &gy, &width, &height, &border, &depth)
            || !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
            continue;
        info.frame = QRectF(x, y, width, height);
        found.push_back(std::move(info));
    }
    return found;
}

void add(LinuxSystem& system)
{
    system.setReading(QStringLiteral("displays"),
                      []() -> QCoro::Task<JSONValue> { co_return displays(readDisplays()); });
    system.setReading(QStringLiteral("windows"), []() -> QCoro::Task<JSONValue> {
        co_return windows(readWindows(), std::int32_t(QCoreApplication::applicationPid()), readDisplays());
    });
}

} // namespace merrowby::SystemDisplays
