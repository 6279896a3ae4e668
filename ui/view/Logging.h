#pragma once

// The log of the Qt Quick renderer ("merrowby.ui"): items that could not be made.

#include <QLoggingCategory>

namespace merrowby {

Q_DECLARE_LOGGING_CATEGORY(lcUI)

} // namespace merrowby
