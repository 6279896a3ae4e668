#include "app/notify/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcNotify, "merrowby.notify")

} // namespace merrowby
