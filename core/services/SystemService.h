#pragma once

// System controls (volume, Wi-Fi, media and the rest): asking the system for an access, reading
// and changing a control, and telling the platform what changed.

#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace merrowby {

namespace SystemControls {
// One applied system change, reported to the platform.
struct Change {
    QString step;
    JSONValue before;
    JSONValue after;
    std::optional<QString> device;
    std::optional<JSONValue> restore;
};
} // namespace SystemControls

// The base has no system-control backend: reading and changing fail alike; asking and being
// told do nothing.
class SystemService {
public:
    virtual ~SystemService() = default;

    // Asks the system for an access before a step that needs it.
    virtual QCoro::Task<void> ask(SystemAccess access);
    // The current value of a control.
    virtual QCoro::Task<JSONValue> read(QString what);
    // Runs a system-control step with its value.
    virtual QCoro::Task<SystemControls::Change> apply(QString step, JSONValue value);
    // A change was applied.
    virtual QCoro::Task<void> changed(SystemControls::Change change);
};
} // namespace merrowby
