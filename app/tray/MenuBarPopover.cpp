/*
 * Shows a view in a borrowed-focus window near a clicked point and decides when it may close.
 * Closing has two stages, willClose() and didClose(), with m_closing set between them; the popover
 * counts as shown until the second is through. performClose() is the close that shouldClose() can
 * refuse, while closeNow() goes ahead regardless. m_timing records when the popover opened and
 * when its close began, and both the click rule and the close rule read it.
 */
#include "app/tray/MenuBarPopover.h"

#include "app/tray/Logging.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/StatusMenu.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace merrowby {

namespace {

// Every popover of the program, in the order they were made.
QList<QPointer<MenuBarPopover>>& popovers()
{
    static QList<QPointer<MenuBarPopover>> list;
    return list;
}

// Half the side of the square around the clicked point that stands for the tray item.
constexpr int itemReach = 16;

const char* actionName(MenuBarClick::Action action)
{
    switch (action) {
    case MenuBarClick::Action::Open:
        return "open";
    case MenuBarClick::Action::Reopen:
        return "reopen";
    case MenuBarClick::Action::Close:
        return "close";
    case MenuBarClick::Action::Focus:
        return "focus";
    case MenuBarClick::Action::OpenAfterClose:
        return "openAfterClose";
    case MenuBarClick::Action::Ignore:
        return "ignore";
    }
    return "ignore";
}

// The popover's window: Escape closes it, and Alt going down or up is passed on (menus show
// their alternatives while it is held).
class PopoverWindow final : public QQuickWindow {
public:
    std::function<void()> escape;
    std::function<void()> altChanged;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The view's items get the key first, so an Escape that one of them accepted doesn't close
        // the popover. Alt is reported whether or not it was accepted.
        QQuickWindow::keyPressEvent(event);
        if (event->key() == Qt::Key_Alt && altChanged)
            altChanged();
        if (event->key() == Qt::Key_Escape && !event->isAccepted() && escape) {
            event->accept();
            escape();
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        QQuickWindow::keyReleaseEvent(event);
        if (event->key() == Qt::Key_Alt && altChanged)
            altChanged();
    }
};

} // namespace

MenuBarPopover::MenuBarPopover(Appearance* appearance)
{
    auto window = std::make_unique<PopoverWindow>();
    // A person's Escape drops any waiting reopen and clears the opening time, so that the hold on
    // closing soon after an opening doesn't apply.
    window->escape = [this] {
        m_pendingOpen = nullptr;
        m_timing.opened.reset();
        performClose();
    };
    window->altChanged = [this] { Q_EMIT altChanged(); };
    FloatingPanel::prepare(window.get());
    m_host = new ui::ViewHost(window->contentItem());
    Appearance::follow(appearance, window.get(), m_host);
    m_window = std::move(window);
    connect(m_host, &ui::ViewHost::contentSizeChanged, this, [this] {
        if (isShown())
            place();
    });
    connect(m_window.get(), &QWindow::activeChanged, this, [this] {
        if (m_window && !m_window->isActive())
            windowDeactivated();
    });
    popovers().append(this);
}

MenuBarPopover::~MenuBarPopover()
{
    // Clears out entries whose popover is already gone, then this one, whose QPointer still points
    // here because the QObject part hasn't been destroyed yet.
    popovers().removeAll(QPointer<MenuBarPopover>());
    popovers().removeAll(this);
    // Deleted on a later turn, so that a popover destroyed from within one of its window's
    // handlers doesn't free the window under it.
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* MenuBarPopover::window() const
{
    return m_window.get();
}

void MenuBarPopover::setContentWidth(std::optional<double> width)
{
    m_host->setWidth(width);
}

void MenuBarPopover::setMinimumHeight(double height)
{
    if (height == m_minimumHeight)
        return;
    m_minimumHeight = height;
    if (isShown())
        place();
}

bool MenuBarPopover::isShown() const
{
    // Between hide() and didClose() the window is invisible but still counts as shown, so open()
    // does nothing then; toggle() has OpenAfterClose for a click in that gap.
    return (m_window && m_window->isVisible()) || m_closing;
}

void MenuBarPopover::place()
{
    // Pending view changes are applied first, or the size read next would be the old one.
    m_host->flush();
    const QSizeF content = m_host->contentSize();
    // Rounded up so that no fraction of the content is cut off: 299.2 by 180.5 with a minimum
    // height of 200 becomes 300 by 200.
    const Size size{std::ceil(content.width()), std::ceil(std::max(content.height(), m_minimumHeight))};
    QScreen* screen = QGuiApplication::screenAt(m_clicked);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all there is nothing to place against, so only the size is set.
    if (!screen) {
        m_window->resize(int(size.width), int(size.height));
        return;
    }
    const QRect free = screen->availableGeometry();
    const Rect frame =
        TrayPopover::frame(Point{double(m_clicked.x()), double(m_clicked.y())}, size,
                           Rect{double(free.x()), double(free.y()), double(free.width()), double(free.height())});
    m_window->setScreen(screen);
    m_window->setGeometry(QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height)));
}

void MenuBarPopover::open(QPoint clicked)
{
    if (isShown())
        return;
    m_pendingOpen = nullptr;
    const MenuBarClick::Clock::time_point now = MenuBarClick::Clock::now();
    // Set before the window shows, because a loss of focus during showing already asks
    // shouldClose(), which reads it.
    m_timing.opened = now;
    m_timing.closeBegan.reset();
    // A null point is (0, 0) and means "at the pointer", so a click reported at exactly that
    // corner is taken the same way.
    m_clicked = clicked.isNull() ? QCursor::pos() : clicked;
    place();
    m_window->show();
    WindowFocus::activate(m_window.get());
    Q_EMIT opened();
    // A popover that didn't get the keyboard (the window manager was slow, or the tray took it
    // back) asks once more when it has settled; a close or a newer open in between wins.
    const QPointer<MenuBarPopover> self(this);
    // `now` also serves as the mark of this opening: a close clears m_timing.opened and a newer
    // open replaces it, so the comparison fails for either.
    QTimer::singleShot(int(MenuBarClick::settleSeconds * 1000), this, [self, now] {
        if (self && self->m_timing.opened == now && self->isShown() && !self->m_closing && !self->m_window->isActive())
            self->focus();
    });
}

void MenuBarPopover::toggle(std::function<void()> open)
{
    // `shown` and `visible` differ only while a close is under way, when the window is hidden but
    // didClose() hasn't run.
    const bool shown = isShown();
    const bool visible = m_window && m_window->isVisible();
    const bool key = visible && m_window->isActive();
    const MenuBarClick::Action action =
        MenuBarClick::action(shown, visible, key, m_closing, m_timing, MenuBarClick::Clock::now());
    qCInfo(lcTray, "click: %s", actionName(action));
    switch (action) {
    case MenuBarClick::Action::Open:
        if (open)
            open();
        break;
    case MenuBarClick::Action::Reopen:
        // Closing without animation runs didClose() before returning, so open() below no longer
        // finds the popover shown.
        closeNow(false);
        if (open)
            open();
        break;
    case MenuBarClick::Action::Close:
        m_pendingOpen = nullptr;
        m_timing.opened.reset(); // so the close is let through
        performClose();
        break;
    case MenuBarClick::Action::Focus:
        focus();
        break;
    case MenuBarClick::Action::OpenAfterClose:
        // Stored before closeNow(false), which reaches didClose() within the call and takes the
        // waiting open from there. The timer left by the earlier close then finds m_closing false
        // and does nothing.
        m_pendingOpen = std::move(open);
        closeNow(false);
        break;
    case MenuBarClick::Action::Ignore:
        break;
    }
}

void MenuBarPopover::toggle(QPoint clicked)
{
    const QPointer<MenuBarPopover> self(this);
    toggle([self, clicked] {
        if (self)
            self->open(clicked);
    });
}

void MenuBarPopover::focus()
{
    WindowFocus::activate(m_window.get());
}

bool MenuBarPopover::shouldClose() const
{
    bool pressedElsewhere = false;
    if (const std::optional<FloatingPanel::Pointer> pointer = FloatingPanel::pointer(); pointer && pointer->pressed) {
        // A press on the tray item itself isn't "elsewhere", as that click comes to toggle(). For
        // a click at (100, 20) the square runs from (84, 4) to (115, 35): a press at (110, 30) is
        // on the item, one at (130, 30) is not. Without a pointer reading nothing counts as
        // pressed.
        const QRect item(m_clicked.x() - itemReach, m_clicked.y() - itemReach, 2 * itemReach, 2 * itemReach);
        pressedElsewhere = !item.contains(pointer->x, pointer->y);
    }
    return MenuBarClick::mayClose(MenuBarClick::Timing::secondsSince(m_timing.opened, MenuBarClick::Clock::now()),
                                  pressedElsewhere);
}

void MenuBarPopover::performClose()
{
    if (!isShown() || m_closing || !shouldClose())
        return;
    closeNow(true);
}

// Closes without asking shouldClose(), and ends a close already under way at once, so `closed` has
// been emitted when this returns.
void MenuBarPopover::dismiss()
{
    m_pendingOpen = nullptr;
    m_timing.opened.reset();
    if (isShown())
        closeNow(false);
}

void MenuBarPopover::closeAll()
{
    // Works on a copy, so the loop holds if popovers are made or destroyed while others close; the
    // QPointer turns null for one that has gone.
    const QList<QPointer<MenuBarPopover>> all = popovers();
    for (const QPointer<MenuBarPopover>& popover : all)
        if (popover && popover->isShown() && !popover->m_closing) {
            popover->m_pendingOpen = nullptr;
            popover->m_timing.opened.reset();
            popover->performClose();
        }
}

void MenuBarPopover::closeNow(bool animated)
{
    // Must come before hide(): hiding takes the keyboard away, and windowDeactivated() would start
    // a second close if m_closing weren't set.
    willClose();
    m_window->hide();
    if (!animated) {
        didClose();
        return;
    }
    // The platform's close ends on the next turn; a click meanwhile finds it closing.
    const QPointer<MenuBarPopover> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->didClose();
    });
}

void MenuBarPopover::willClose()
{
    // A second call during the same close keeps the first start time and activation count.
    if (!m_closing) {
        m_timing.closeBegan = MenuBarClick::Clock::now();
        m_closeGeneration = WindowFocus::ownActivationCount();
    }
    m_closing = true;
}

void MenuBarPopover::didClose()
{
    if (!m_closing)
        return;
    // Cleared before onClose and `closed`, so that their handlers see the popover as closed.
    m_closing = false;
    m_timing.opened.reset();
    if (onClose)
        onClose();
    Q_EMIT closed();
    if (m_pendingOpen) {
        // Emptied before it runs, so one click opens once. The early return also skips handing
        // focus back, as the popover is about to take it again.
        std::function<void()> open = std::exchange(m_pendingOpen, nullptr);
        QTimer::singleShot(0, this, [open] { open(); });
        return;
    }
    // A window that closed it by taking the keyboard (a question asked from the card) activated
    // the program after the close began: the keyboard stays there.
    WindowFocus::returnFocusToPreviousApp(m_closeGeneration);
}

void MenuBarPopover::windowDeactivated()
{
    // The platform's own close of a transient popover: the program lost the keyboard. A menu
    // opened from the popover holds the keyboard while it is open; the popover stays under it.
    if (ui::MenuWindow::current())
        return;
    // This close can be refused, for instance when focus is lost just after opening; the timer set
    // in open() then asks for the keyboard again.
    if (m_window && m_window->isVisible() && !m_closing)
        performClose();
}

} // namespace merrowby
