#pragma once

// The log of the agent endpoint ("merrowby.mcp"): listeners that fail or can't start. Its lines are
// for whoever reads the system log; agents get their own answers.

#include <QLoggingCategory>

namespace merrowby {

Q_DECLARE_LOGGING_CATEGORY(lcMCP)

} // namespace merrowby
