/*
 * Declares the sign-in log category for the sources that log to it.
 */
#pragma once

#include <QLoggingCategory>

namespace merrowby {

Q_DECLARE_LOGGING_CATEGORY(lcSignIn)

} // namespace merrowby
