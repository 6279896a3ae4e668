#pragma once

// The system's Shortcut runner with its tool and temporary folder given, so a test can stand in
// for both.

#include "core/json/JSONValue.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace merrowby {

namespace AppleShortcuts {

// The folder of one run: "merrowby-shortcut-" and a new upper-case UUID, inside `temporary`.
QString workFolder(const QString& temporary);

// AppleShortcuts::run with `tool` in the system tool's place and `temporary` as the temporary
// folder.
QCoro::Task<JSONValue> runTool(QString tool, QString temporary, QString name, std::optional<QString> input,
                               double timeout);

} // namespace AppleShortcuts
} // namespace merrowby
