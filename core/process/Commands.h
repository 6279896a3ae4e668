#pragma once

// One cli or script entry of an app document (an action step or a source) turned into a
// sandboxed child process and its JSON result. No shell: a cli entry is a pinned program and
// an argument list, a script entry a file of the app's scripts folder run by /bin/sh. Bound
// arguments and environment entries that could make the program run other code are refused.

#include "core/async/Cancellation.h"
#include "core/expr/Scope.h"
#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/process/ProcessRunner.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace Commands {

inline constexpr double defaultTimeout = 30;
inline constexpr double maxTimeout = 600;

// The request of the entry, or a ProcessFailure / GrantDenied refusal; nothing is started.
ProcessRequest prepare(const JSONValue& entry, const Scope& scope, const GrantSubject& app,
                       const std::optional<QString>& scripts);
// Prepares, runs in the sandbox and reads standard output by "parse" and "select"; connection
// keys are masked in the result and in failure messages.
QCoro::Task<JSONValue> run(JSONValue entry, Scope scope, GrantSubject app, std::optional<QString> scripts,
                           CancelToken cancel = CancelToken());

// The refusal of the first argument that a binding turned into an option, or none.
std::optional<QString> boundFlag(const QStringList& args, const std::vector<bool>& authored,
                                 const std::vector<std::optional<QString>>& literal, const QString& binary);
// A negative number in plain decimal: digits with an optional fraction and exponent, finite.
bool isNegativeNumber(const QString& text);
// The working folder of "cwd": the home folder without one.
QString workingFolder(const JSONValue& cwd, const Scope& scope);
// The child's whole environment: the base variables and the entry's "env".
QMap<QString, QString> environment(const JSONValue& env, const Scope& scope, const GrantSubject& app);
// The connection keys the entry's "env" hands over, to mask them.
QStringList secrets(const JSONValue& env, const Scope& scope, const GrantSubject& app);
// Standard output as a value: "text", "lines", "feed", else JSON or the trimmed text. A cut
// output is read only as text, lines or a feed.
JSONValue parseOutput(const ProcessOutput& output, const std::optional<QString>& mode, const QString& name);

} // namespace Commands
} // namespace merrowby
