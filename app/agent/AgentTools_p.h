#pragma once

// The handlers of the agent tools that the public MCPTools.h doesn't name, each defined in the
// tool's own file (ToolGetGuide.cpp, ToolCreateApp.cpp, ToolUpdateApp.cpp, ...; their rows are in
// the one tool table, ToolTable.cpp), and the pieces the tools share (AgentTools.cpp): the lookup
// of an app by "app_id", an app's one-word status, summary, details and inbox entries for agents'
// hooks, the confirming question, the small forms of an answer, a call's origin and the activity
// log.
//
// Main thread only: everything reads the program's library and the apps' live objects.

#include "app/agent/MCPTools.h"
#include "core/grants/EventLog.h"
#include "core/grants/Origin.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace merrowby {

class ClientName;
class RunningApp;

namespace AgentTools {

// ---- The handlers -------------------------------------------------------------------------

// get_guide: the guide for writing apps, as one JSON text; its call's result is the guide's body
// (guideText), a refused call's its JSON.
MCPTools::ToolAnswer getGuide(const Program& program, const JSONValue& arguments);
QString guideText(const MCPTools::ToolAnswer& answer);

// create_app: the document through the one install flow as a new app (MCPTools::installApp).
QCoro::Task<MCPTools::ToolAnswer> createApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken cancel);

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

// ---- Shared by the tools ------------------------------------------------------------------

// The installed app named by the argument "app_id" (marked used now, which matters to scratch
// apps), or the refusal: missing_key, pending_approval or unknown_app at "app_id", with the
// installed ids as "allowed".
std::variant<RunningApp*, MCPTools::ToolAnswer> lookUpApp(const Program& program, const JSONValue& arguments);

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

// scratch or kept.
QString kindOf(const RunningApp& app);
// The number of the app's newest saved version; 1 without a library or a saved version.
int64_t versionOf(const Program& program, const RunningApp& app);
// A JSON array of the texts.
JSONValue strings(const QStringList& list);
// `extra`'s members laid over `base`, replacing those of the same name.
void overlay(JSONObject& base, const JSONValue& extra);
// {"ok": false, "errors": [...]}, error flag set: refused before anything happened.
MCPTools::ToolAnswer refusedWith(const std::vector<Issue>& issues);
// {"ok": false, "error": text}: the call was taken, and what it asked for didn't happen.
MCPTools::ToolAnswer failedWith(const QString& text);

// The origin of a call from the client: the agent it names, "unknown" without one.
Origin origin(const std::shared_ptr<ClientName>& client);
// The client as a question names who asks: its display name, "an MCP client" without one.
QString clientDisplay(const std::shared_ptr<ClientName>& client);
// The texts among an array's elements; none when the value is missing or isn't an array.
std::optional<QStringList> stringElements(const JSONValue* value);
// The activity log of the program's store root; none while it has no store root.
std::optional<EventLog> activityLog(const Program& program);

} // namespace AgentTools
} // namespace merrowby
