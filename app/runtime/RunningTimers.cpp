/*
 * Rearms the app's clock, doing nothing while stopped or without one.
 */
#include "app/runtime/RunningTimers.h"

#include "app/runtime/RunningApp.h"

namespace merrowby {

void RunningTimers::schedule()
{
    if (m_app.isStarted() && m_clock)
        m_clock->schedule();
}

} // namespace merrowby
