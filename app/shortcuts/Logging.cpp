#include "app/shortcuts/Logging.h"

namespace merrowby {

// Chosen keys that another program holds, once per shortcut and keys.
Q_LOGGING_CATEGORY(lcShortcuts, "merrowby.shortcuts", QtInfoMsg)

} // namespace merrowby
