#include "app/windows/RepeatGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace merrowby {

RepeatGuard::RepeatGuard(QWindow* window) : QObject(window), m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

RepeatGuard::~RepeatGuard()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool RepeatGuard::concerns(QObject* watched) const
{
    // The window itself, its items, and what hangs from them (its shortcuts).
    for (QObject* at = watched; at; at = at->parent()) {
        if (at == m_window.data())
            return true;
        if (const auto* item = qobject_cast<QQuickItem*>(at))
            return item->window() == m_window.data();
        if (at->isWindowType())
            return false;
    }
    return false;
}

bool RepeatGuard::pressedHere(const QKeyEvent& key)
{
    const bool release = key.type() == QEvent::KeyRelease;
    const quint32 code = key.nativeScanCode();
    const Seen seen{release, code, key.timestamp()};
    if (m_last == seen)
        return m_lastHere;
    bool here = true;
    if (release) {
        here = m_down.contains(code);
        m_down.remove(code);
        m_released.insert(code, Release{key.timestamp(), here});
    } else {
        const auto last = m_released.constFind(code);
        const bool repeat = key.isAutoRepeat() || (last != m_released.cend() && last->time == key.timestamp());
        here = !repeat || m_down.contains(code) || (last != m_released.cend() && last->here);
        if (here)
            m_down.insert(code);
    }
    m_last = seen;
    m_lastHere = here;
    return here;
}

bool RepeatGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut && m_window && watched == m_window.data()) {
        // What was pressed here may be let go elsewhere: a press here from now on is new.
        m_down.clear();
        m_released.clear();
        m_last.reset();
        return false;
    }
    if (!m_window || (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        || !concerns(watched))
        return false;
    if (pressedHere(*static_cast<QKeyEvent*>(event)))
        return false;
    event->accept();
    return true;
}

} // namespace merrowby
