// create_app: a new app's document through the one install flow (InstallFlow.cpp), which checks
// it, asks the user's approval when it needs one and installs it.

#include "app/agent/AgentTools_p.h"
#include "app/agent/InstallFlow.h"

namespace merrowby {

namespace AgentTools {

QCoro::Task<MCPTools::ToolAnswer> createApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken cancel)
{
    return MCPTools::installApp(program, std::move(arguments), std::move(client), false, std::nullopt,
                                std::move(cancel));
}

} // namespace AgentTools
} // namespace merrowby
