#include "app/tray/Logging.h"

namespace merrowby {

// Clicks and the tray watcher coming and going; on with QT_LOGGING_RULES="merrowby.tray.info=true".
Q_LOGGING_CATEGORY(lcTray, "merrowby.tray", QtWarningMsg)

} // namespace merrowby
