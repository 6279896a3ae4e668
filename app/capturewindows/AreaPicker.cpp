/*
 * Lets the person choose what to record by covering one screen with a dimmed picture of itself.
 * AreaPicker::pick() shows the overlay and waits; mouse and key events go to AreaSelection, which
 * keeps the rectangle, and act() turns its outcomes into finish(), which stores a single answer
 * and wakes pick(). A dragged area is returned in whole numbers. A click, where windows may be
 * chosen, is looked up in the X window tree by windowAt() only after the overlay is hidden.
 */
#include "app/capturewindows/AreaPicker.h"

#include "app/windows/WindowLeft.h"
#include "ui/window/X11Window.h"

#include <QCoroSignal>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace merrowby {

namespace {

// The picker still waiting for an answer, not owned here. It is set by the constructor and cleared
// by finish() or the destructor, and while it is set pick() refuses another.
AreaPicker* current = nullptr;

constexpr double labelGap = 22;    // below the selection
constexpr double labelMargin = 12; // kept above the screen's bottom edge

const QString hint = QStringLiteral("Drag to choose the area to record. Esc cancels");
const QString windowHint = QStringLiteral("Drag to choose the area to record, or click a window. Esc cancels");

// The application's own window inside a top-level one: the window manager reparents each window
// it manages into a frame of its own (title bar and border), a child of the root; the window in
// it is the one that carries WM_STATE. A top-level window without one (unmanaged, such as a
// menu) is its own.
xcb_window_t clientWindow(xcb_connection_t* connection, xcb_window_t topLevel)
{
    const xcb_atom_t state = ui::x11Atom(connection, "WM_STATE");
    if (state == XCB_ATOM_NONE)
        return topLevel;
    const auto carriesState = [&](xcb_window_t window) {
        // Asks for zero bytes of the property, since its type alone tells whether it exists: a
        // window without it answers with the type None.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, state, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
        const bool has = reply && reply->type != XCB_ATOM_NONE;
        free(reply);
        return has;
    };
    // Breadth first: the client is a direct child of the frame, or one level below it where a
    // window manager nests its frames.
    std::vector<xcb_window_t> level{topLevel};
    // Looks at the top-level window and at most three levels below it. Every window costs round
    // trips to the X server, so the depth is bounded.
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t window : level) {
            if (carriesState(window))
                return window;
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
            // The window may have closed since its parent was asked; the rest of the level is
            // still searched.
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
            free(tree);
        }
        level = std::move(next);
    }
    return topLevel;
}

} // namespace

AreaSelection::Outcome AreaSelection::press(QPointF point, bool doubleClick)
{
    // The window hears a double click's second press as a press first: the selection it
    // cleared is the one a double click inside confirms.
    const std::optional<QRectF> selected = m_rect ? m_rect : m_cleared;
    if (doubleClick && selected && selected->contains(point)) {
        m_rect = selected;
        m_start.reset();
        return Outcome::Confirm;
    }
    // Only a press that finds a rectangle replaces m_cleared. The second plain press of a double
    // click finds none, so the selection cleared by the first is still there to confirm.
    if (m_rect)
        m_cleared = m_rect;
    m_start = point;
    m_rect.reset();
    return Outcome::Nothing;
}

void AreaSelection::drag(QPointF point)
{
    // The pointer also moves with no button down, and that must not start a selection.
    if (!m_start)
        return;
    // A new drag replaces the old selection, so a later double click can no longer bring it back.
    m_cleared.reset();
    // Ordering the corners lets the drag go any way: from (300, 200) to (100, 250) gives left 100,
    // top 200, right 300, bottom 250.
    m_rect = QRectF(QPointF(std::min(m_start->x(), point.x()), std::min(m_start->y(), point.y())),
                    QPointF(std::max(m_start->x(), point.x()), std::max(m_start->y(), point.y())));
}

// True for a click, a press released without any drag between. Even a small move makes a
// rectangle, and the release then counts as the end of a drag.
bool AreaSelection::release()
{
    const bool click = m_start && !m_rect;
    m_start.reset();
    return click;
}

// Rounds outwards so that no part of the selection is lost: left 10.4 and width 99.3 reach 109.7,
// giving left 10, right 110 and width 100. A rectangle under the smallest size on either side
// gives none, which pick() treats like a cancel.
std::optional<QRect> AreaSelection::answer(const QRectF& rect)
{
    if (rect.width() < smallest || rect.height() < smallest)
        return std::nullopt;
    const int left = int(std::floor(rect.left()));
    const int top = int(std::floor(rect.top()));
    const int right = int(std::ceil(rect.left() + rect.width()));
    const int bottom = int(std::ceil(rect.top() + rect.height()));
    return QRect(left, top, right - left, bottom - top);
}

QString AreaSelection::label(bool windows) const
{
    if (!m_rect)
        return windows ? windowHint : hint;
    return QStringLiteral("%1 × %2  ·  Return to record, Esc to cancel")
        .arg(qint64(m_rect->width()))
        .arg(qint64(m_rect->height()));
}

// The text's baseline, with y growing downwards. In a view 1080 high, a selection ending at 900
// puts it at 922; one ending at 1070 would put it at 1092, so it is held at 1068. Without a
// selection it is 540, the middle.
double AreaSelection::labelBaseline(const std::optional<QRectF>& rect, double viewHeight)
{
    if (!rect)
        return viewHeight / 2;
    return std::min(rect->top() + rect->height() + labelGap, viewHeight - labelMargin);
}

namespace {

// The root's child that holds `window`: the window manager's frame around it, or the window
// itself where it has none.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
{
    // Climbs parent by parent until the next one up is the root. The root itself has no parent,
    // which ends the loop, and a window that can't be queried on the way makes the starting window
    // the answer.
    for (xcb_window_t at = window; at != XCB_WINDOW_NONE;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr);
        if (!tree)
            return window;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root)
            return at;
        at = parent;
    }
    return window;
}

} // namespace

// The point is in X root pixels, and a skip of 0 leaves nothing out. Gives none without an X
// connection or when no shown window holds the point.
std::optional<quint32> AreaPicker::windowAt(QPoint point, quint32 skip)
{
    xcb_connection_t* connection = ui::x11Connection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = ui::x11Root(connection);
    // The overlay's frame as well as the overlay: the window manager may not have taken the frame
    // off the screen yet when the overlay has just been hidden.
    const xcb_window_t skipFrame = skip ? topLevelOf(connection, root, skip) : xcb_window_t(XCB_WINDOW_NONE);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<quint32> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The root's children are in stacking order, the topmost last.
    for (int index = xcb_query_tree_children_length(tree) - 1; index >= 0 && !found; --index) {
        const xcb_window_t child = children[index];
        if (child == skip || child == skipFrame)
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr);
        // Viewable means mapped along with its ancestors. Input-only windows draw nothing, so one
        // lying on top mustn't hide the window the person sees.
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                           && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        free(attributes);
        if (!shown)
            continue;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr);
        // These are children of the root, so their positions are already root coordinates and
        // compare directly with the point.
        if (geometry && QRect(geometry->x, geometry->y, geometry->width, geometry->height).contains(point)) {
            const xcb_window_t client = clientWindow(connection, child);
            // If the window found inside this child is the overlay, the search goes on to the
            // windows beneath.
            if (client != skip)
                found = client;
        }
        free(geometry);
    }
    free(tree);
    return found;
}

// Gives none for a cancel, a selection that is too small, a click on no window, or a pick already
// under way. An area comes back with its rectangle, a clicked window with its id and an empty
// rectangle.
QCoro::Task<std::optional<PickedArea>> AreaPicker::pick(bool windows)
{
    if (current)
        co_return std::nullopt;
    // The overlay goes on the screen under the pointer, or the main one when the pointer is on
    // none.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        co_return std::nullopt;
    // Held weakly, as the window could be destroyed during the wait; each use after it checks the
    // pointer.
    const QPointer<AreaPicker> picker = new AreaPicker(screen, windows);
    const QString name = screen->name();
    const QPoint origin = screen->geometry().topLeft();
    picker->show();
    picker->requestActivate();
    // An answer may already have come while the window was being shown. Its signal would then be
    // past, and waiting for it would never end.
    if (!picker->m_answer)
        co_await qCoro(picker.data(), &AreaPicker::finished);
    std::optional<PickedArea> picked;
    if (picker && picker->m_answer && *picker->m_answer)
        if (const std::optional<QRect> rect = AreaSelection::answer(**picker->m_answer))
            picked = PickedArea{name, *rect, std::nullopt, origin};
    // The click and the window id are read out while the picker certainly exists, before it is
    // hidden and set to be deleted.
    const std::optional<QPointF> clicked = picker ? picker->m_clicked : std::nullopt;
    const qreal ratio = screen->devicePixelRatio();
    const quint32 overlay = picker ? quint32(picker->winId()) : 0;
    if (picker) {
        picker->hide();
        picker->deleteLater();
    }
    if (clicked) {
        // Moves the click from the overlay's coordinates to the desktop's, then to device pixels
        // for X: at a ratio of 2 on a screen at the origin, (200, 100) becomes (400, 200).
        const QPoint at = ((*clicked + origin) * ratio).toPoint();
        if (const std::optional<quint32> window = windowAt(at, overlay))
            picked = PickedArea{name, QRect(), window, origin};
    }
    co_return picked;
}

// Null as soon as the pick is answered, even if the window hasn't been deleted yet.
AreaPicker* AreaPicker::showing()
{
    return current;
}

// The backdrop is grabbed here, before pick() shows the window, so the overlay doesn't appear in
// its own picture.
AreaPicker::AreaPicker(QScreen* screen, bool windows) : m_windows(windows)
{
    current = this;
    setScreen(screen);
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    // The screen as it is now is the overlay's backdrop: an X desktop without a compositor
    // shows nothing through a translucent window.
    m_backdrop = screen->grabWindow(0);
    setGeometry(screen->geometry());
    setCursor(Qt::CrossCursor);
    setTitle(QStringLiteral("Choose an Area"));
    new WindowLeft(
        this, [this] { return m_wasActive; }, [this] { finish(std::nullopt); });
}

AreaPicker::~AreaPicker()
{
    // A new pick may have begun between finish() and the deferred deletion; its picker must stay
    // registered.
    if (current == this)
        current = nullptr;
}

// The first answer wins, so leaving the window after a confirm changes nothing. The outer optional
// says that an answer was given and the inner one holds the rectangle, none for a cancel or a
// click. The current picker is cleared before the signal, so whatever the signal wakes can start
// another pick.
void AreaPicker::finish(std::optional<QRectF> rect)
{
    if (m_answer)
        return;
    m_answer.emplace(std::move(rect));
    if (current == this)
        current = nullptr;
    Q_EMIT finished();
}

void AreaPicker::act(AreaSelection::Outcome outcome)
{
    if (outcome == AreaSelection::Outcome::Confirm)
        finish(m_selection.rect());
    else if (outcome == AreaSelection::Outcome::Cancel)
        finish(std::nullopt);
    // Needed when nothing is confirmed too, as a press may just have cleared the selection on
    // screen.
    update();
}

void AreaPicker::mousePressEvent(QMouseEvent* event)
{
    act(m_selection.press(event->position(), false));
}

void AreaPicker::mouseDoubleClickEvent(QMouseEvent* event)
{
    act(m_selection.press(event->position(), true));
}

void AreaPicker::mouseMoveEvent(QMouseEvent* event)
{
    m_selection.drag(event->position());
    update();
}

void AreaPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selection.release() && m_windows) {
        // Stored before finish(), whose signal wakes pick() to read it. The rectangle is none, so
        // the click alone tells this from a cancel.
        m_clicked = event->position();
        finish(std::nullopt);
    }
}

void AreaPicker::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        act(m_selection.returnKey());
        break;
    case Qt::Key_Escape:
        act(AreaSelection::Outcome::Cancel);
        break;
    default:
        QRasterWindow::keyPressEvent(event);
    }
}

bool AreaPicker::event(QEvent* event)
{
    // Leaving the overlay for another window gives up the pick (WindowLeft, once it was active).
    if (event->type() == QEvent::WindowActivate)
        m_wasActive = true;
    return QRasterWindow::event(event);
}

void AreaPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF whole(0, 0, width(), height());
    // Backdrop pixels per unit of the view: a picture 3840 wide over a view of 1920 gives 2, so a
    // part at x 100 is taken from x 200. The lower bound of 1 avoids dividing by a zero width.
    const double scale = m_backdrop.isNull() ? 1 : m_backdrop.width() / std::max(1.0, whole.width());
    const auto backdrop = [&](const QRectF& part) {
        if (!m_backdrop.isNull())
            painter.drawPixmap(part, m_backdrop,
                               QRectF(part.x() * scale, part.y() * scale, part.width() * scale, part.height() * scale));
    };
    // Black shows through if the screen couldn't be grabbed.
    painter.fillRect(whole, Qt::black);
    backdrop(whole);
    painter.fillRect(whole, QColor(0, 0, 0, 89));
    const std::optional<QRectF>& selection = m_selection.rect();
    double centre = width() / 2.0;
    if (selection) {
        // The selection shows the screen undimmed.
        backdrop(*selection);
        painter.setPen(QPen(Qt::white, 1));
        // Moved out by half a unit, the one-unit line lies just outside the selection and covers
        // none of it.
        painter.drawRect(selection->adjusted(-0.5, -0.5, 0.5, 0.5));
        centre = selection->center().x();
    }
    QFont font = painter.font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    const QString text = m_selection.label(m_windows);
    const QFontMetricsF metrics(font);
    const double baseline = AreaSelection::labelBaseline(selection, height());
    const double textWidth = metrics.horizontalAdvance(text);
    // Padding of 8 at the sides and 4 above and below: text 200 wide centred on 500 starts at 400,
    // and its box runs from 392 to 608. The top is measured from the baseline up by the font's
    // ascent.
    const QRectF back(centre - textWidth / 2 - 8, baseline - metrics.ascent() - 4, textWidth + 16,
                      metrics.ascent() + metrics.descent() + 8);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 179));
    painter.drawRoundedRect(back, 6, 6);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(centre - textWidth / 2, baseline), text);
}

} // namespace merrowby
