/*
 * Progress is dropped, and cancel always answers false without failing.
 */
#include "core/services/JobService.h"

namespace merrowby {

QCoro::Task<void> JobService::progress(int, int)
{
    co_return;
}

QCoro::Task<bool> JobService::cancel(QString)
{
    co_return false;
}

} // namespace merrowby
