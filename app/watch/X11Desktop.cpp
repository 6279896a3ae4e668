#include "app/watch/X11Desktop.h"

#include "app/watch/Logging.h"

#include <QSocketNotifier>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace merrowby {

struct X11Desktop::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(const QString&)> changed;
    std::vector<std::function<void()>> runningFollowers;
    xcb_atom_t activeWindow = 0, clientList = 0, wmPid = 0, skipTaskbar = 0, wmState = 0, windowType = 0,
               typeNormal = 0, utf8 = 0;
    uint8_t saverEvent = 0;
    bool hasSaver = false, hasDpms = false;

    ~Impl()
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }

    // The property's 32-bit values (windows, atoms, cardinals); empty when missing.
    std::vector<uint32_t> values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        std::vector<uint32_t> result;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            result.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return result;
    }

    // WM_CLASS: the instance and the class, as the window set them.
    std::optional<std::pair<QString, QString>> windowClass(xcb_window_t window)
    {
        std::optional<std::pair<QString, QString>> result;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        if (reply && reply->format == 8) {
            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
            const QList<QByteArray> parts = bytes.split('\0');
            if (!parts.isEmpty())
                result = std::make_pair(QString::fromLocal8Bit(parts.value(0)), QString::fromLocal8Bit(parts.value(1)));
        }
        free(reply);
        return result;
    }

    // An application as the activity source names it: the window's class is its name, the
    // instance its identifier (the closest X11 has to an application id).
    std::optional<Activity::App> app(xcb_window_t window)
    {
        const auto names = windowClass(window);
        if (!names)
            return std::nullopt;
        return Activity::App{names->second, names->first};
    }

    qint64 pid(xcb_window_t window)
    {
        const std::vector<uint32_t> found = values(window, wmPid, XCB_ATOM_CARDINAL);
        return found.empty() ? 0 : qint64(found[0]);
    }

    // A window an application shows in the task bar: a normal window (or one without a type)
    // that doesn't ask to be left out of it.
    bool regular(xcb_window_t window)
    {
        for (uint32_t state : values(window, wmState, XCB_ATOM_ATOM))
            if (state == skipTaskbar)
                return false;
        const std::vector<uint32_t> types = values(window, windowType, XCB_ATOM_ATOM);
        return types.empty() || types[0] == typeNormal;
    }

    // Root window changes and screen saver notices reach pump() from here on; once.
    void listen();

    void pump()
    {
        // A display that went away: stop listening rather than wake up for nothing.
        if (xcb_connection_has_error(connection)) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (changed && notify->window == root && notify->atom == activeWindow)
                    changed(QStringLiteral("front_app"));
                else if (notify->window == root && notify->atom == clientList) {
                    if (changed)
                        changed(QStringLiteral("running"));
                    for (const std::function<void()>& follower : runningFollowers)
                        follower();
                }
            } else if (hasSaver && type == saverEvent + XCB_SCREENSAVER_NOTIFY) {
                if (changed)
                    changed(QStringLiteral("display_asleep"));
            }
            free(event);
        }
    }
};

bool X11Desktop::waylandSession()
{
    const QByteArray type = qgetenv("XDG_SESSION_TYPE");
    return type == "wayland" || (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && type != "x11");
}

X11Desktop* X11Desktop::shared()
{
    static X11Desktop* const desktop = []() -> X11Desktop* {
        if (waylandSession() || qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        auto impl = std::make_unique<Impl>();
        int screenNumber = 0;
        impl->connection = xcb_connect(nullptr, &screenNumber);
        if (!impl->connection || xcb_connection_has_error(impl->connection)) {
            qCInfo(lcWatch, "Merrowby watch: no X display to read activity from");
            return nullptr;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return nullptr;
        impl->root = screens.data->root;
        impl->activeWindow = impl->atom("_NET_ACTIVE_WINDOW");
        impl->clientList = impl->atom("_NET_CLIENT_LIST");
        impl->wmPid = impl->atom("_NET_WM_PID");
        impl->wmState = impl->atom("_NET_WM_STATE");
        impl->skipTaskbar = impl->atom("_NET_WM_STATE_SKIP_TASKBAR");
        impl->windowType = impl->atom("_NET_WM_WINDOW_TYPE");
        impl->typeNormal = impl->atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const xcb_query_extension_reply_t* saver = xcb_get_extension_data(impl->connection, &xcb_screensaver_id);
        impl->hasSaver = saver && saver->present;
        impl->saverEvent = saver ? saver->first_event : 0;
        const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(impl->connection, &xcb_dpms_id);
        impl->hasDpms = dpms && dpms->present;
        return new X11Desktop(std::move(impl));
    }();
    return desktop;
}

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

X11Desktop::~X11Desktop() = default;

void X11Desktop::Impl::listen()
{
    if (notifier)
        return;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    if (hasSaver)
        xcb_screensaver_select_input(connection, root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    xcb_flush(connection);
    notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { pump(); });
}

void X11Desktop::watch(std::function<void(const QString&)> changed)
{
    Impl* impl = m_impl.get();
    if (impl->changed)
        return;
    impl->changed = std::move(changed);
    impl->listen();
}

void X11Desktop::followRunning(std::function<void()> changed)
{
    m_impl->runningFollowers.push_back(std::move(changed));
    m_impl->listen();
}

std::optional<ActivityWatch::Front> X11Desktop::front()
{
    Impl* impl = m_impl.get();
    const std::vector<uint32_t> active = impl->values(impl->root, impl->activeWindow, XCB_ATOM_WINDOW);
    std::optional<ActivityWatch::Front> result;
    if (!active.empty() && active[0] != 0)
        if (std::optional<Activity::App> app = impl->app(active[0]))
            result = ActivityWatch::Front{*app, impl->pid(active[0])};
    // Replies may have brought events along, which the socket won't announce again.
    impl->pump();
    return result;
}

std::optional<std::vector<Activity::App>> X11Desktop::running()
{
    Impl* impl = m_impl.get();
    std::vector<Activity::App> apps;
    std::set<std::pair<QString, QString>> seen;
    for (uint32_t window : impl->values(impl->root, impl->clientList, XCB_ATOM_WINDOW)) {
        if (!impl->regular(window))
            continue;
        if (std::optional<Activity::App> app = impl->app(window))
            if (seen.insert({app->name, app->bundleID}).second)
                apps.push_back(*app);
    }
    impl->pump();
    return apps;
}

std::optional<double> X11Desktop::idle()
{
    Impl* impl = m_impl.get();
    if (!impl->hasSaver)
        return std::nullopt;
    xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(
        impl->connection, xcb_screensaver_query_info(impl->connection, impl->root), nullptr);
    std::optional<double> result;
    if (reply)
        result = reply->ms_since_user_input / 1000.0;
    free(reply);
    impl->pump();
    return result;
}

std::optional<bool> X11Desktop::displayAsleep()
{
    Impl* impl = m_impl.get();
    if (!impl->hasDpms)
        return std::nullopt;
    xcb_dpms_info_reply_t* reply = xcb_dpms_info_reply(impl->connection, xcb_dpms_info(impl->connection), nullptr);
    std::optional<bool> result;
    if (reply)
        result = reply->state && reply->power_level != XCB_DPMS_DPMS_MODE_ON;
    free(reply);
    impl->pump();
    return result;
}

} // namespace merrowby
