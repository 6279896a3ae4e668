// The canvas.clear step: the canvas its id names (as written, never evaluated) loses its
// drawing's files, and the state key it draws into gets the empty drawing's value. The scope of
// the run is left as it was.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/pictures/Markup.h"
#include "core/services/StateService.h"

#include <QDateTime>

namespace merrowby {

namespace ActionSteps {

Result canvasClear(StepCall& call)
{
    const std::optional<QString> id = call.main.stringValue();
    const JSONObject* document = call.host.document.objectValue();
    JSONArray parts;
    if (document)
        for (JSONObject& part : Markup::canvases(*document))
            parts.emplace_back(std::move(part));
    const std::optional<JSONValue> canvas = id ? ActionRunner::canvasPart(parts, *id) : std::nullopt;
    const JSONObject* found = canvas ? canvas->objectValue() : nullptr;
    const std::optional<QString> key = found ? Markup::bindKey(*found) : std::nullopt;
    if (!key)
        throw ActionFailure(QStringLiteral("No canvas called '") + call.main.plainText() + QStringLiteral("'"));
    if (call.host.drawingsFolder)
        Markup::clear(*id, *call.host.drawingsFolder);
    const std::shared_ptr<StateService> state = call.host.state;
    co_await state->set(*key, Markup::emptyValue(QDateTime::currentDateTime()));
    co_return std::nullopt;
}

} // namespace ActionSteps
} // namespace merrowby
