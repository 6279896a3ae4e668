/*
 * Keeps a single window for the list of connections, held in a function-local static, and redraws
 * it as its data changes. A change in the model or in the library's apps asks m_redraw, whose
 * callback is redraw(), and redraw() gives the host a freshly built view body. show() calls
 * redraw() directly instead, so the content is in place before the window appears. close() hides
 * the window but leaves the object, its model and its subscriptions alive for the next show().
 */
#include "app/windows/ConnectionsWindow.h"

#include "app/library/Library.h"
#include "app/system/Appearance.h"
#include "app/windows/NextTurn.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/SettingsConnections.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/shell/ConnectionsView.h"
#include "ui/view/ViewHost.h"

#include <QGuiApplication>

#include <utility>

namespace merrowby {

namespace {

std::unique_ptr<ConnectionsWindow>& theWindow()
{
    static std::unique_ptr<ConnectionsWindow> window;
    return window;
}

} // namespace

ConnectionsWindow* ConnectionsWindow::show(Library& library, const WindowContext& windows)
{
    // The cast gives null both for no application at all and for a plain QCoreApplication, so
    // neither gets as far as building a window.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    std::unique_ptr<ConnectionsWindow>& made = theWindow();
    // Made for the program's one library; another library (a test's) gets a window of its own.
    if (made && (made->m_library != &library || &made->m_windows != &windows))
        made.reset();
    if (!made)
        made.reset(new ConnectionsWindow(library, windows));
    ConnectionsWindow& w = *made;
    w.m_model->appear();
    w.redraw();
    w.m_host->flush();
    if (windows.beforePanelActivates)
        windows.beforePanelActivates();
    w.m_window->show();
    w.m_window->raise();
    WindowFocus::activate(w.m_window.get());
    return made.get();
}

ConnectionsWindow* ConnectionsWindow::made()
{
    return theWindow().get();
}

ConnectionsWindow::ConnectionsWindow(Library& library, const WindowContext& windows)
    : m_library(&library),
      m_windows(windows)
{
    m_model = connectionsModel(library, windows);

    m_window = std::make_unique<PanelWindow>();
    m_window->setTitle(QStringLiteral("Connections"));
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_window->resize(int(width), int(height));
    m_window->setMinimumSize(QSize(int(ConnectionsView::minWidth), int(ConnectionsView::minHeight)));
    m_window->closing = [this] { close(); };
    m_host = new ui::ViewHost(m_window->contentItem());
    m_host->setFillHeight(true);
    Appearance::follow(windows.appearance, m_window.get(), m_host);
    // Made before the two watches below, whose callbacks use it without a check.
    m_redraw = std::make_unique<NextTurn>(this, [this] { redraw(); });
    m_watch = m_model->observe([this] { m_redraw->ask(); });
    // Who uses a connection follows the apps.
    connect(&library, &Library::appsChanged, this, [this] { m_redraw->ask(); });
}

ConnectionsWindow::~ConnectionsWindow()
{
    // Members are destroyed in reverse order, m_redraw before m_watch; ending the subscription
    // here keeps a model change from reaching a redraw that is gone.
    m_watch.reset();
    if (m_window)
        m_window.release()->deleteLater();
}

void ConnectionsWindow::redraw()
{
    m_redraw->done();
    if (m_host)
        m_host->setView(ConnectionsView{m_model}.body());
}

void ConnectionsWindow::close()
{
    if (!m_window || !m_window->isVisible())
        return;
    // Read before hide(), since a hidden window no longer counts as active and the keyboard would
    // not be handed back.
    const bool hadFocus = m_window->isActive();
    m_window->hide();
    if (hadFocus)
        WindowFocus::handBack();
}

bool ConnectionsWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

QQuickWindow* ConnectionsWindow::window() const
{
    return m_window.get();
}

} // namespace merrowby
