// show_ui: a card of the agent's asked on the program's question panel, its answer handed back
// unchanged; the activity log keeps that it was shown and how it was answered, never the values.

#include "app/agent/AgentTools_p.h"
#include "app/agent/MCPTools.h"
#include "app/mcp/ClientName.h"
#include "core/text/Unicode.h"
#include "core/validate/Validator.h"

namespace merrowby {

namespace MCPTools {

// Checks the card, asks it through the program's asker and gives the agent the answer as it came.
// A card that fails the check, or a program with no asker, ends the call early with an error
// answer, before anything is logged. Otherwise one entry is logged before the wait and one after
// it, both with the same title and origin. The arguments and client are held by value because the
// coroutine can be suspended while the user decides; the program is held by reference and has to
// outlive the wait.
QCoro::Task<ToolAnswer> showUI(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client)
{
    const Origin via = AgentTools::origin(client);
    const ValidationResult checked = Validator::checkShowUI(arguments);
    if (!checked.ok) {
        JSONArray errors, warnings;
        for (const Issue& issue : checked.errors)
            errors.push_back(issueJSON(issue));
        for (const Issue& issue : checked.warnings)
            warnings.push_back(issueJSON(issue));
        co_return ToolAnswer{JSONValue({{QStringLiteral("ok"), false},
                                        {QStringLiteral("errors"), JSONValue(std::move(errors))},
                                        {QStringLiteral("warnings"), JSONValue(std::move(warnings))},
                                        {QStringLiteral("message"),
                                         QStringLiteral("Nothing was shown. Fix the issues and call show_ui again.")}}),
                             true};
    }
    // A program started without a display has nowhere to ask.
    const QuestionAsker asker = program.askQuestion;
    if (!asker) {
        const Issue issue(QString(), QStringLiteral("not_available"),
                          QStringLiteral("Merrowby runs without a screen here, so it can't ask the user. "
                                         "Ask in the conversation instead."));
        co_return ToolAnswer{JSONValue({{QStringLiteral("ok"), false},
                                        {QStringLiteral("errors"), JSONValue::array({issueJSON(issue)})},
                                        {QStringLiteral("message"), QStringLiteral("Nothing was shown.")}}),
                             true};
    }

    const JSONValue* titleValue = arguments.member(QStringLiteral("title"));
    const std::optional<QString> title = titleValue ? titleValue->stringValue() : std::nullopt;
    // With no activity log to write to, the question is still asked; just the entry is skipped.
    if (const std::optional<EventLog> log = AgentTools::activityLog(program))
        log->append(QStringLiteral("ui.shown"), std::nullopt, title, JSONValue(), via.text());

    const QString askedBy = AgentTools::clientDisplay(client);
    const JSONValue answer = co_await asker(arguments, askedBy);

    // These pointers reach into answer, which has to stay alive and unchanged until the log entry
    // is built.
    const JSONValue* status = answer.member(QStringLiteral("status"));
    const JSONValue* button = answer.member(QStringLiteral("button"));
    const JSONValue* values = answer.member(QStringLiteral("values"));
    JSONArray keys;
    // Missing values, or values that aren't an object, log an empty list of keys; {"b": 1, "a": 2}
    // logs ["a", "b"].
    if (const JSONObject* object = values ? values->objectValue() : nullptr) {
        for (const QString& key : Unicode::sortedByCodePoints(object->keys()))
            keys.emplace_back(key);
    }
    // Looked up again: the store root may have changed while the user was asked.
    if (const std::optional<EventLog> log = AgentTools::activityLog(program))
        log->append(QStringLiteral("ui.answered"), std::nullopt, title,
                    JSONValue({{QStringLiteral("status"), status ? *status : JSONValue()},
                               {QStringLiteral("button"), button ? *button : JSONValue()},
                               {QStringLiteral("keys"), JSONValue(std::move(keys))}}),
                    via.text());
    // A cancelled or timed-out card isn't flagged as an error either: the agent tells them apart
    // by status.
    co_return ToolAnswer{answer, false};
}
} // namespace MCPTools
} // namespace merrowby
