/*
 * Holds back key events whose press began outside the guarded window, judging each from the codes
 * held down and the last releases, which losing focus wipes.
 */
#include "app/windows/RepeatGuard.h"

#include <QKeyEvent>

namespace merrowby {

bool RepeatGuard::pressedHere(const QKeyEvent& key)
{
    const bool release = key.type() == QEvent::KeyRelease;
    const quint32 code = key.nativeScanCode();
    const Seen seen{release, code, key.timestamp()};
    // A second pass over the same release would find its code already gone from m_down and wrongly
    // disown it, so the first answer is repeated.
    if (m_last == seen)
        return m_lastHere;
    bool here = true;
    if (release) {
        here = m_down.contains(code);
        m_down.remove(code);
        m_released.insert(code, Release{key.timestamp(), here});
    } else {
        const auto last = m_released.constFind(code);
        // A release and an unmarked press both timed 500 count as a repeat, which takes over the
        // release's verdict because m_down no longer holds the code.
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
    if (!m_window || !isKey(type) || !concerns(watched))
        return false;
    if (pressedHere(*static_cast<QKeyEvent*>(event)))
        return false;
    event->accept();
    return true;
}

} // namespace merrowby
