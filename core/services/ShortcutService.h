#pragma once

// Running the person's Shortcuts: a platform's own runner, when it gives one, and the system's.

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

// The system's runner, used when the host has none. This system has no Shortcuts app, so every
// run fails with "Shortcuts aren't available here" and starts nothing.
QCoro::Task<JSONValue> run(QString name, std::optional<QString> input, double timeout);

} // namespace AppleShortcuts
} // namespace merrowby
