#include "widgets/host/WidgetWindow.h"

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

namespace merrowby::widgets {

namespace {

QColor qColor(const view::Color& color)
{
    const view::Rgba rgba = color.resolve(view::ColorScheme::Light);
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
    xcb_flush(c);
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
    m_window->contentItem()->setClip(true);
    m_host = std::make_unique<ui::ViewHost>(m_window->contentItem());
    m_host->setWidth(size.width);
    m_host->setFillHeight(true);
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
    if (m_picker)
        m_picker->close();
    // The items go before their window.
    m_host.reset();
}

QQuickWindow* WidgetWindow::picker() const
{
    return m_picker ? m_picker->window() : nullptr;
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

void WidgetWindow::draw()
{
    const CardWidgetView view{m_entry, widgetButton, open};
    m_window->setColor(qColor(view.background()));
    const QDateTime date = m_entry.date;
    m_host->setClock([date] { return date; });
    m_host->setView(view.body());
    m_host->flush();
    if (!m_placed) {
        m_placed = true;
        keepOnDesktop(m_window.get());
        m_window->show();
        keepOnDesktop(m_window.get());
    }
    m_window->update();
    Q_EMIT drawn();
}

} // namespace merrowby::widgets
