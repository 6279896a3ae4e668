/*
 * A flag joins repeated asks into one zero-delay timer.
 */
#include "app/windows/NextTurn.h"

#include <QTimer>

namespace merrowby {

void NextTurn::ask()
{
    if (m_waiting)
        return;
    m_waiting = true;
    QTimer::singleShot(0, m_owner, [this] {
        if (!m_waiting)
            return;
        // Cleared first, so the work may ask again.
        m_waiting = false;
        m_work();
    });
}

} // namespace merrowby
