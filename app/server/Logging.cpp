/*
 * Defines the log category its header declares, once for all includers.
 */
#include "app/server/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcMCP, "merrowby.mcp")

} // namespace merrowby
