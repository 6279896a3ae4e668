#pragma once

// Starting the program in the background when none runs, for the programs that need it running:
// the agent bridge and `merrowby --run`. The program started is the `merrowby` beside the
// running executable (the same build), else an installed copy that `AppInstall::launch` allows
// by its build stamp, never one older than the caller.

#include "core/base/Result.h"

#include <QString>

namespace merrowby {

namespace AppLaunch {

// The program launchAppIfNeeded would start: `merrowby` beside the running executable, else an
// installed copy `AppInstall::launch` lets it open; else the sentence that says why not.
Result<QString> programPath();

// Starts the program when it may be, else gives the sentence why not (`programPath`). It is
// started detached, without arguments (the agent's token is never on a command line), with its
// standard input on /dev/null, its output and log appended to `backgroundLogPath()` and, when
// there is no display, on Qt's offscreen platform. While a program this process started is
// still running no second one is started. A failure to start is ignored: the caller's wait for
// the program then ends with its own sentence.
Result<> launchAppIfNeeded();

// $XDG_STATE_HOME/merrowby/merrowby.log (~/.local/state when the variable is unset).
QString backgroundLogPath();

} // namespace AppLaunch
} // namespace merrowby
