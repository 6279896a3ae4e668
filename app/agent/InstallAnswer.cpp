// The end of the install flow: the id_taken refusal, and the install step that records the
// approval, installs through the library and answers with what the user still has to do.

#include "app/agent/AgentTools_p.h"
#include "app/agent/InstallFlow.h"
#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/library/LibraryGrants.h"
#include "app/library/LibraryInstalls.h"
#include "app/mcp/ClientName.h"
#include "app/runtime/RunningApp.h"
#include "core/agent/SurfaceReport.h"
#include "core/grants/Binaries.h"
#include "core/messaging/Inbox.h"
#include "core/network/OAuth.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/store/Bundles.h"
#include "core/surfaces/ShortcutModel.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

#include <cmath>

namespace merrowby {

namespace MCPTools {

namespace {

JSONValue strings(const QStringList& list)
{
    JSONArray out;
    for (const QString& text : list)
        out.emplace_back(text);
    return JSONValue(std::move(out));
}

ToolAnswer saveFailure(const QString& id, const QString& reason)
{
    return {JSONValue({{QStringLiteral("app_id"), id},
                       {QStringLiteral("status"), QStringLiteral("rejected")},
                       {QStringLiteral("reason"), QStringLiteral("error")},
                       {QStringLiteral("message"), QStringLiteral("Couldn't save the app: ") + reason}}),
            false};
}

void merge(JSONObject& answer, const JSONValue& report)
{
    if (const JSONObject* members = report.objectValue())
        for (const JSONObject::Member& member : *members)
            answer.insert(member.key, member.value);
}

QCoro::Task<std::vector<SystemAccess>> missingNow(const Program& program, std::vector<SystemAccess> needed)
{
    if (const auto missing = program.install.missingAccess) {
        // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
        QCoro::Task<std::vector<SystemAccess>> reading = missing(std::move(needed));
        co_return co_await std::move(reading);
    }
    std::vector<SystemAccess> out;
    for (SystemAccess access : needed)
        if (!SystemAccesses::allowedNow(access))
            out.push_back(access);
    co_return out;
}

// What the user still has to do, added to the answer of an install: privacy access, inboxes to
// wire up, keys, sign-ins and settings. Later blocks replace or extend the message of earlier
// ones.
void addStillToDo(const Program& program, JSONObject& answer, const std::vector<SystemAccess>& missing,
                  const RunningApp* app)
{
    if (!missing.empty()) {
        QStringList names, titles;
        for (SystemAccess access : missing) {
            names.append(SystemAccesses::rawValue(access));
            titles.append(SystemAccesses::title(access));
        }
        answer.insert(QStringLiteral("system_access_missing"), strings(names));
        answer.insert(QStringLiteral("system_access_message"),
                      QStringLiteral("Your computer hasn't allowed Merrowby ") + titles.join(QStringLiteral(" and "))
                          + QStringLiteral(" yet. Merrowby is asking the user now; Screen Recording needs a Merrowby "
                                           "restart (the System Access window has a Restart button). Tell the user "
                                           "before their first try."));
    }
    if (!app)
        return;
    const JSONValue& document = app->document();

    if (!Inbox::inboxes(document, Platforms::macos).empty()) {
        answer.insert(QStringLiteral("inboxes"), JSONValue(AgentTools::inboxEntries(program, *app)));
        answer.insert(QStringLiteral("message"),
                      QStringLiteral("Installed. Wire it up: with the user's OK, merge each inbox's hooks_snippet "
                                     "into their Claude Code hooks (e.g. ~/.claude/settings.json), keeping existing "
                                     "hooks. hook_command reads the hook's JSON on stdin and always exits 0. The user "
                                     "can also copy it from the app's Settings."));
    }

    const QStringList connections = app->setup().missingConnections();
    if (!connections.isEmpty()) {
        answer.insert(QStringLiteral("connections_missing"), strings(connections));
        // Secrets here are kept in the user's keyring.
        answer.insert(QStringLiteral("message"), QStringLiteral("Installed. The user now pastes the secret for ")
                                                     + connections.join(QStringLiteral(", "))
                                                     + QStringLiteral(" in the setup sheet; it goes to the keyring. "
                                                                      "Don't ask them for it in chat."));
    }

    const QStringList signIns = app->setup().missingSignIns();
    if (!signIns.isEmpty()) {
        answer.insert(QStringLiteral("sign_ins_missing"), strings(signIns));
        QStringList names;
        for (const QString& key : signIns)
            names.append(OAuth::displayName(key, document));
        // Sign-ins here go through the user's web browser, from the notice on the app's card.
        const QString sentence = QStringLiteral("The user signs in with ") + names.join(QStringLiteral(" and "))
                                 + QStringLiteral(" on the app's card (in their web browser, on this computer). Don't "
                                                  "ask them for a token or password in chat.");
        const JSONValue* message = answer.find(QStringLiteral("message"));
        const std::optional<QString> before = !connections.isEmpty() && message ? message->stringValue() : std::nullopt;
        answer.insert(QStringLiteral("message"), before.value_or(QStringLiteral("Installed.")) + u' ' + sentence);
    }

    const QStringList settings = AppSettings::missing(document, app->setup().settings(), Platforms::macos);
    if (!settings.isEmpty()) {
        answer.insert(QStringLiteral("settings_missing"), strings(settings));
        QString tail;
        if (const JSONValue* message = answer.find(QStringLiteral("message")))
            if (std::optional<QString> text = message->stringValue())
                tail = u' ' + QString(*text).remove(QStringLiteral("Installed. "));
        const QString suffix = signIns.isEmpty() ? QStringLiteral(" The app runs once they finish it.") : QString();
        answer.insert(QStringLiteral("message"), QStringLiteral("Installed. The user now sees a setup sheet for: ")
                                                     + settings.join(QStringLiteral(", ")) + u'.' + suffix + tail);
    }
}

// The approval can't be signed before the keyring gives the integrity key, so the app doesn't run
// yet; the agent hears that it starts by itself once the user unlocks the keyring.
void addKeyringWait(const Library& library, JSONObject& answer, const RunningApp* app)
{
    if (!app || app->approval().grants() || !library.grants().waitsForKeyring())
        return;
    const JSONValue* message = answer.find(QStringLiteral("message"));
    const std::optional<QString> before = message ? message->stringValue() : std::nullopt;
    answer.insert(QStringLiteral("message"),
                  before.value_or(QStringLiteral("Installed.")) + u' '
                      + QStringLiteral("The app starts by itself once the user unlocks the keyring, which Merrowby "
                                       "waits for to sign its approval."));
}

} // namespace

ToolAnswer idTakenAnswer(const QString& id, const Library& library)
{
    const QStringList installed = library.store().installedIDs();
    const QString free = Bundles::freeID(id, QSet<QString>(installed.begin(), installed.end()));
    QString name = id;
    if (const RunningApp* app = library.app(id)) {
        const std::optional<QString> text = app->document()[QStringLiteral("name")].stringValue();
        name = text.value_or(app->id());
    }
    const Issue issue(QStringLiteral("app.app"), QStringLiteral("id_taken"),
                      u'\'' + id + QStringLiteral("' is already installed (") + name
                          + QStringLiteral("). Nothing was changed. For a new app, use another id, e.g. '") + free
                          + QStringLiteral("'. To change ") + name
                          + QStringLiteral(" itself, read it with get_app and send the whole new document to "
                                           "update_app"),
                      QStringList{free});
    return {JSONValue({{QStringLiteral("status"), QStringLiteral("rejected")},
                       {QStringLiteral("reason"), QStringLiteral("id_taken")},
                       {QStringLiteral("issues"), JSONValue::array({issueJSON(issue)})},
                       {QStringLiteral("message"), QStringLiteral("Nothing was installed. '") + id
                                                       + QStringLiteral("' belongs to an installed app.")}}),
            true};
}

QCoro::Task<ToolAnswer> finishInstall(Program& program, InstallPlan plan, QStringList shown)
{
    const QString id = plan.appID;
    Library* library = program.library;
    // The library went while the user was asked: the program is ending.
    if (!library || library != plan.library)
        co_return saveFailure(id, QStringLiteral("Merrowby closed its list of installed apps."));
    const StoreFiles store = library->store();

    // Programs the document runs, pinned where they are now; an update that asks for nothing new
    // keeps the pins the user approved.
    QMap<QString, PinnedBinary> pins = Binaries::pinAll(plan.document, Binaries::searchPath(QDir::homePath()));
    if (plan.newPermissions.isEmpty() && plan.newConnections.isEmpty() && plan.grant)
        for (auto it = plan.grant->binaries.cbegin(); it != plan.grant->binaries.cend(); ++it)
            pins.insert(it.key(), it.value());

    const GrantRecord record =
        GrantRecord(plan.declared, std::floor(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0), plan.source, pins,
                    plan.connectionsUsed, AppFiles::hashes(plan.mergedFiles), false, std::nullopt)
            .keepingAppSenders(plan.grant);

    // Prefilled settings go in before the install, so the app starts with them. What was there
    // before is kept aside: an install that fails before its version is written puts it back.
    std::optional<JSONObject> previousSettings;
    bool settingsSaved = false;
    if (!plan.settings.isEmpty()) {
        previousSettings = store.settings(id);
        JSONObject stored = previousSettings.value_or(JSONObject());
        for (const JSONObject::Member& entry : plan.settings)
            stored.insert(entry.key, entry.value);
        settingsSaved = store.saveSettings(id, stored);
    }

    int64_t version = 0;
    std::optional<QString> failure;
    bool versionWritten = false;
    try {
        version = library->installs().install(plan.data, id, record, plan.source, plan.isNewScratch, plan.files);
    } catch (const InstallError& error) {
        failure = error.message;
        versionWritten = error.version.has_value();
    } catch (const Error& error) {
        failure = error.message;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        // A version written but not loaded stays in the store, and the settings sent with it.
        if (settingsSaved && !versionWritten) {
            if (previousSettings)
                store.saveSettings(id, *previousSettings);
            else
                store.removeSettings(id);
        }
        co_return saveFailure(id, *failure);
    }

    // A later scratch app of this session that needs no more than this installs without a sheet.
    if (plan.client && !shown.isEmpty())
        plan.client->addApproved(QSet<QString>(shown.begin(), shown.end()));

    JSONArray warnings;
    for (const Issue& warning : plan.warnings)
        warnings.push_back(issueJSON(warning));

    if (plan.iconPNG)
        store.saveIcon(id, *plan.iconPNG);
    if (plan.iconInput && plan.iconInput->kind == IconImage::Input::Kind::url) {
        std::optional<QString> unavailable;
        try {
            const auto& fetch = program.install.fetchIcon;
            // Two plain awaits: GCC 12 destroys the result of a co_await inside ?: twice.
            QByteArray png;
            if (fetch)
                png = co_await fetch(plan.iconInput->url);
            else
                png = co_await IconImage::fetch(plan.iconInput->url);
            // Another install of the app may have finished while this one fetched: its icon stays.
            const std::vector<int64_t> versions = store.versionNumbers(id);
            if (!versions.empty() && versions.back() == version)
                store.saveIcon(id, png);
        } catch (const Error& error) {
            unavailable = error.message;
        } catch (const std::exception& error) {
            unavailable = QString::fromUtf8(error.what());
        }
        if (unavailable)
            warnings.push_back(
                issueJSON(Issue(QStringLiteral("icon_image.url"), QStringLiteral("icon_unavailable"),
                                *unavailable + QStringLiteral(". The app uses its SF Symbol instead."))));
    }

    // Where a system gates an access, the agent hears which, and the person is asked without
    // the answer waiting for it.
    const std::vector<SystemAccess> missing = co_await missingNow(program, SystemAccesses::needed(plan.document));
    if (!missing.empty() && program.install.askForMissing)
        program.install.askForMissing(missing, plan.document);

    // The fetch may have let other work run: the app is looked up afresh from here on.
    library = program.library;
    RunningApp* app = library ? library->app(id) : nullptr;
    if (app) {
        app->look().reloadIcon();
        if (const auto& snapshot = library->services().snapshotCardPNG)
            if (const std::optional<QByteArray> png = snapshot(*app))
                store.savePreview(id, *png);
    }
    if (app && program.install.showSetup
        && (app->setup().needsSetup() || !Inbox::inboxes(app->document(), Platforms::macos).empty()
            || !Shortcuts::pending(app->document(), library->choices().shortcutChoices()).empty()))
        program.install.showSetup(*app);

    JSONObject answer{
        {QStringLiteral("app_id"), id},
        {QStringLiteral("status"), QStringLiteral("installed")},
        {QStringLiteral("kind"), store.isScratch(id) ? QStringLiteral("scratch") : QStringLiteral("kept")},
        {QStringLiteral("version"), JSONValue(double(version))},
        {QStringLiteral("warnings"), JSONValue(std::move(warnings))}};
    const Platforms::Analysis analysis(plan.document);
    merge(answer, Platforms::report(analysis));
    merge(answer, SurfaceReport::report(analysis));
    addStillToDo(program, answer, missing, app);
    addKeyringWait(*library, answer, app);
    co_return ToolAnswer{JSONValue(std::move(answer)), false};
}

} // namespace MCPTools
} // namespace merrowby
