/*
 * Lets other sources log to the category that Logging.cpp defines.
 */
#pragma once

#include <QLoggingCategory>

namespace merrowby {

Q_DECLARE_LOGGING_CATEGORY(lcShortcuts)

} // namespace merrowby
