#pragma once

// Running the person's Shortcuts. Only a platform that has them gives this service; a host
// without it holds none.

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
} // namespace merrowby
