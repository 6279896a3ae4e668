#pragma once

// The one menu window of the program: every context menu, drop-down and picker of the view
// trees opens here (and anything else that shows a menu of rows: `open` at the pointer). A menu
// is a popup window of its own, sized to its rows and placed beside its anchor on the screen's
// free area: flipped to the other side where there is more room, shifted along to stay on the
// screen, scrolling inside when the screen is shorter than its rows. A submenu is a further
// popup beside its entry. While a menu is open it holds the pointer and the keyboard: Escape
// closes the innermost menu, a press outside every menu of it (the desktop too) closes the
// whole menu and goes no further, and so do its owner window hiding and a choice. Up and Down
// move through the entries, Right opens a submenu, Left closes it, Return, Enter and Space
// choose. One menu is open at a time in the program: opening one closes another.
//
//   ui::MenuWindow::open({items, {QRect(QCursor::pos(), QSize(0, 0))}, window, env,
//                         [](bool chosen) { ... }});
//
// Main thread only; needs a QGuiApplication.

#include "core/view/View.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QEvent;
class QQuickWindow;
class QWindow;

namespace merrowby {

namespace ui {

class ViewHost;
class MenuQuickWindow;

// Where a menu opens, in screen pixels.
struct MenuPlacement {
    // What the menu opens beside; a point (a context menu at the pointer) is an empty rectangle.
    QRect anchor{};
    // The anchor's edge the menu stands beyond: under it (a drop-down), beside it (a submenu).
    view::Edge edge = view::Edge::Bottom;

    // The frame a menu of `size` takes on `screen` (the screen's free area): beyond the anchor's
    // edge, or beyond the opposite one when its own side has no room for it and the other more;
    // shifted to stay on the screen (over the anchor when neither side has room enough); never
    // larger than the screen, so a menu taller than the screen scrolls inside.
    QRect frame(QSize size, const QRect& screen) const;
};

class MenuWindow final : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::vector<view::MenuItem> items{};
        MenuPlacement placement{};
        // The window the menu belongs to: its hiding closes the menu, and the modifier keys
        // pressed while the menu is open go on to it. None: the menu belongs to no window.
        QPointer<QWindow> owner{};
        // What the rows are drawn in (colour scheme, tint, font).
        view::Environment environment{};
        // Told once, as the menu closes, whether an entry was chosen; the chosen entry runs on
        // the next turn of the event loop, once the menu has let go of the pointer and keys.
        std::function<void(bool chosen)> closed{};
    };

    // Opens a menu, closing the one open before. Null when there is nothing to show.
    static QPointer<MenuWindow> open(Request request);
    // The menu open now (not its submenus), or null.
    static MenuWindow* current();
    // Closes the menu open now, as a press elsewhere would.
    static void closeAll();

    ~MenuWindow() override;

    // New entries for the open menu (its owner redrew): drawn in place, and placed again.
    void setItems(std::vector<view::MenuItem> items, view::Environment environment);
    // Closes this menu and what it opened; a submenu closes alone, as Escape in it would.
    void close();

    QQuickWindow* window() const;
    ViewHost& host() const;
    // The submenu open from this menu, or null.
    MenuWindow* submenu() const { return m_child; }
    const std::vector<view::MenuItem>& items() const { return m_items; }
    // The entry the keyboard or the pointer is at; -1: none.
    int selected() const { return m_selected; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MenuQuickWindow;
    MenuWindow(Request request, MenuWindow* parent);

    void show();
    void draw();
    void place();
    void grab(int tries);
    MenuWindow* root();
    MenuWindow* innermost();
    // The menu of this chain whose window holds the screen point, the innermost first; or null.
    MenuWindow* menuAt(QPoint global);
    void select(int index);
    void step(int by);
    void activate(int index);
    void openSubmenu(int index, bool selectFirst);
    void closeSubmenu();
    // Ends the whole menu: every window hidden, the pointer and keys let go, `closed` told,
    // then the entry's action on the next turn.
    void finish(bool chosen, std::function<void()> action);
    void dispose();
    bool key(QEvent* event);

    std::vector<view::MenuItem> m_items;
    MenuPlacement m_placement;
    QPointer<QWindow> m_owner;
    view::Environment m_environment;
    std::function<void(bool)> m_closed;
    MenuWindow* m_parent = nullptr;
    QPointer<MenuWindow> m_child;
    int m_childIndex = -1;
    int m_selected = -1;
    bool m_scrolls = false;
    bool m_finished = false;
    bool m_forwarding = false;
    bool m_grabbed = false;
    QQuickWindow* m_window = nullptr;
    ViewHost* m_host = nullptr;
};

} // namespace ui
} // namespace merrowby
