#pragma once

// The Connections window: the connections whose keys apps' fetches use, over core/shell's
// ConnectionsView and the one ConnectionsModel it keeps. Made on first show and kept for the
// run; every show reads the list again. Its questions (the review, a delete) open in the
// program's question panel, which takes the keyboard as the program's own activation; its
// test requests go through a session of its own that keeps no cookies.
//
// Main thread only; needs a QGuiApplication.
//
//   ConnectionsWindow::show(library, windows);

#include "core/base/Observers.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QQuickWindow;

namespace merrowby {

class ConnectionsModel;
class HTTPSession;
class Library;
class NextTurn;
class PanelWindow;
struct WindowContext;

namespace ui {
class ViewHost;
}

class ConnectionsWindow : public QObject {
    Q_OBJECT
public:
    // Shows the window and brings it forward with the keyboard. `library` and `windows` outlive
    // it. Null without a GUI application.
    static ConnectionsWindow* show(Library& library, const WindowContext& windows);
    // The window once made; null before the first show.
    static ConnectionsWindow* made();

    ~ConnectionsWindow() override;

    void close();
    bool isVisible() const;
    QQuickWindow* window() const;
    ui::ViewHost* host() const { return m_host; }
    ConnectionsModel& model() const { return *m_model; }

    static constexpr double width = 680, height = 620;

private:
    ConnectionsWindow(Library& library, const WindowContext& windows);
    void redraw();

    QPointer<Library> m_library;
    const WindowContext& m_windows;
    std::shared_ptr<ConnectionsModel> m_model;
    Subscription m_watch;
    std::unique_ptr<PanelWindow> m_window;
    ui::ViewHost* m_host = nullptr;
    std::unique_ptr<NextTurn> m_redraw;
};

} // namespace merrowby
