#include "app/windows/PanelWindow.h"

#include <QEvent>

namespace merrowby {

bool PanelWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close && closing)
        closing();
    return QQuickWindow::event(event);
}

} // namespace merrowby
