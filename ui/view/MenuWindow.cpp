/*
 * Shows a menu as a chain of popup windows, one for each open level, with at most one root menu
 * current in the program. A level turns its entries into a view tree, measures it and places its
 * window against an anchor. Pointer events are passed to the level under them, while keys come
 * through an event filter that the root puts on the application and go to the innermost level.
 * Choosing an entry or dismissing the whole menu ends in the root's finish, which tells the
 * caller, queues the chosen action and leaves the deletion to a later turn.
 */
#include "ui/view/MenuWindow.h"

#include "core/text/DrawableText.h"
#include "core/view/Fingerprint.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

using namespace view;

namespace {

// Holds the root menu only, never a submenu, and turns null by itself when that menu is deleted.
QPointer<MenuWindow>& openMenu()
{
    static QPointer<MenuWindow> menu;
    return menu;
}

// The panel's fill; the window itself is painted with it, so no corner shows another colour.
const Color panelFill = Color::adaptive({1, 1, 1, 1}, {0.17, 0.17, 0.18, 1});
constexpr double inset = 4; // between the panel's edge and its rows
constexpr double minimumWidth = 200;
constexpr double maximumWidth = 360;
// A menu that can't hold the pointer and keys at once (another program holds them) asks again
// this often, this many times.
constexpr int grabRetryMs = 50;
// With the first try made at once, the last comes after 19 waits, about 950 ms later.
constexpr int grabTries = 20;

// An entry that opens a submenu counts as selectable too; activate tells the two kinds apart.
bool selectable(const MenuItem& item)
{
    return !item.divider && !item.section && !item.disabled;
}

// Section titles and disabled entries count, so a menu made of those still opens; one of nothing
// but dividers doesn't.
bool hasEntries(const std::vector<MenuItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const MenuItem& item) { return !item.divider; });
}

bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
           || key == Qt::Key_AltGr;
}

// Whether two lists of entries draw alike: only their actions may differ.
bool drawnAlike(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b)
{
    // Lists of different lengths are unequal, which setItems relies on to keep its indexes in
    // range. Submenus are compared as well, so a change inside a closed one also counts as a
    // difference.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MenuItem& x, const MenuItem& y) {
        return x.label == y.label && x.symbol == y.symbol && x.role == y.role && x.disabled == y.disabled
               && x.divider == y.divider && x.section == y.section && x.checked == y.checked && x.shortcut == y.shortcut
               && drawnAlike(x.items, y.items);
    });
}

QScreen* screenFor(const QRect& anchor)
{
    // An anchor whose centre lies on no screen falls back to the primary one. That can be null
    // when there is no screen at all, which place allows for.
    if (QScreen* screen = QGuiApplication::screenAt(anchor.center()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

// ---- placement ---------------------------------------------------------------------------------

QRect MenuPlacement::frame(QSize size, const QRect& screen) const
{
    const int left = screen.x(), top = screen.y();
    // These edges lie one past the last pixel, unlike QRect::right() and bottom(): a screen 1920
    // wide at 0 gives 1920, not 1919. The anchor's edges are worked out the same way, so
    // differences between them are plain lengths.
    const int right = left + screen.width(), bottom = top + screen.height();
    const int aLeft = anchor.x(), aTop = anchor.y();
    const int aRight = aLeft + std::max(0, anchor.width()), aBottom = aTop + std::max(0, anchor.height());
    const int width = std::min(size.width(), screen.width());
    const int height = std::min(size.height(), screen.height());
    const auto inside = [](int start, int length, int low, int high) {
        // Moves the start just enough for the length to fit: 300 long from 900 on a screen ending
        // at 1080 starts at 780. The inner max keeps the upper bound from falling below the lower
        // one, which std::clamp doesn't allow.
        return std::clamp(start, low, std::max(low, high - length));
    };
    int x = 0, y = 0;
    if (edge == Edge::Bottom || edge == Edge::Top) {
        const int below = bottom - aBottom, above = aTop - top;
        bool down = edge == Edge::Bottom;
        // Changes sides only if the menu doesn't fit on the wanted side and the other has more
        // room. On a screen 1080 tall with an anchor from 970 to 1000, a menu of 300 has 80 below
        // and 970 above, so it goes up and starts at 670. If neither side is enough, the roomier
        // one is used and the menu may cover its anchor.
        if ((down ? below : above) < height && (down ? above : below) > (down ? below : above))
            down = !down;
        y = inside(down ? aBottom : aTop - height, height, top, bottom);
        x = aLeft;
        // A menu that runs past the right edge ends where the anchor ends, as a context menu at
        // the pointer opens to its left there.
        if (x + width > right && aRight - width >= left)
            x = aRight - width;
        x = inside(x, width, left, right);
    } else {
        const int after = right - aRight, before = aLeft - left;
        bool forward = edge == Edge::Trailing;
        // The same rule sideways, for a submenu beside its entry.
        if ((forward ? after : before) < width && (forward ? before : after) > (forward ? after : before))
            forward = !forward;
        x = inside(forward ? aRight : aLeft - width, width, left, right);
        y = inside(aTop, height, top, bottom);
    }
    return QRect(x, y, width, height);
}

// ---- the window ----------------------------------------------------------------------------------

// A menu's window. While a menu holds the pointer, every press, move and release comes to its
// first window, wherever it is: each goes on to the menu whose window is under it, and a press
// under none closes the whole menu.
class MenuQuickWindow final : public QQuickWindow {
public:
    QPointer<MenuWindow> menu;

protected:
    bool event(QEvent* event) override
    {
        // A finished menu stays alive until its queued deletion; what still reaches its window by
        // then is handled as in a plain window and sent nowhere else.
        if (!menu || menu->m_finished)
            return QQuickWindow::event(event);
        const QEvent::Type type = event->type();
        const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        if (press || type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF global = mouse->globalPosition();
            MenuWindow* target = menu->root()->menuAt(global.toPoint());
            if (!target && press) {
                // finish only queues the deletion, so this window is still there when the call
                // returns.
                menu->root()->finish(false, {});
                return true;
            }
            if (target && target != menu) {
                QQuickWindow* to = target->m_window;
                const QPointF local = to->mapFromGlobal(global);
                // The copy carries the position within the other window, as the original holds
                // this window's coordinates. Sending runs the handler before it returns, so a copy
                // on the stack is enough. The receiving window finds itself under the point and
                // doesn't pass it on again.
                QMouseEvent copy(type, local, local, global, mouse->button(), mouse->buttons(), mouse->modifiers(),
                                 mouse->pointingDevice());
                QCoreApplication::sendEvent(to, &copy);
                return true;
            }
        } else if (type == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPointF global = wheel->globalPosition();
            MenuWindow* target = menu->root()->menuAt(global.toPoint());
            // Unlike a press, a scroll outside the menu is swallowed and leaves it open.
            if (!target)
                return true;
            if (target != menu) {
                QQuickWindow* to = target->m_window;
                QWheelEvent copy(to->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                                 wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                                 Qt::MouseEventNotSynthesized, wheel->pointingDevice());
                QCoreApplication::sendEvent(to, &copy);
                return true;
            }
        }
        // Also reached by a move or release under no menu, so an entry that was pressed still
        // learns that the button went up elsewhere.
        return QQuickWindow::event(event);
    }
};

// ---- the menu --------------------------------------------------------------------------------------

QPointer<MenuWindow> MenuWindow::open(Request request)
{
    if (!hasEntries(request.items)) {
        if (request.closed)
            request.closed(false);
        return nullptr;
    }
    // The earlier menu is finished first, so its closed callback runs before the new menu exists.
    if (MenuWindow* before = current())
        before->finish(false, {});
    auto* menu = new MenuWindow(std::move(request), nullptr);
    openMenu() = menu;
    menu->show();
    return menu;
}

MenuWindow* MenuWindow::current()
{
    MenuWindow* menu = openMenu().data();
    // A menu that has finished but isn't deleted yet counts as none.
    return menu && !menu->m_finished ? menu : nullptr;
}

void MenuWindow::closeAll()
{
    if (MenuWindow* menu = current())
        menu->finish(false, {});
}

// Builds and places the window but doesn't show it. A submenu is also a QObject child of its
// parent menu, so it can't outlive it.
MenuWindow::MenuWindow(Request request, MenuWindow* parent)
    : QObject(parent),
      m_items(std::move(request.items)),
      m_placement(request.placement),
      m_owner(request.owner),
      m_environment(std::move(request.environment)),
      m_closed(std::move(request.closed)),
      m_parent(parent)
{
    auto* window = new MenuQuickWindow();
    window->menu = this;
    window->setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    window->setTitle(QStringLiteral("Merrowby Menu"));
    if (m_owner)
        window->setTransientParent(m_owner);
    m_window = window;
    m_host = new ViewHost(m_window->contentItem());
    m_host->setEnvironment(m_environment);
    // Comes last, as it draws and measures through the host, which needs its environment by then.
    place();
}

MenuWindow::~MenuWindow()
{
    if (openMenu() == this)
        openMenu() = nullptr;
    // finish has already taken the filter off; this is for a root menu deleted without finishing.
    // Submenus never install one.
    if (!m_finished && !m_parent)
        QCoreApplication::instance()->removeEventFilter(this);
    // Its view host goes with the window's items.
    delete m_window;
}

QQuickWindow* MenuWindow::window() const
{
    return m_window;
}

ViewHost& MenuWindow::host() const
{
    return *m_host;
}

MenuWindow* MenuWindow::root()
{
    MenuWindow* menu = this;
    while (menu->m_parent)
        menu = menu->m_parent;
    return menu;
}

MenuWindow* MenuWindow::innermost()
{
    MenuWindow* menu = this;
    while (menu->m_child)
        menu = menu->m_child;
    return menu;
}

MenuWindow* MenuWindow::menuAt(QPoint global)
{
    // Searched from the innermost level outwards, so where a submenu overlaps its parent the
    // submenu gets the point.
    for (MenuWindow* menu = innermost(); menu; menu = menu->m_parent)
        if (menu->m_window->isVisible() && menu->m_window->geometry().contains(global))
            return menu;
    return nullptr;
}

void MenuWindow::show()
{
    // Submenus skip this part: the root's filter, grab and connections serve the whole chain.
    if (!m_parent) {
        // The menu's keys, wherever the keyboard is: its own window once it holds it, else the
        // window it came from.
        QCoreApplication::instance()->installEventFilter(this);
        if (m_owner) {
            connect(m_owner, &QWindow::visibleChanged, this, [this](bool visible) {
                if (!visible)
                    finish(false, {});
            });
            connect(m_owner, &QObject::destroyed, this, [this] { finish(false, {}); });
        }
        // The keyboard went to another program: the menu holds it no longer.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            // Without the grab, losing the focus leaves the menu open.
            if (m_grabbed && !focus)
                finish(false, {});
        });
        // It takes the pointer and keys once it is on the screen (a grab needs a mapped window);
        // platforms without grabs have only the keys and presses that reach the program.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            connect(
                m_window, &QQuickWindow::frameSwapped, this, [this] { grab(grabTries); }, Qt::SingleShotConnection);
    }
    // Shown after the connections are made, so the first frameSwapped, which sets off the grab,
    // can't be missed.
    m_window->show();
}

// The pointer and the keys count as held only together, so if one is refused both are asked for
// again. When the tries run out m_grabbed stays false and the menu goes on with the events that
// reach the program. A retry left over after the menu has closed stops at the first check.
void MenuWindow::grab(int tries)
{
    if (m_finished || !m_window->isVisible())
        return;
    const bool pointer = m_window->setMouseGrabEnabled(true);
    const bool keys = m_window->setKeyboardGrabEnabled(true);
    m_grabbed = pointer && keys;
    if (!m_grabbed && tries > 1)
        QTimer::singleShot(grabRetryMs, this, [this, tries] { grab(tries - 1); });
}

void MenuWindow::draw()
{
    // The callbacks below belong to the view tree and may be called when the menu has gone, so
    // they hold a guarded pointer and test it first.
    const QPointer<MenuWindow> self(this);
    // One entry with a symbol gives the other labelled rows the same column, so their labels line
    // up.
    const bool symbols =
        std::any_of(m_items.begin(), m_items.end(), [](const MenuItem& item) { return !item.symbol.isEmpty(); });
    std::vector<View> rows;
    bool afterDivider = true; // no divider first
    for (size_t i = 0; i < m_items.size(); ++i) {
        const MenuItem& item = m_items[i];
        if (item.divider) {
            // No divider at either end, nor two in a row.
            const bool more = std::any_of(m_items.begin() + long(i) + 1, m_items.end(),
                                          [](const MenuItem& later) { return !later.divider; });
            // Divider, A, divider, divider, B, divider draws as A, a line, B: the first is dropped
            // by afterDivider's starting value, the fourth because it follows another, and the
            // last because no entry comes after it.
            if (!afterDivider && more)
                rows.push_back(divider().padding(EdgeInsets{4, 6, 4, 6}));
            afterDivider = true;
            continue;
        }
        afterDivider = false;
        if (item.section) {
            rows.push_back(text(Unicode::drawable(item.label, false))
                               .font(Font::system(11, Weight::semibold))
                               .foreground(Color::secondary())
                               .lineLimit(1)
                               .padding(EdgeInsets{6, 8, 2, 8}));
            continue;
        }
        // The callbacks keep the index, not the entry, and look it up in m_items when they run.
        // That is what lets setItems swap in new actions without drawing again.
        const int index = int(i);
        // An entry that was disabled while selected keeps the selection but is no longer lit.
        const bool lit = index == m_selected && selectable(item);
        // The order decides: disabled wins over lit, and lit over destructive, so a selected
        // destructive entry is white on the tint rather than red on it.
        const Color ink = item.disabled                          ? Color::tertiary()
                          : lit                                  ? Color::white()
                          : item.role == ButtonRole::Destructive ? Color::hue(Hue::Red)
                                                                 : Color::primary();
        // An unchecked entry gets an empty symbol of the same width, so labels don't shift with
        // the checkmark.
        std::vector<View> label{
            symbol(item.checked ? QStringLiteral("checkmark") : QString())
                .font(Font::system(11, Weight::semibold))
                .frame(Frame{.width = 14}),
        };
        if (symbols)
            label.push_back(symbol(item.symbol).frame(Frame{.width = 18}));
        // Labels may carry an app's name: drawn as they are, on one line.
        label.push_back(text(Unicode::drawable(item.label, false)).lineLimit(1));
        label.push_back(spacer());
        if (!item.shortcut.isEmpty())
            label.push_back(text(item.shortcut).foreground(lit ? Color::white() : Color::secondary()));
        if (!item.items.empty())
            label.push_back(symbol(QStringLiteral("chevron.right")).font(Font::system(10, Weight::semibold)));
        View row = hstack(VAlign::Center, 6, std::move(label))
                       .padding(EdgeInsets{4, 6, 4, 8})
                       .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
                       .background(roundedRectangle(4).fill(lit ? Color::tint() : Color::clear()));
        row = button(
                  row,
                  [self, index] {
                      if (self)
                          self->activate(index);
                  },
                  item.role)
                  .buttonStyle(ButtonStyle::plain())
                  .foreground(ink)
                  .disabled(item.disabled)
                  .onHover([self, index](bool inside) {
                      if (!self)
                          return;
                      // The list may have become shorter since this row was drawn.
                      if (index >= int(self->m_items.size()))
                          return;
                      const MenuItem& hovered = self->m_items[size_t(index)];
                      if (inside) {
                          // Moving onto a disabled entry clears the selection and closes an open
                          // submenu, so nothing stays lit away from the pointer.
                          self->select(selectable(hovered) ? index : -1);
                          if (selectable(hovered) && !hovered.items.empty())
                              self->openSubmenu(index, false);
                          else
                              self->closeSubmenu();
                      } else if (self->m_selected == index && !self->m_child) {
                          // Cleared only if this row is still the selected one, as the next row
                          // may have been entered first. With a submenu open the entry stays lit
                          // while the pointer goes over to it.
                          self->select(-1);
                      }
                  })
                  .accessibilityLabel(item.label)
                  .id(QStringLiteral("menu.") + QString::number(index));
        rows.push_back(row);
    }
    const View list = vstack(HAlign::Leading, 0, std::move(rows))
                          .padding(inset)
                          .frame(Frame{.minWidth = minimumWidth, .maxWidth = maximumWidth});
    View content;
    if (m_scrolls) {
        Scroll scroll;
        scroll.content = list;
        // Names the selected row by the id it was given above, so stepping with the keys through a
        // long menu keeps it in view.
        if (m_selected >= 0)
            scroll.revealed = QStringLiteral("menu.") + QString::number(m_selected);
        content = View(std::make_shared<const Node>(Node{std::move(scroll)}))
                      .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
    } else {
        // Its own size, whatever the window offers.
        content = list.fixedSize(true, true);
    }
    // Its labels are no text to select: a press on one chooses the entry.
    m_host->setView(content.background(panelFill)
                        .overlay(rectangle().strokeBorder(Color::separator(), 1))
                        .buttonStyle(ButtonStyle::plain())
                        .textSelection(false));
    // Flushed now because place reads the content's size as soon as draw returns.
    m_host->flush();
}

// Lays the menu out at its natural size first and starts scrolling only if the placement had to
// cut its height. With content 900 tall and 700 of room, the frame comes back 700 tall and the
// rows are drawn a second time inside a scroll of that size.
void MenuWindow::place()
{
    // Undoes what an earlier call may have left, as a menu still set to scroll and fill its window
    // wouldn't give its natural size.
    m_scrolls = false;
    m_host->setFillHeight(false);
    m_host->setWidth(std::nullopt);
    draw();
    const QSizeF measured = m_host->contentSize();
    // Rounded up, so a width of 200.4 gets 201 pixels and no label loses its last fraction.
    const QSize size(int(std::ceil(measured.width())), int(std::ceil(measured.height())));
    QScreen* screen = screenFor(m_placement.anchor);
    const QRect area = screen ? screen->availableGeometry() : QRect(m_placement.anchor.topLeft(), size);
    const QRect frame = m_placement.frame(size, area);
    if (screen && m_window->screen() != screen)
        m_window->setScreen(screen);
    m_window->setColor([&] {
        const Rgba fill = panelFill.resolve(m_environment);
        return QColor::fromRgbF(float(fill.r), float(fill.g), float(fill.b));
    }());
    m_window->setGeometry(frame);
    // The window sizes its content item when its resize event comes, which may be later than this.
    m_window->contentItem()->setSize(frame.size());
    if (frame.height() < size.height()) {
        // Taller than the room it has: the rows scroll inside it.
        m_scrolls = true;
        m_host->setWidth(frame.width());
        m_host->setFillHeight(true);
        draw();
    }
}

void MenuWindow::setItems(std::vector<MenuItem> items, Environment environment)
{
    if (m_finished)
        return;
    // An owner redraws often (a clock in its card): entries that draw as before only take the
    // new actions.
    const bool same = drawnAlike(items, m_items) && fingerprintOf(environment) == fingerprintOf(m_environment);
    m_items = std::move(items);
    if (same) {
        // Lists that draw alike have the same length, so m_childIndex still fits. The submenu gets
        // its entries too, since their actions may have changed.
        if (m_child)
            m_child->setItems(m_items[size_t(m_childIndex)].items, environment);
        return;
    }
    m_environment = std::move(environment);
    m_host->setEnvironment(m_environment);
    // The selection goes by position, not by entry: it stays on the same row unless the list has
    // become too short for it.
    if (m_selected >= int(m_items.size()))
        m_selected = -1;
    // Closed before the redraw when its entry has gone or no longer has a submenu; past this point
    // m_childIndex is valid whenever m_child is set.
    if (m_child && (m_childIndex >= int(m_items.size()) || m_items[size_t(m_childIndex)].items.empty()))
        closeSubmenu();
    place();
    if (m_child)
        m_child->setItems(m_items[size_t(m_childIndex)].items, m_environment);
}

void MenuWindow::select(int index)
{
    // A change redraws the whole menu, so hovering over the row already selected must cost
    // nothing. An index of -1 means no selection.
    if (index == m_selected)
        return;
    m_selected = index;
    draw();
}

void MenuWindow::step(int by)
{
    const int count = int(m_items.size());
    if (count == 0)
        return;
    int index = m_selected;
    for (int tried = 0; tried < count; ++tried) {
        // With nothing selected, down starts at the first entry and up at the last. Otherwise it
        // wraps: of 5 entries, 4 goes on to 0 and 0 goes back to 4. Adding count first keeps the
        // remainder from being negative.
        index = index < 0 ? (by > 0 ? 0 : count - 1) : (index + by + count) % count;
        // Dividers, titles and disabled entries are passed over. After count tries without a match
        // the selection stays as it was.
        if (selectable(m_items[size_t(index)])) {
            select(index);
            return;
        }
    }
}

void MenuWindow::activate(int index)
{
    // Return with nothing selected arrives here as -1.
    if (m_finished || index < 0 || index >= int(m_items.size()))
        return;
    const MenuItem& item = m_items[size_t(index)];
    if (!selectable(item))
        return;
    if (!item.items.empty()) {
        openSubmenu(index, true);
        return;
    }
    // The action is copied into the call, so it doesn't depend on the entry, which goes with the
    // menu.
    root()->finish(true, item.action);
}

void MenuWindow::openSubmenu(int index, bool selectFirst)
{
    // Hovering again over the entry of an open submenu must not rebuild it. Opening it by key or
    // click moves the selection inside, unless something there is selected already.
    if (m_child && m_childIndex == index) {
        if (selectFirst && m_child->m_selected < 0)
            m_child->step(1);
        return;
    }
    closeSubmenu();
    // Found by the id that draw gave the row; if no such item exists there is nothing to place the
    // submenu against.
    QQuickItem* row = m_host->itemFor(QStringLiteral("menu.") + QString::number(index));
    if (!row || !hasEntries(m_items[size_t(index)].items))
        return;
    const QPointF topLeft = row->mapToGlobal(QPointF(0, 0));
    Request request;
    // The list is copied, so the submenu keeps its own entries until setItems hands it new ones.
    request.items = m_items[size_t(index)].items;
    // Beside its entry, its first row level with it.
    request.placement.anchor =
        QRect(QPoint(int(topLeft.x()), int(topLeft.y() - inset)), QSize(int(row->width()), int(row->height())));
    request.placement.edge = Edge::Trailing;
    request.owner = m_owner;
    request.environment = m_environment;
    m_child = new MenuWindow(std::move(request), this);
    m_childIndex = index;
    select(index);
    // Selected before the window is shown, so the first entry is lit from the start.
    if (selectFirst)
        m_child->step(1);
    m_child->show();
}

void MenuWindow::closeSubmenu()
{
    if (!m_child)
        return;
    MenuWindow* child = m_child;
    // Closes the deepest level first, by recursion.
    child->closeSubmenu();
    // Marked here rather than through finish, which a submenu hands on to the root and which would
    // close the whole menu.
    child->m_finished = true;
    child->m_window->hide();
    // Deletion is only queued, as this may be running inside an event of the child's own window.
    // The pointer is cleared right away, so the chain no longer includes the child.
    child->dispose();
    m_child = nullptr;
    m_childIndex = -1;
}

// Closes one level: a submenu gives way to its parent, while on the root it dismisses the menu.
void MenuWindow::close()
{
    if (m_parent)
        m_parent->closeSubmenu();
    else
        finish(false, {});
}

void MenuWindow::finish(bool chosen, std::function<void()> action)
{
    if (m_parent) {
        root()->finish(chosen, std::move(action));
        return;
    }
    // Hiding the window or calling closed can lead back here; the flag is set before either, so a
    // second call does nothing.
    if (m_finished)
        return;
    m_finished = true;
    QCoreApplication::instance()->removeEventFilter(this);
    closeSubmenu();
    // Let go of the pointer and keys first: what the entry opens next may want them.
    m_window->setKeyboardGrabEnabled(false);
    m_window->setMouseGrabEnabled(false);
    m_window->hide();
    if (openMenu() == this)
        openMenu() = nullptr;
    // Taken out of the member before the call, so it can't run twice. openMenu is cleared by now,
    // so the callback may open another menu without finishing this one again.
    if (std::function<void(bool)> closed = std::exchange(m_closed, nullptr))
        closed(chosen);
    // Runs from the event loop, after closed has been told. It is tied to the application, not to
    // the menu, which may be deleted before the timer fires.
    if (action)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
    dispose();
}

void MenuWindow::dispose()
{
    // On the next turn, out of whatever event of its window this came from (deleteLater would
    // wait for an outer event loop when asked outside every event).
    QMetaObject::invokeMethod(
        this, [this] { delete this; }, Qt::QueuedConnection);
}

bool MenuWindow::eventFilter(QObject* watched, QEvent* event)
{
    // m_forwarding lets through the modifier key that key() is sending to the owner. Without it
    // the filter would catch the copy and send it again without end.
    if (m_finished || m_forwarding)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Every key is the menu's while it is open: no window's shortcut takes one.
        event->accept();
        return true;
    }
    // An application filter sees the event once more for each object it is passed on to; acting at
    // the window handles it once.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return key(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press in another window of the program that reached it all the same (the pointer
        // couldn't be held): the menu closes, and the press goes no further.
        if (!menuAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) {
            finish(false, {});
            return true;
        }
        // A press on one of the menu's own windows goes on to it, and MenuQuickWindow finds the
        // right level.
        return false;
    default:
        return false;
    }
}

// Returns true on each path, so no key gets past the menu, whether it means something here or not.
bool MenuWindow::key(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    if (isModifier(key->key())) {
        // Windows that follow the modifier keys (a menu's alternatives while Alt is held) still do.
        if (m_owner) {
            // Sending returns only when the owner has handled the key, so the flag covers just
            // this one event.
            m_forwarding = true;
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                           key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(m_owner, &copy);
            m_forwarding = false;
        }
        return true;
    }
    // Keys act on the press; their releases are swallowed, so nothing happens twice.
    if (event->type() != QEvent::KeyPress)
        return true;
    MenuWindow* menu = innermost();
    const int selected = menu->m_selected;
    switch (key->key()) {
    case Qt::Key_Escape:
        menu->close();
        break;
    case Qt::Key_Up:
        menu->step(-1);
        break;
    case Qt::Key_Down:
        menu->step(1);
        break;
    // The selection is checked first, as -1 can't index the entries. An entry without a submenu
    // ignores the key.
    case Qt::Key_Right:
        if (selected >= 0 && !menu->m_items[size_t(selected)].items.empty())
            menu->openSubmenu(selected, true);
        break;
    // Goes back one level, but never dismisses the root menu as Escape does.
    case Qt::Key_Left:
        if (menu->m_parent)
            menu->close();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        menu->activate(selected);
        break;
    default:
        break;
    }
    return true;
}

} // namespace ui
} // namespace merrowby
