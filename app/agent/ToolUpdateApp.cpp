// update_app: a new document for an installed app, through the one install flow with replace
// set; the answer names what the update adds to the app's approval.

#include "app/agent/AgentTools_p.h"
#include "app/agent/InstallFlow.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/platform/Platforms.h"

namespace merrowby {

namespace AgentTools {

// Checks that the app is installed, works out what the new document asks for beyond the stored
// grant, then passes the arguments on to installApp and adds the difference to its answer. The
// refusals here come before the install flow begins.
QCoro::Task<MCPTools::ToolAnswer> updateApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken cancel)
{
    std::optional<MCPTools::AppArgument> app = MCPTools::appArgument(arguments);
    // A copy, because app itself is moved into installApp below while this is still needed for the
    // comparison.
    const std::optional<JSONValue> document = app ? app->document : std::nullopt;
    const std::optional<QString> id = document ? (*document)[QStringLiteral("app")].stringValue() : std::nullopt;
    if (!id)
        co_return MCPTools::missingAppAnswer();

    const Library* library = program.library;
    // No library at all and no grant for this id both count as not installed.
    const std::optional<GrantRecord> grant = library ? library->store().grants(*id) : std::nullopt;
    if (!grant) {
        const QString message = u'\'' + *id + QStringLiteral("' isn't installed. Use create_app for a new app.");
        // With a library the issue also carries the installed ids, so the caller can choose an
        // existing one.
        const Issue issue = library ? Issue(QStringLiteral("app.app"), QStringLiteral("not_installed"), message,
                                            [library] {
                                                QStringList ids;
                                                for (const RunningApp* app : library->installedApps())
                                                    ids.append(app->id());
                                                return ids;
                                            }())
                                    : Issue(QStringLiteral("app.app"), QStringLiteral("not_installed"), message);
        co_return refusedWith({issue});
    }

    // What the update adds to the approval: new permissions, then connections not approved yet.
    QStringList declared;
    // A missing array or an entry that isn't a string adds nothing to the list and raises no error
    // at this point.
    if (const JSONArray* permissions = (*document)[QStringLiteral("permissions")].arrayValue())
        for (const JSONValue& entry : *permissions)
            if (std::optional<QString> text = entry.stringValue())
                declared.append(*text);
    QStringList added = Grants::newPermissions(declared, grant->granted);
    // The prefix tells connections from permissions in the one list: with "mail" approved and a
    // document using "mail" and "calendar", only "connection:calendar" is added.
    for (const QString& name : Connections::used(*document, std::nullopt))
        if (!grant->connections.contains(name))
            added.append(QStringLiteral("connection:") + name);

    MCPTools::ToolAnswer answer = co_await MCPTools::installApp(program, std::move(arguments), std::move(client), true,
                                                                std::nullopt, std::move(cancel), std::move(app));
    // Any object result gets the member, even when the list is empty; other results pass through
    // unchanged.
    if (answer.result.isObject())
        answer.result = answer.result.merging({{QStringLiteral("new_permissions"), strings(added)}});
    co_return answer;
}

} // namespace AgentTools
} // namespace merrowby
