// run_action: one of an app's actions run as its button would run it, asked of the user first
// when the action wants confirming. An unknown action, or args that core/agent's
// `AgentRules::checkArgs` refuses, runs nothing and asks no one. An action with "confirm" is asked
// on the show_ui panel (its `confirm` text, Cancel and Run; logged "action.confirm" with the
// answer) before the app's own checks; without a panel (no screen) it is refused as
// not_available and nothing runs. The run then goes through `RunningActions::runRequest` as the
// agent's (`mcp:<client>`).

#include "app/agent/AgentTools_p.h"
#include "app/runtime/RunningApp.h"
#include "core/actions/ActionRunner.h"
#include "core/agent/AgentRules.h"
#include "core/expr/Bindings.h"
#include "core/grants/EventLog.h"
#include "core/store/KeptFiles.h"
#include "core/system/ClipboardPrivacy.h"
#include "core/text/Unicode.h"

#include <QPointer>

namespace merrowby {

namespace AgentTools {

QCoro::Task<MCPTools::ToolAnswer> runAction(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken)
{
    auto found = lookUpApp(program, arguments);
    if (auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        co_return *refused;
    QPointer<RunningApp> app = std::get<RunningApp*>(found);
    const QString appID = app->id();
    const JSONValue document = app->document();

    const JSONObject* declared = document[QStringLiteral("actions")].objectValue();
    const JSONValue* named = arguments.member(QStringLiteral("action"));
    const std::optional<QString> name = named ? named->stringValue() : std::nullopt;
    const JSONValue* action = name && declared ? declared->find(*name) : nullptr;
    if (!action)
        co_return refusedWith({Issue(QStringLiteral("action"), QStringLiteral("unknown_action"),
                                     u'\'' + (named ? named->plainText() : QString())
                                         + QStringLiteral("' isn't an action of '") + appID + QStringLiteral("'."),
                                     Unicode::sortedByCodePoints(declared ? declared->keys() : QStringList()))});

    const JSONObject* given = arguments[QStringLiteral("args")].objectValue();
    const JSONObject args = given ? *given : JSONObject();
    if (const std::vector<Issue> issues = AgentRules::checkArgs(*action, args); !issues.empty())
        co_return refusedWith(issues);

    const Origin via = origin(client);
    // The user is asked before the app's own checks, as a press of the action's button would be.
    if (const std::optional<QString> question = ActionConfirm::text(action->member(QStringLiteral("confirm")))) {
        const QString title =
            Bindings::evaluate(*question,
                               app->environment().scope().with(JSONObject{{QStringLiteral("args"), JSONValue(args)}}))
                .plainText();
        const QString display = clientDisplay(client);
        const JSONValue appName = document[QStringLiteral("name")];
        const QString message = display + QStringLiteral(" wants to run “") + *name + QStringLiteral("” in ")
                                + appName.stringValue().value_or(appID) + u'.';
        const EventLog log = app->environment().eventLog();
        const std::optional<bool> confirmed = co_await confirm(program, title, message, QStringLiteral("Run"), display);
        if (!confirmed) {
            const Issue issue(QString(), QStringLiteral("not_available"),
                              QStringLiteral("Merrowby runs without a screen here, so it can't ask the user to "
                                             "confirm '")
                                  + *name + QStringLiteral("'. Nothing ran."));
            co_return refusedWith({issue});
        }
        log.append(
            QStringLiteral("action.confirm"), appID, *name,
            JSONValue({{QStringLiteral("answer"), *confirmed ? QStringLiteral("run") : QStringLiteral("declined")}}),
            via.text());
        if (!*confirmed)
            co_return failedWith(QStringLiteral("The user said no"));
        // The app may have been replaced or archived while the panel waited. The user agreed to
        // the action as it stood; a changed app would run another action, with args checked
        // against the old one and its answer filtered by the old document.
        found = lookUpApp(program, arguments);
        if (auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
            co_return *refused;
        RunningApp* now = std::get<RunningApp*>(found);
        if (now->document() != document)
            co_return failedWith(u'\'' + appID + QStringLiteral("' changed while the user was asked, so '") + *name
                                 + QStringLiteral("' didn't run."));
        app = now;
    }

    RunningActions::Request request;
    request.action = *name;
    request.args = args;
    request.via = via;
    const RunningActions::Outcome outcome = co_await app->actions().runRequest(std::move(request));
    if (!outcome.ok)
        co_return failedWith(ClipboardPrivacy::errorForAgents(outcome.message, document));
    co_return MCPTools::ToolAnswer{
        JSONValue({{QStringLiteral("ok"), true},
                   {QStringLiteral("result"),
                    KeptSync::withoutKeys(ClipboardPrivacy::resultForAgents(outcome.value, document))}}),
        false};
}

} // namespace AgentTools
} // namespace merrowby
