#pragma once

// A transient popover that opens from a tray item: the program's status menu and each app's own
// tray item own one. It is a frameless window that hangs below the point the tray was clicked
// at (or stands above it when the tray is at the bottom of the screen), draws a view tree, and
// closes when the person goes elsewhere. The click rule is MenuBarClick's: one press can't both
// close and reopen it, and a fast second click can't close a popover that has only just opened.
// It activates the program when it opens and asks for the keyboard to go back where it came
// from when it closes. Every popover is listed program-wide, so other windows can close them
// all before they show (`closeAll`).
//
// Its frame is core/shell's TrayPopover::frame. Losing the keyboard closes it, but not to a
// menu of the program's own (ui/view's MenuWindow, which holds the keyboard while it is open).
// It is fronted through WindowFocus, which gets the keyboard back after a close unless the
// program activated itself since the close began (a question panel that closed it by taking the
// keyboard keeps it). Opens asked for while it closes wait; Alt is passed on. While a popover is
// open its tray item offers the host no tooltip, nor the title hosts show in its place, which
// the host would draw over the popover's top. It draws in the chosen theme (Themed), again when
// that changes, and is made when it first opens, so a program whose tray stays shut keeps no
// windows.
//
// Times are read from the monotonic clock. Main thread only; needs a QGuiApplication.

#include "core/shell/MenuBarClick.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace merrowby {

class Appearance;
namespace ui {
class ViewHost;
}

class MenuBarPopover : public QObject {
    Q_OBJECT
public:
    // Draws in `appearance`, which outlives the popover (none: the plain light look).
    explicit MenuBarPopover(Appearance* appearance);
    ~MenuBarPopover() override;

    // The popover's content; its window follows the content's size.
    ui::ViewHost& host() { return *m_host; }
    QQuickWindow* window() const;
    // The content's width; none: its ideal width.
    void setContentWidth(std::optional<double> width);
    // The least height of the window, for menus drawn over the content; 0 by default.
    void setMinimumHeight(double height);

    // Called after every close.
    std::function<void()> onClose = [] {};

    bool isShown() const;
    bool isClosing() const { return m_closing; }
    const MenuBarClick::Timing& timing() const { return m_timing; }

    // Shows the popover at the point the tray was clicked (screen pixels); nothing when it shows
    // already. A point of (0, 0) (a tray that gives none) stands for the pointer.
    void open(QPoint clicked);
    // The click on the owning item: opens, reopens, closes, focuses, opens after the close in
    // progress, or ignores the click. `open` may run later (after a close), so it must not
    // depend on the click.
    void toggle(std::function<void()> open);
    void toggle(QPoint clicked);
    // Brings the open popover to the front with the keyboard.
    void focus();
    // Whether the popover may close now: a press elsewhere, or it has settled.
    bool shouldClose() const;
    // A close the way the platform asks for one: only when shouldClose() agrees.
    void performClose();
    // Closes it now, without asking; none of the pending open survives.
    void dismiss();

    // Closes every popover of the program that shows (the ones just opened too).
    static void closeAll();
    // Where the last open placed it: the point it was opened at.
    QPoint clickedAt() const { return m_clicked; }

Q_SIGNALS:
    void opened();
    void closed();
    // Alt went down or up while the popover had the keyboard.
    void altChanged();

private:
    void closeNow(bool ask);
    void willClose();
    void didClose();
    void place();
    void windowDeactivated();

    std::unique_ptr<QQuickWindow> m_window;
    ui::ViewHost* m_host = nullptr;
    MenuBarClick::Timing m_timing;
    bool m_closing = false;
    std::function<void()> m_pendingOpen;
    qint64 m_closeGeneration = 0; // the program's own activations when the close began
    QPoint m_clicked;
    double m_minimumHeight = 0;
};

} // namespace merrowby
