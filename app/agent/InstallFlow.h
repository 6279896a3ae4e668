#pragma once

// The one install flow behind create_app, update_app, bundle installs and starter cards. The
// checks run in a fixed order and write nothing; when the user has something new to approve the
// install becomes an approval task with one sheet per app id, which calls wait on for at most ten
// minutes each; the install step records the approval, installs through the library and answers
// with what the user still has to do.
//
// Main thread only: the program's library, its open approvals and every step live there.
//
//   const MCPTools::ToolAnswer answer = co_await MCPTools::installApp(program, arguments, client, false, {}, cancel);

#include "app/agent/MCPTools.h"
#include "core/async/Cancellation.h"
#include "core/catalogue/Issue.h"
#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/review/AppDiffChanges.h"
#include "core/store/AppFiles.h"
#include "core/store/IconImage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class ClientName;
class Library;

namespace MCPTools {

// What the checks hand to the approval task and to the install step.
struct InstallPlan {
    JSONValue document;      // as sent, decoded
    JSONValue sheetDocument; // the document with "scripts" as name -> text, for the sheet
    QString appID;
    QByteArray data; // the document's bytes as received
    QStringList declared;
    QStringList newPermissions;
    QStringList newConnections;
    QStringList connectionsUsed;
    std::optional<GrantRecord> grant; // the earlier approval
    std::vector<AppDiff::Change> changes;
    AppFiles::FileSet files;
    AppFiles::FileSet mergedFiles;
    JSONObject settings;
    std::optional<QByteArray> iconPNG;
    std::optional<IconImage::Input> iconInput;
    bool isNewScratch = false;
    QStringList newAccess; // of a new scratch app: what this session doesn't hold yet
    QString source;        // the client's key
    std::shared_ptr<ClientName> client;
    bool replace = false;
    std::vector<Issue> warnings;
    Library* library = nullptr;
};

// Approval sheets open one at a time; this many more approvals may wait for theirs, and an
// install that would need one more is refused until the user has answered some.
inline constexpr int maxApprovalsWaiting = 20;

// One approval sheet waiting for the user. Calls for the same app id wait on it instead of
// opening another; each gets the same answer. The sheet waits for the user, not for the calls:
// one that ends without the answer (cancelled, or its wait ran out) leaves it up, and a later
// Allow still installs.
struct PendingApproval {
    JSONValue document; // the document the sheet shows, as sent
    std::vector<AppDiff::Change> changes;
    std::optional<JSONValue> answer; // set once, when the task has it
    std::vector<Wakeup> waiting;     // the calls waiting now
};

// The install flow, into the program's library, asking on its sheets (Program::install). A call
// for an app whose sheet is open joins it (with a note when its document isn't the sheet's); an
// approved id is taken unless the call replaces it. Then the icon and carried files are checked,
// the document validated and held to this build, and what the sheet would show worked out. A
// scratch app passes without a sheet only when it asks for nothing this session lacks.
// `replace`: an app with this id may be installed (update_app, bundles). `starterCopy`: the
// built-in bytes of a starter card; a document with exactly these bytes and no earlier approval
// installs without a sheet. `app`: the "app" argument as appArgument read it, when the caller
// already has; read here otherwise. Never throws.
QCoro::Task<ToolAnswer> installApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                   bool replace, std::optional<QByteArray> starterCopy, CancelToken cancel,
                                   std::optional<AppArgument> app = std::nullopt);

// The prefilled setting values to save: the `settings` argument's entries that the document
// declares and that the user need not pick themselves.
JSONObject agentSettings(const JSONValue& arguments, const JSONValue& document);

// The id_taken refusal of a create for an id that already has an approval.
ToolAnswer idTakenAnswer(const QString& id, const Library& library);

// The install step: approval record, prefilled settings (put back when the library's install
// fails before it writes the version), the library's install, the session's access, icon and
// preview, setup sheet, and the answer with what the user still has to do. While the library
// waits for the keyring, so the new approval can't be signed yet, "message" adds that the app
// starts by itself once the keyring is unlocked (the status stays "installed"). Never flagged
// as an error.
QCoro::Task<ToolAnswer> finishInstall(Program& program, InstallPlan plan, QStringList shown);

// The bounded wait of one call on an approval: its answer, or none when `within` seconds pass
// first or the call is cancelled. The approval goes on either way.
QCoro::Task<std::optional<JSONValue>> waitForAnswer(std::shared_ptr<PendingApproval> approval, double within,
                                                    CancelToken cancel);

// {"app_id", "status": "pending_approval", "message"}, the change details when there are
// any, and the surfaces report of the document.
JSONValue pendingAnswer(const QString& message, const QString& app, const std::vector<AppDiff::Change>& changes,
                        const JSONValue& document);

} // namespace MCPTools
} // namespace merrowby
