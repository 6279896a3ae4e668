/*
 * Makes the base clipboard's write and read fail with one shared sentence, which the caller meets
 * as an ActionFailure on awaiting the task.
 */
#include "core/services/ClipboardService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

namespace {

const char* const noClipboard = "No clipboard here";

} // namespace

QCoro::Task<void> ClipboardService::write(ClipboardItem)
{
    throw ActionFailure(QString::fromUtf8(noClipboard));
    co_return;
}

QCoro::Task<ClipboardSnapshot> ClipboardService::read(QStringList)
{
    throw ActionFailure(QString::fromUtf8(noClipboard));
    co_return ClipboardSnapshot{};
}

} // namespace merrowby
