// export_app: an installed app written as a bundle file into the store's "exports" folder, for the
// agent to share.

#include "app/agent/AgentTools_p.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "core/grants/EventLog.h"
#include "core/platform/Platforms.h"
#include "core/store/BundleFiles.h"
#include "core/store/StoreFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace merrowby {

namespace AgentTools {

namespace {

// Looks the app up, gathers its bundle contents, writes them as one file under the store's root,
// then logs the export and answers with the path and the connections the app uses. Each step whose
// failure is reported returns before the next starts, so the event is logged only for a file that
// was written. Failures after the lookup go through one helper, which shapes them as a single
// issue under "errors". Nothing here suspends, so the app found at the start stays the one in use
// to the end.
MCPTools::ToolAnswer exportFailed(const QString& message)
{
    const JSONObject issue{{QStringLiteral("path"), QStringLiteral("app_id")},
                           {QStringLiteral("code"), QStringLiteral("export_failed")},
                           {QStringLiteral("message"), message}};
    return {
        JSONValue({{QStringLiteral("ok"), false}, {QStringLiteral("errors"), JSONValue::array({JSONValue(issue)})}}),
        true};
}

} // namespace

QCoro::Task<MCPTools::ToolAnswer> exportApp(Program& program, JSONValue arguments, std::shared_ptr<ClientName> client,
                                            CancelToken)
{
    auto found = lookUpApp(program, arguments);
    if (auto* refused = std::get_if<MCPTools::ToolAnswer>(&found))
        co_return *refused;
    const RunningApp* app = std::get<RunningApp*>(found);
    const QString id = app->id();
    const StoreFiles& store = program.library->store();
    // One time serves both the bundle's contents and the log entry, so the two agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const Result<Bundles::Files> contents = BundleFiles::exportContents(store, id, now);
    if (!contents)
        co_return exportFailed(contents.error());
    const QString folder = store.root + QStringLiteral("/exports");
    // mkpath also succeeds when the folder is already there, so a second export passes this check.
    if (!QDir().mkpath(folder))
        co_return exportFailed(QStringLiteral("Couldn't make the folder ") + folder + u'.');

    // Only the exact word "json" picks the JSON file; a missing format, a non-string or "JSON"
    // gives the zip bundle.
    const bool asJSON = arguments[QStringLiteral("format")].stringValue() == QStringLiteral("json");
    const QString target = folder + u'/' + BundleFiles::fileName(id, asJSON);
    // A zip named "<id>.quillet.zip" beside it would be a second, stale export of the app.
    (void)QFile::remove(folder + u'/' + BundleFiles::fileName(id, false) + QStringLiteral(".zip"));
    const Result<> written =
        asJSON ? BundleFiles::writeJSONFile(*contents, target) : BundleFiles::writeBundleFile(*contents, id, target);
    if (!written)
        co_return exportFailed(written.error());

    store.events().append(QStringLiteral("app.exported"), id, std::nullopt, JSONValue(), origin(client).text(), now);
    JSONArray connections;
    for (const QString& name : Connections::used(app->document(), std::nullopt))
        connections.emplace_back(name);
    co_return MCPTools::ToolAnswer{JSONValue({{QStringLiteral("ok"), true},
                                              {QStringLiteral("path"), target},
                                              {QStringLiteral("connections"), JSONValue(std::move(connections))}}),
                                   false};
}

} // namespace AgentTools
} // namespace merrowby
