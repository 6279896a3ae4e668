// validate_app: the validator's findings for a document and the files it carries, held to what
// this build runs, without installing anything; a valid document also gets the platform and
// surfaces reports and, when asked, the target lines.

#include "app/agent/AgentTools_p.h"
#include "app/agent/MCPTools.h"
#include "app/mcp/HTTP.h"
#include "core/agent/SurfaceReport.h"
#include "core/platform/Platforms.h"
#include "core/store/AppFilesParse.h"
#include "core/validate/Validator.h"

namespace merrowby {

namespace MCPTools {

ToolAnswer validateApp(const JSONValue& arguments)
{
    const JSONValue* app = arguments.member(QStringLiteral("app"));
    if (!app || !(app->isObject() || app->isString()))
        return missingAppAnswer();

    const AppFiles::Parsed files = AppFiles::parse(arguments.member(QStringLiteral("files")));
    const auto [result, document] = validate(*app, files.files);
    if (document)
        MCP::releaseAfterAnswer(*document);

    if (result.ok && files.issues.empty()) {
        if (document)
            return {validAnswer(*document, arguments, result.warnings), false};
        return {ValidationResult({}, result.warnings).json(), false};
    }

    std::vector<Issue> errors = result.errors;
    errors.insert(errors.end(), files.issues.begin(), files.issues.end());
    return {ValidationResult(std::move(errors), result.warnings).json(), false};
}

JSONValue validAnswer(const JSONValue& document, const JSONValue& arguments, const std::vector<Issue>& warnings)
{
    const QStringList targets =
        AgentTools::stringElements(arguments.member(QStringLiteral("targets"))).value_or(QStringList());
    // The reports share one reading of what runs where.
    const Platforms::Analysis analysis(document);
    const Platforms::TargetReport targetReport = Platforms::targetReport(analysis, targets);
    std::vector<Issue> allWarnings = warnings;
    allWarnings.insert(allWarnings.end(), targetReport.warnings.begin(), targetReport.warnings.end());

    JSONObject answer = *ValidationResult({}, std::move(allWarnings)).json().objectValue();
    for (const JSONValue& report : {Platforms::report(analysis), SurfaceReport::report(analysis)})
        if (const JSONObject* members = report.objectValue())
            for (const JSONObject::Member& member : *members)
                answer.insert(member.key, member.value);
    if (!targets.isEmpty()) {
        JSONArray lines;
        for (const QString& line : targetReport.lines)
            lines.emplace_back(line);
        answer.insert(QStringLiteral("targets"), JSONValue(std::move(lines)));
    }
    return JSONValue(std::move(answer));
}
} // namespace MCPTools
} // namespace merrowby
