/*
 * Defines the logging category that the library's qCWarning calls name.
 */
#include "app/library/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcLibrary, "merrowby.library")

} // namespace merrowby
