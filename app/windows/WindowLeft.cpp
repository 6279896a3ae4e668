/*
 * Turns a window's activeChanged signal into a delayed report: losing the keyboard starts a
 * single-shot timer, and getting it back stops it.
 */
#include "app/windows/WindowLeft.h"

namespace merrowby {

WindowLeft::WindowLeft(QWindow* window, std::function<bool()> counts, std::function<void()> left, QObject* owner)
    : QObject(owner ? owner : window),
      m_window(window),
      m_counts(std::move(counts)),
      m_left(std::move(left))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(moment);
    connect(window, &QWindow::activeChanged, this, &WindowLeft::changed);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Asked again, since both can change during the wait.
        if (m_window && !m_window->isActive() && m_counts())
            m_left();
    });
}

void WindowLeft::changed()
{
    // Back after 200 of the 300 ms, the window doesn't count as left.
    if (!m_window || m_window->isActive())
        m_timer.stop();
    else if (m_counts())
        m_timer.start();
}

} // namespace merrowby
