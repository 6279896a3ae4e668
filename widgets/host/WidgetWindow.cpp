#include "widgets/host/WidgetWindow.h"

#include "core/cards/Design.h"
#include "ui/view/ViewHost.h"
#include "ui/window/X11Window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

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
    // The items go before their window.
    m_pickerHost.reset();
    m_host.reset();
}

bool WidgetWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        openPicker(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    if (m_picker && watched == m_picker.get()) {
        // It takes the pointer and keys once on screen, so it sees the presses outside it too:
        // one there, or Escape, closes it.
        if (event->type() == QEvent::MouseButtonPress
            && !QRectF(QPointF(), m_picker->size()).contains(static_cast<QMouseEvent*>(event)->position())) {
            closePickerSoon();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closePickerSoon();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WidgetWindow::openPicker(QPoint at)
{
    const std::vector<view::MenuItem> items = m_menu ? m_menu() : std::vector<view::MenuItem>();
    m_pickerHost.reset();
    m_picker.reset();
    if (items.empty())
        return;
    using namespace view;
    constexpr double rowHeight = 28, pickerWidth = 220, inset = 6;
    std::vector<View> rows;
    rows.reserve(items.size());
    for (const MenuItem& item : items)
        rows.push_back(button(text(item.label)
                                  .lineLimit(1)
                                  .padding({0, 10, 0, 10})
                                  .frame({.maxWidth = infinity, .alignment = Alignment::leading}),
                              [this, action = item.action] {
                                  closePickerSoon();
                                  if (action)
                                      QTimer::singleShot(0, this, action);
                              })
                           .buttonStyle(ButtonStyle::plain())
                           .frame({.height = rowHeight}));
    // As tall as its rows, up to the screen's height, where it scrolls; kept on the screen.
    const QRect area = m_window->screen() ? m_window->screen()->availableGeometry() : QRect(at, QSize(1, 1));
    const int height = int(std::min<double>(double(items.size()) * rowHeight + 2 * inset, area.height()));
    QRect geometry(at, QSize(int(pickerWidth), height));
    geometry.moveRight(std::min(geometry.right(), area.right()));
    geometry.moveBottom(std::min(geometry.bottom(), area.bottom()));
    geometry.moveLeft(std::max(geometry.left(), area.left()));
    geometry.moveTop(std::max(geometry.top(), area.top()));

    m_picker = std::make_unique<QQuickWindow>();
    m_picker->setFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_picker->setColor(qColor(Design::background()));
    m_picker->setGeometry(geometry);
    m_pickerHost = std::make_unique<ui::ViewHost>(m_picker->contentItem());
    m_pickerHost->setWidth(pickerWidth);
    m_pickerHost->setFillHeight(true);
    m_pickerHost->setView(scroll(vstack(HAlign::Leading, 0, std::move(rows)).padding({inset, 0, inset, 0})));
    m_pickerHost->flush();
    m_picker->installEventFilter(this);
    connect(
        m_picker.get(), &QQuickWindow::frameSwapped, this,
        [picker = m_picker.get()] {
            picker->setMouseGrabEnabled(true);
            picker->setKeyboardGrabEnabled(true);
        },
        Qt::SingleShotConnection);
    m_picker->show();
}

void WidgetWindow::closePickerSoon()
{
    QTimer::singleShot(0, this, [this] {
        m_pickerHost.reset();
        m_picker.reset();
    });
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
