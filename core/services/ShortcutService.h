#pragma once

// Running the person's Shortcuts: a platform's own runner, when it gives one, and the system's
// command-line tool.

#include "core/json/JSONValue.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace merrowby {

class ShortcutService {
public:
    virtual ~ShortcutService() = default;

    // Runs the Shortcut named `name` with an optional input text, for at most `timeout` seconds.
    virtual QCoro::Task<JSONValue> run(QString name, std::optional<QString> input, double timeout) = 0;
};

namespace AppleShortcuts {

// How long a run waits for its Shortcut when the step names no time.
inline constexpr double defaultTimeout = 120;
// The system's command-line tool that runs a Shortcut.
inline constexpr char executable[] = "/usr/bin/shortcuts";

// The system's runner, used when the host has none: `executable` run outside the sandbox with
// HOME, PATH and LANG only, the input (its first maxText characters) handed over in a file and
// the output read back from one, both in a work folder of the temporary folder that goes when
// the run ends. A tool that can't start or runs past `timeout` fails as the process runner
// says, so where the system has no such tool every run fails with "Couldn't start shortcuts:
// …". A non-zero exit fails with the Shortcut's own sentence; the name is not checked here.
QCoro::Task<JSONValue> run(QString name, std::optional<QString> input, double timeout);

} // namespace AppleShortcuts
} // namespace merrowby
