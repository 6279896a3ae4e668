#pragma once

// The log of the desktop watchers ("merrowby.watch"): services that couldn't be reached. Nothing
// a notice carries is logged.

#include <QLoggingCategory>

namespace merrowby {

Q_DECLARE_LOGGING_CATEGORY(lcWatch)

} // namespace merrowby
