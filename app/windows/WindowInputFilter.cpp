/*
 * Installs itself as a filter on the whole application and sorts out one window's events by
 * walking up from the watched object through its parents.
 */
#include "app/windows/WindowInputFilter.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace merrowby {

WindowInputFilter::WindowInputFilter(QWindow* window) : QObject(window), m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

WindowInputFilter::~WindowInputFilter()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool WindowInputFilter::concerns(QObject* watched) const
{
    for (QObject* at = watched; at; at = at->parent()) {
        if (at == m_window.data())
            return true;
        // An item's own window settles it, whatever its QObject parents are.
        if (const auto* item = qobject_cast<QQuickItem*>(at))
            return item->window() == m_window.data();
        // Another window ends the walk, even one parented to this window.
        if (at->isWindowType())
            return false;
    }
    return false;
}

} // namespace merrowby
