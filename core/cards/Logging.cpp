/*
 * Defines the logging category declared in the header, under the name "merrowby.cards".
 */
#include "core/cards/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcCards, "merrowby.cards")

} // namespace merrowby
