/*
 * Defines the log category that sign-in messages are written and filtered under.
 */
#include "app/signin/Logging.h"

namespace merrowby {

Q_LOGGING_CATEGORY(lcSignIn, "merrowby.signin")

} // namespace merrowby
