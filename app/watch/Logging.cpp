#include "app/watch/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcWatch, "merrowby.watch")

} // namespace merrowby
