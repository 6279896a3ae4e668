/*
 * Makes the base picker fail with an ActionFailure, which the caller meets on awaiting the task.
 */
#include "core/services/FilePickerService.h"

#include "core/async/ActionErrors.h"

namespace merrowby {

QCoro::Task<std::optional<QStringList>> FilePickerService::pick(FilePickRequest)
{
    throw ActionFailure(QStringLiteral("Choosing files isn't available here"));
    co_return std::nullopt;
}

} // namespace merrowby
