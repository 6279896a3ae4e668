// The "app" argument of the tools that take an app document (validate_app, create_app,
// update_app): its bytes, its one reading, and the validator's check of it held to what this
// build runs.

#include "app/agent/MCPTools.h"
#include "core/json/JSONText.h"
#include "core/platform/Availability.h"
#include "core/validate/Validator.h"

namespace merrowby {

namespace MCPTools {

std::optional<QByteArray> appData(const JSONValue& arguments)
{
    const JSONValue* app = arguments.member(QStringLiteral("app"));
    if (!app)
        return std::nullopt;
    if (app->isObject())
        return app->encoded(false);
    if (auto text = app->stringValue())
        return jsonTextBytes(*text);
    return std::nullopt;
}

std::optional<AppArgument> appArgument(const JSONValue& arguments)
{
    std::optional<QByteArray> data = appData(arguments);
    if (!data)
        return std::nullopt;
    if (const JSONValue* app = arguments.member(QStringLiteral("app")); app->isObject())
        if (std::optional<JSONValue::ReadBack> back = app->readBack()) {
            JSONValue document = back->value;
            return AppArgument{std::move(*data), std::move(document), std::move(back)};
        }
    std::optional<JSONValue> document = JSONValue::parse(*data);
    return AppArgument{std::move(*data), std::move(document), std::nullopt};
}

ToolAnswer missingAppAnswer()
{
    const Issue missing(QStringLiteral("app"), QStringLiteral("missing_key"),
                        QStringLiteral("Pass the app document as 'app' (a JSON object)"));
    return {JSONValue({{QStringLiteral("ok"), false},
                       {QStringLiteral("errors"), JSONValue::array({issueJSON(missing)})},
                       {QStringLiteral("warnings"), JSONValue(JSONArray())}}),
            true};
}

namespace {

// A document the validator passes, held to what this build runs: one finding per use of what
// it doesn't.
Validator::ReadAndChecked heldToThisBuild(Validator::ReadAndChecked checked)
{
    if (!checked.result.ok || !checked.document)
        return checked;
    checked.result = ValidationResult(Availability::issues(*checked.document), std::move(checked.result.warnings));
    return checked;
}

} // namespace

Validator::ReadAndChecked validate(const QByteArray& data, const AppFiles::FileSet& files)
{
    return heldToThisBuild(Validator::readAndCheck(data, files));
}

Validator::ReadAndChecked validate(const JSONValue& app, const AppFiles::FileSet& files)
{
    if (app.isObject())
        return heldToThisBuild(Validator::readAndCheck(app, files));
    return validate(jsonTextBytes(app.stringValue().value_or(QString())), files);
}

Validator::ReadAndChecked validate(const AppArgument& app, const AppFiles::FileSet& files)
{
    if (app.readBack)
        return heldToThisBuild(Validator::readAndCheck(*app.readBack, files));
    return validate(app.data, files);
}
} // namespace MCPTools
} // namespace merrowby
