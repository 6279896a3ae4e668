#pragma once

// The system backend (volume, Wi-Fi, media and the rest) and the host's two system members: the
// backend reads one system source word and applies one system step, reporting what it changed;
// the host may ask the system for a privacy access before a step that needs it, and is told of
// every change a step made. The platform supplies a subclass; any number of calls may run at
// once, on any task.

#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"
#include "core/platform/SystemControls.h"

#include <QCoroTask>
#include <QString>

namespace merrowby {

// The base serves no word and no step: reading and changing fail alike; asking and being told
// do nothing.
class SystemService {
public:
    virtual ~SystemService() = default;

    // Asks the system for an access before a step that needs it.
    virtual QCoro::Task<void> ask(SystemAccess access);
    // The reading of one of SystemControls::sources(); a word it doesn't serve fails with an
    // ActionFailure.
    virtual QCoro::Task<JSONValue> read(QString word);
    // Applies one of SystemControls::steps() with its resolved value (or the undoValue of a
    // change it reported) and reports the change. A previous setting it could not read is
    // reported as a null `before`, so the change is never offered for undo on a guess. An
    // unknown step fails with "Unknown system step '<step>'".
    virtual QCoro::Task<SystemControls::Change> apply(QString step, JSONValue value);
    // A step changed something.
    virtual QCoro::Task<void> changed(SystemControls::Change change);
};
} // namespace merrowby
