/*
 * Defines the logging category that lcUI names, with default message levels.
 */
#include "ui/view/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcUI, "merrowby.ui")

} // namespace merrowby
