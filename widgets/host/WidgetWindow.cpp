#include "widgets/host/WidgetWindow.h"

#include "ui/desktop/Appearance.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/ViewHost.h"
#include "ui/window/X11Window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace merrowby::widgets {

namespace {

QColor qColor(const view::Color& color, view::ColorScheme scheme)
{
    const view::Rgba rgba = color.resolve(scheme);
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a));
}

} // namespace

void keepOnDesktop(QWindow* window)
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return;
    const uint32_t everyDesktop = 0xFFFFFFFF;
    const xcb_atom_t state = ui::x11Atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = ui::x11Atom(c, "_NET_WM_DESKTOP");
    const std::array<xcb_atom_t, 4> states{
        ui::x11Atom(c, "_NET_WM_STATE_BELOW"), ui::x11Atom(c, "_NET_WM_STATE_STICKY"),
        ui::x11Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), ui::x11Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (!window->isVisible()) {
        // Not mapped yet: the window manager reads these when it takes the window on, whether it
        // runs now or starts later (a session may start its widget host first). Qt keeps them
        // when it adds its own states at mapping.
        window->create();
        const auto id = xcb_window_t(window->winId());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
                            states.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
        xcb_flush(c);
        return;
    }
    // Mapped: a window manager that already manages the window changes its states on request.
    const auto id = xcb_window_t(window->winId());
    const uint32_t add = 1;
    ui::askWindowManager(c, id, state, {add, states[0], states[1], ui::fromApplication});
    ui::askWindowManager(c, id, state, {add, states[2], states[3], ui::fromApplication});
    ui::askWindowManager(c, id, desktop, {everyDesktop, ui::fromApplication, 0, ui::fromApplication});
    // Under the windows already there: without a window manager nothing else puts it there, and
    // one lowers it within the layer of windows kept below.
    const uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(c);
}

bool onDesktop(QWindow* window)
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c || !window->handle())
        return false;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(window->winId()), ui::x11Atom(c, "_NET_WM_STATE"),
                                                XCB_ATOM_ATOM, 0, 64),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const std::vector<xcb_atom_t> states(held, held + xcb_get_property_value_length(reply.get()) / 4);
    for (const char* name : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        if (std::find(states.begin(), states.end(), ui::x11Atom(c, name)) == states.end())
            return false;
    return true;
}

WidgetWindow::WidgetWindow(WidgetFamily family, std::function<std::vector<view::MenuItem>()> menu, QObject* parent)
    : QObject(parent),
      m_family(family),
      m_menu(std::move(menu)),
      m_window(std::make_unique<QQuickWindow>())
{
    const FamilySize size = sizeOf(family);
    m_window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint
                       | Qt::WindowDoesNotAcceptFocus);
    m_window->setTitle(QString::fromUtf8(displayName));
    m_window->resize(int(size.width), int(size.height));
    // Its size from the start: the first card is laid out before the window shows, when Qt
    // would still give its content no height.
    m_window->contentItem()->setSize(QSizeF(size.width, size.height));
    m_window->contentItem()->setClip(true);
    m_host = std::make_unique<ui::ViewHost>(m_window->contentItem());
    m_host->setWidth(size.width);
    m_window->installEventFilter(this);
    m_next.setSingleShot(true);
    m_reload.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &WidgetWindow::advance);
    connect(&m_reload, &QTimer::timeout, this, [this] {
        if (reload)
            reload();
    });
}

WidgetWindow::~WidgetWindow()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_picker)
        m_picker->close();
    // The items go before their window.
    m_host.reset();
}

QQuickWindow* WidgetWindow::picker() const
{
    return m_picker ? m_picker->window() : nullptr;
}

bool WidgetWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notice->atom != m_stateAtom || notice->window != xcb_window_t(m_window->winId()))
        return false;
    // Its states were taken away (by a window manager, a pager or a person): it asks for them
    // again, a few times in a row at most, so one that keeps refusing isn't asked forever.
    if (onDesktop(m_window.get()))
        m_asked = 0;
    else if (m_asked < maxAsks) {
        ++m_asked;
        keepOnDesktop(m_window.get());
    }
    return false;
}

bool WidgetWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        openPicker(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WidgetWindow::openPicker(QPoint at)
{
    ui::MenuWindow::Request request;
    request.items = m_menu ? m_menu() : std::vector<view::MenuItem>();
    request.placement.anchor = QRect(at, QSize(0, 0));
    request.owner = m_window.get();
    m_picker = ui::MenuWindow::open(std::move(request));
}

void WidgetWindow::show(CardTimeline timeline)
{
    m_timeline = std::move(timeline);
    const QDateTime now = QDateTime::currentDateTime();
    m_reload.stop();
    std::optional<QDateTime> reloadAt = m_timeline.reloadAfter;
    // Without a time, it asks again once the last entry is due.
    if (!reloadAt && !m_timeline.entries.empty())
        reloadAt = m_timeline.entries.back().date;
    if (reloadAt)
        m_reload.start(int(std::clamp<qint64>(now.msecsTo(*reloadAt), 1000, 24 * 3600 * 1000)));
    advance();
}

void WidgetWindow::advance()
{
    if (m_timeline.entries.empty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The latest entry that is due, else the first.
    size_t due = 0;
    for (size_t i = 0; i < m_timeline.entries.size(); ++i)
        if (m_timeline.entries[i].date <= now)
            due = i;
    m_entry = m_timeline.entries[due];
    m_next.stop();
    if (due + 1 < m_timeline.entries.size())
        m_next.start(int(std::max<qint64>(now.msecsTo(m_timeline.entries[due + 1].date), 0)));
    draw();
}

void WidgetWindow::setAppearance(Appearance* appearance)
{
    // The host takes the desktop's look; the window's own colour is the entry's background in it.
    Appearance::follow(appearance, nullptr, m_host.get());
    if (appearance)
        connect(appearance, &Appearance::changed, this, [this] {
            if (m_placed)
                draw();
        });
}

void WidgetWindow::draw()
{
    const CardWidgetView view{m_entry, widgetButton, open};
    m_window->setColor(qColor(view.background(), m_host->environment().colorScheme));
    const QDateTime date = m_entry.date;
    m_host->setClock([date] { return date; });
    // The card takes the widget's height when it fits in it; a taller one is drawn at its own
    // height from the top and cut at the bottom edge, never squeezed into the widget.
    m_host->setFillHeight(false);
    m_host->setView(view.body());
    m_host->flush();
    if (m_host->contentSize().height() <= m_window->height())
        m_host->setFillHeight(true);
    if (!m_placed) {
        m_placed = true;
        keepOnDesktop(m_window.get());
        m_window->show();
        keepOnDesktop(m_window.get());
        if (xcb_connection_t* c = ui::x11Connection()) {
            m_stateAtom = ui::x11Atom(c, "_NET_WM_STATE");
            m_watching = true;
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    m_window->update();
    Q_EMIT drawn();
}

} // namespace merrowby::widgets
