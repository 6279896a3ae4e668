#pragma once

// One widget on the desktop: a frameless window below normal windows, on every workspace and out
// of the task bar and pager, drawing the entry of its timeline that is due now.

#include "widgets/host/CardProvider.h"
#include "widgets/host/WidgetView.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QQuickWindow;
class QWindow;

namespace merrowby {
class Appearance;
}
namespace merrowby::ui {
class MenuWindow;
class ViewHost;
} // namespace merrowby::ui

namespace merrowby::widgets {

class WidgetWindow : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // `menu` gives the items of the widget's picker, opened by a right click as the program's
    // menus open (ui::MenuWindow), so a long list isn't cut to the widget's size.
    WidgetWindow(WidgetFamily family, std::function<std::vector<view::MenuItem>()> menu, QObject* parent = nullptr);
    ~WidgetWindow() override;

    QQuickWindow* window() const { return m_window.get(); }
    ui::ViewHost& host() const { return *m_host; }

    // Draws in the desktop's look and follows its changes (none: the plain light look).
    void setAppearance(Appearance* appearance);
    // Takes a new timeline: draws its entry due now and follows it.
    void show(CardTimeline timeline);
    // The entry drawn now.
    const CardEntry& entry() const { return m_entry; }
    // The picker while it is open.
    QQuickWindow* picker() const;

    // What the view needs from the host.
    WidgetButtonFor widgetButton;
    std::function<void(const QUrl&)> open;
    // Asks for a new timeline (the last one ended or its reload time came).
    std::function<void()> reload;

Q_SIGNALS:
    // The entry drawn changed and the window was redrawn.
    void drawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Its window's states, followed on X11 once it shows.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    void advance();
    void draw();
    void openPicker(QPoint at);

    WidgetFamily m_family;
    std::function<std::vector<view::MenuItem>()> m_menu;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<ui::ViewHost> m_host;
    QPointer<ui::MenuWindow> m_picker;
    CardTimeline m_timeline;
    CardEntry m_entry;
    QTimer m_next;
    QTimer m_reload;
    bool m_placed = false;
    // The states asked for again since the window last held them all.
    static constexpr int maxAsks = 3;
    int m_asked = 0;
    bool m_watching = false;
    uint32_t m_stateAtom = 0;
};

// Asks the window manager to keep the window below normal windows, on every workspace and out
// of the task bar and pager (X11; nothing elsewhere): before the window is shown, by its own
// properties, which a window manager reads when it takes the window on; once shown, by request,
// lowering it under the windows there too.
void keepOnDesktop(QWindow* window);
// Whether the window holds the states of a widget on the desktop: below, out of the task bar and
// out of the pager (a window manager may have no sticky state; X11 only).
bool onDesktop(QWindow* window);

} // namespace merrowby::widgets
