#pragma once

// Running a system step and reading a system source: the permission and privacy-access checks,
// the backend call, the activity-log record of each change and the undo of a change. The
// backend does the platform work; everything here is the same on every platform.

#include "core/grants/GrantRecord.h"
#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"
#include "core/platform/SystemControls.h"
#include "core/services/SystemService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

namespace SystemControls {

// Bluetooth for the words that begin with "bluetooth"; none for the others.
std::optional<SystemAccess> systemAccess(const QString& word);

// Runs a step: checks its permission, asks for and checks its access, has the backend apply it,
// logs the change and tells the backend's host about it. Returns {"before", "after"}. Throws
// ActionFailure for an unknown step, GrantDenied, or the backend's failure unchanged.
QCoro::Task<JSONValue> runStep(QString word, JSONValue value, GrantSubject app, std::shared_ptr<SystemService> system);

// Reads a `system` source: the word, its permission and (for Bluetooth, without asking) its
// access, then the backend's reading, narrowed to the "select" path when one is given.
QCoro::Task<JSONValue> runSource(JSONValue source, GrantSubject app, std::shared_ptr<SystemService> system);

// Appends "system.changed" for the change to the app's log, marked "undo" when it came from one.
void log(const Change& change, const GrantSubject& app, bool undo, const QDateTime& now = QDateTime::currentDateTime());

// Puts a change back through the backend and logs the new change. Throws ActionFailure "That
// change can't be undone" when it can't, GrantDenied, or the backend's failure.
QCoro::Task<Change> undo(Change change, GrantSubject app, std::shared_ptr<SystemService> system);

} // namespace SystemControls
} // namespace merrowby
