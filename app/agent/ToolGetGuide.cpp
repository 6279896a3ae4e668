// get_guide: the guide for writing a good app, handed to the agent as it is.

#include "app/agent/AgentTools_p.h"
#include "core/agent/AgentGuide.h"

namespace merrowby {

namespace AgentTools {

MCPTools::ToolAnswer getGuide(const Program&, const JSONValue&)
{
    return MCPTools::ToolAnswer{JSONValue({{QStringLiteral("guide"), AgentGuide::text()}}), false};
}

QString guideText(const MCPTools::ToolAnswer& answer)
{
    return answer.isError ? QString::fromUtf8(answer.result.encoded(true)) : AgentGuide::body();
}

} // namespace AgentTools
} // namespace merrowby
