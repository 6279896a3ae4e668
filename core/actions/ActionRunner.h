#pragma once

// Runs one named action of an app against the host its platform built: logs the request,
// checks handed-over files, finds the action, refuses other platforms' actions, asks the
// device-owner confirmation, runs the steps one after another within the action's time budget
// and logs the outcome. Also the step entry, the kinds this build runs, the budget of an action
// and the small routines several step kinds share.

#include "core/actions/ActionHost.h"
#include "core/async/ActionErrors.h"
#include "core/async/Cancellation.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/services/RelayService.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace ActionRunner {

// The smallest budget of an action without its own "timeout", in seconds.
inline constexpr double defaultTimeout = 120;
// The time each step that waits on the user adds to its action's budget, in seconds.
inline constexpr double pickSeconds = 900;
// The repeat bound of an "each" step without a usable "max", and the cap of one with it.
inline constexpr int eachBound = 200;
inline constexpr int eachBoundCap = 1000;
// Whole numbers of list edits are below this in size.
inline constexpr double wholeNumberLimit = 1000000000;

// Every step kind the engine knows, in the order the kinds joined it (the rows' engineOrder):
// what the sentence of a kind this build doesn't run lists.
const QStringList& supportedSteps();

// Runs the action `name` with `args`. Returns the last step result (null when none had one).
// Throws the run's failure; a person giving up ends in ActionCancelled when `reportsCancel`,
// else in null. Cancelling `cancel` stops the run between steps and wakes waiting steps; the
// run then fails with TaskCancelled.
QCoro::Task<JSONValue> run(QString name, JSONObject args, const ActionHost& host, bool reportsCancel,
                           CancelToken cancel = {});

// Runs steps in order on `scope` (changed in place): checks cancellation before each step,
// stores a result under the step's text "as" member, stops at the first failure. Returns the
// last result of the list, null when no step had one. Also the inner lists of "if" and "each".
QCoro::Task<JSONValue> runSteps(JSONArray steps, Scope& scope, const ActionHost& host, CancelToken cancel);

// Runs one step through the dispatcher; its result, none for most kinds. Does not store "as".
QCoro::Task<std::optional<JSONValue>> runStep(JSONValue step, Scope& scope, const ActionHost& host, CancelToken cancel);

// The budget of an action in seconds; 0 or less means no time limit.
double timeout(const JSONValue& action);
// The sum of the steps' own timeouts, with "then", "else" and "do" (times the repeat bound).
double stepBudget(const JSONArray& steps);
// `pickSeconds` for every step that waits on the person (Catalogue::interactiveSteps), with
// those inside "then" and "else".
double interactiveAllowance(const JSONArray& steps);

// The kind of a step: for an object, the first of its keys in member order that the catalogue
// knows as a step kind; none otherwise.
std::optional<QString> kind(const JSONValue& step);

// The failure of a kind the catalogue knows and this build doesn't run.
ActionFailure notInThisBuild(const QString& kind);

// ---- Routines several step kinds share -------------------------------------------------

// True when one of the paths is a folder; a path that can't be read counts as no folder.
bool anyFolder(const QStringList& paths);
// Every text of the list and the text "path" member of every object, in order.
QStringList filePaths(const JSONArray& values);
// The ids of the devices that have one, in order.
QStringList deviceIDs(const std::vector<Relay::Device>& devices);
// The first object whose "canvas" member is a text equal to `name`.
std::optional<JSONValue> canvasPart(const JSONArray& parts, const QString& name);
// An object with every member of `members` set into it; any other value unchanged.
JSONValue mergeObject(const JSONValue& value, const JSONObject& members);
// A number, or a text that reads as a decimal number, that is whole and below 1e9 in size.
std::optional<qint64> wholeNumber(const JSONValue* value);
// The arguments as the activity log gets them: a "files" member becomes {"count": N}, N the
// number of its elements (0 when it is no array).
JSONObject loggedArgs(const JSONObject& args);
// The plain text of the step's member under `key`, trimmed of white space and line breaks;
// none for a missing or null member, an empty result, or a step that is no non-empty object.
// Bindings are not evaluated.
std::optional<QString> textOption(const QString& key, const JSONValue& step);
// The plain text of a present, non-null value trimmed of spaces and tabs (line breaks stay);
// none when nothing remains.
std::optional<QString> trimmedText(const JSONValue* value);
// The name of the first device with that id (for no id: the first device without one), else
// the id itself, else "?".
QString deviceName(const std::optional<QString>& id, const std::optional<std::vector<Relay::Device>>& devices);
// Removes the file or folder at the path; throws ActionFailure naming it when that fails.
void removeFile(const QString& path);

// ---- The file checks of steps that take a file or a folder -----------------------------
// Each failure names the file by its last path component, never by its whole path.

// A file argument's path: the text "path" of an object (so a pick's, a capture's or a
// listing's file value passes unchanged), else the value's plain text.
QString filePath(const JSONValue& value);
// The file or folder (links resolved) at the path that the app may read (FileAccess::readable,
// or a folder strictly inside its temporary or a chosen folder); else ActionFailure "'<name>'
// isn't one of this app's captures, ...".
QString readableFile(const QString& path, const ActionHost& host);
// As readableFile, and refuses anything but a regular file: "'<name>' is a folder, not a file".
QString regularFile(const QString& path, const ActionHost& host);
// As regularFile, for a file inside a chosen folder whose "files.write:" the app holds (the
// grant's refusal otherwise); a file in no chosen folder can't be renamed or moved.
QString movableFile(const QString& path, const ActionHost& host);
// The folder setting a step's folder argument names, read before bindings are resolved: one
// whole "$settings.<name>" binding (pipes ignored); else ActionFailure "<step> takes a folder
// setting like $settings.inbox".
QString folderSetting(const JSONValue& argument, const QString& step);

} // namespace ActionRunner

// The reading of an action's "confirm" option, shared by the runner and the platform.
namespace ActionConfirm {

// The confirmation kinds the engine itself knows: "biometric".
const QStringList& auths();
// The failure of a device-owner check answered no.
QString declined();
// A text gives itself; an object its text "text" member; anything else none.
std::optional<QString> text(const JSONValue* confirm);
// True for an object whose "auth" is the text "biometric".
bool biometric(const JSONValue* confirm);
// The question of a plain confirmation the platform asks before a run, from the action.
std::optional<QString> dialog(const JSONValue* action);

} // namespace ActionConfirm
} // namespace merrowby
