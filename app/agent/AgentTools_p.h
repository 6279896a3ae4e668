#pragma once

// The tools that work on apps the user has already installed (their rows are in the one tool
// table, ToolTable.cpp): update_app and the read-only list_apps, get_app and get_state, with the
// pieces other tools share: the lookup of an app by "app_id", an app's one-word status and its
// inbox entries for agents' hooks.
//
// Main thread only: everything reads the program's library and the apps' live objects.

#include "app/agent/MCPTools.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace merrowby {

class ClientName;
class RunningApp;

namespace AgentTools {

// The installed app named by the argument "app_id" (marked used now, which matters to scratch
// apps), or the refusal: missing_key, pending_approval or unknown_app at "app_id", with the
// installed ids as "allowed".
std::variant<RunningApp*, MCPTools::ToolAnswer> lookUpApp(const Program& program, const JSONValue& arguments);

// update_app: the app must be installed (approved); the new document goes through the install
// flow with replace set, and the answer names the permissions and connections it adds.
QCoro::Task<MCPTools::ToolAnswer> updateApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken cancel);

MCPTools::ToolAnswer listApps(const Program& program, const JSONValue& arguments);
MCPTools::ToolAnswer getApp(const Program& program, const JSONValue& arguments);
MCPTools::ToolAnswer getState(const Program& program, const JSONValue& arguments);

// set_state: the value at the dotted "path" of the app's state, checked against its declarations
// and stored as any state change is (saved, published when the key syncs); nothing is stored
// when a check refuses it.
MCPTools::ToolAnswer setState(const Program& program, const JSONValue& arguments);

// run_action: the named action with the call's "args", checked against what the action takes,
// asked of the user first when it wants confirming, then run as the agent's request and waited
// for. A run that the app refuses or that fails answers its sentence without the error flag.
QCoro::Task<MCPTools::ToolAnswer> runAction(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken cancel);

// archive_app: asks the user (Remove, Cancel) and, when they agree, archives the app as the
// agent's change. A decline or a failed archive answers "error" without the error flag.
QCoro::Task<MCPTools::ToolAnswer> archiveApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                             CancelToken cancel);

// export_app: the app's bundle written into the store's "exports" folder, the zip form or with
// "format": "json" the single-JSON form, replacing an earlier export; logged "app.exported". The
// answer gives the file's path and the connections the document uses on any platform.
QCoro::Task<MCPTools::ToolAnswer> exportApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken cancel);

// The question panel that confirms what an agent asked for (the program's `confirmation`): the
// title (its first 80 characters), the message and the buttons Cancel and `button`. True only
// for `button`; Cancel, closing the panel and its time limit give false. None without a panel
// to ask on.
QCoro::Task<std::optional<bool>> confirm(Program& program, QString title, QString message, QString button,
                                         QString askedBy);

// One element of list_apps: id, name, kind, status, version, views and the details.
JSONValue summary(const Program& program, const RunningApp& app);
// icon, description, accent, preview, inboxes and accepts; never image bytes or settings.
JSONValue details(const Program& program, const RunningApp& app);
// invalid, off, changed_outside, script_changed, needs_setup or running.
QString status(const Program& program, const RunningApp& app);
// One entry per inbox the app declares for this platform: name, state_key, hook_command, url,
// hooks_snippet, and port_url while a port listener of that inbox is live.
JSONArray inboxEntries(const Program& program, const RunningApp& app);

} // namespace AgentTools
} // namespace merrowby
