/*
 * Builds a titled panel window, hides it while handing the keyboard back, and reports its close
 * events before Qt handles them.
 */
#include "app/windows/PanelWindow.h"

#include "app/windows/WindowFocus.h"

#include <QEvent>

namespace merrowby {

std::unique_ptr<PanelWindow> PanelWindow::titled(const QString& title)
{
    auto window = std::make_unique<PanelWindow>();
    window->setTitle(title);
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    return window;
}

void PanelWindow::hideHandingBack()
{
    if (!isVisible())
        return;
    // Read before hide(), since a hidden window is no longer the active one and the keyboard would
    // not be handed back.
    const bool hadFocus = isActive();
    hide();
    if (hadFocus)
        WindowFocus::handBack();
}

bool PanelWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close && closing)
        closing();
    return QQuickWindow::event(event);
}

} // namespace merrowby
