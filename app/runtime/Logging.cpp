#include "app/runtime/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcRuntime, "merrowby.runtime")

} // namespace merrowby
