#pragma once

// The rules for what an agent hands an installed app: the args of a run_action call against the
// action's declarations (or, without any, against what the action reads), and a set_state value
// against the app's state declarations; and the new value of a key for a dotted path. Pure
// functions over the document: nothing here reads files, keeps state or runs anything. Every
// finding is an Issue whose message the agent reads.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace AgentRules {

// The names the program itself passes to the actions it starts (events, drops, changes, sends),
// in the order they are declared; an agent can't pass them to an action that declares nothing.
const QStringList& reservedArgs();

// The arg names an action reads as $args.<name>, and whether it uses $args as a whole, found
// anywhere in its compact encoding (step values, conditions, member names).
struct ReadArgs {
    QSet<QString> names;
    bool whole = false;
};
ReadArgs readArgs(const JSONValue& action);

// The findings for a call's args: against the action's "args" object when it declares one
// (unknown names, then each declared arg missing or of the wrong type, every arg required),
// else against what it reads (reserved names and names it never reads). Empty when they fit.
std::vector<Issue> checkArgs(const JSONValue& action, const JSONObject& args);

// Why one arg value doesn't fit its declared type ("must be text", "must be between 1 and 10"),
// or none when it does. A type it doesn't know takes every value.
std::optional<QString> argProblem(const JSONValue& value, const QString& type);

// The finding for storing `value` at the dotted `path` of the app's state, or none when it may
// be stored: a path without a key, a key neither declared in "state" nor a source, a value of
// another kind than a one-segment key's declared type (null always fits), or a value that would
// nest deeper than the state file can be read back.
std::optional<Issue> checkSetState(const JSONValue& document, const QString& path, const JSONValue& value);

// The path's segments, empty ones dropped.
QStringList segments(const QString& path);

// `in` with `value` stored at `path`: objects are made along the way and anything on the way that
// isn't an object is replaced by one; an empty path gives `value` itself.
JSONValue setting(const JSONValue& in, const QStringList& path, const JSONValue& value);

} // namespace AgentRules
} // namespace merrowby
