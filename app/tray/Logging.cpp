#include "app/tray/Logging.h"

namespace merrowby {

// Every click on a tray item and the tray watcher coming and going, at the info level, which is
// on; the items' registration attempts are debug ("merrowby.tray.debug=true" in QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcTray, "merrowby.tray", QtInfoMsg)

} // namespace merrowby
