// archive_app: an installed app taken out of the user's menus after the user agrees; its folder
// is kept among the archived apps, so it can come back.

#include "app/agent/AgentTools_p.h"
#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/runtime/RunningApp.h"
#include "core/catalogue/Issue.h"

namespace merrowby {

namespace AgentTools {

namespace {

QString appName(const RunningApp& app)
{
    return app.document()[QStringLiteral("name")].stringValue().value_or(app.id());
}

} // namespace

QCoro::Task<MCPTools::ToolAnswer> archiveApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                             CancelToken)
{
    auto found = lookUpApp(program, arguments);
    if (auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        co_return *refused;
    const RunningApp* asked = std::get<RunningApp*>(found);
    const QString id = asked->id();
    const QString title = QStringLiteral("Remove ") + appName(*asked) + u'?';
    const QString display = clientDisplay(client);
    const QString message =
        display
        + QStringLiteral(" wants to remove it from Merrowby. Its files are kept in archived/, so it can come back.");

    const std::optional<bool> confirmed = co_await confirm(program, title, message, QStringLiteral("Remove"), display);
    if (!confirmed) {
        const Issue issue(QString(), QStringLiteral("not_available"),
                          QStringLiteral("Merrowby runs without a screen here, so it can't ask the user to confirm "
                                         "removing '")
                              + id + QStringLiteral("'. Nothing changed."));
        co_return refusedWith({issue});
    }
    if (!*confirmed)
        co_return failedWith(QStringLiteral("The user said no"));

    // The app may have gone while the panel waited (archived from the Apps window, replaced):
    // the lookup answers for it as it stands now.
    found = lookUpApp(program, arguments);
    if (auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        co_return *refused;
    try {
        program.library->archiving().archive(*std::get<RunningApp*>(found), origin(client).text());
    } catch (const std::exception& error) {
        co_return failedWith(QStringLiteral("Couldn't archive it: ") + QString::fromUtf8(error.what()));
    }
    co_return MCPTools::ToolAnswer{JSONValue({{QStringLiteral("ok"), true}}), false};
}

} // namespace AgentTools
} // namespace merrowby
