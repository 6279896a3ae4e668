#include "app/library/LibraryInstalls.h"

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/library/LibrarySync.h"
#include "app/library/Logging.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/review/AppDiff.h"
#include "core/store/SyncedState.h"

#include <QDateTime>

namespace merrowby {

namespace {

QSet<QString> syncInboxes(const std::optional<JSONValue>& document)
{
    if (!document)
        return {};
    const QStringList names = DeviceSyncRules::registered(*document);
    return QSet<QString>(names.begin(), names.end());
}

QString quoted(const QString& id)
{
    return u'\'' + id + u'\'';
}

// Checked before anything is read or written: a document that is not an object would otherwise
// replace a working version with one that can never load.
JSONValue readDocument(const QByteArray& data, const QString& id)
{
    std::optional<JSONValue> document = JSONValue::parse(data);
    if (!document || !document->objectValue())
        throw InstallError(
            QStringLiteral("The document of %1 isn't a JSON object, so it wasn't installed").arg(quoted(id)),
            std::nullopt);
    return std::move(*document);
}

// The approval completed from the one before it: the behaviour it is pinned to, and what the
// person chose for the app before (trust, sandboxed runs, sync while the app still has something
// to sync and doesn't refuse it).
GrantRecord completedApproval(const GrantRecord& grant, const std::optional<GrantRecord>& old,
                              const JSONValue& document, const QSet<QString>& syncedInboxes)
{
    GrantRecord record = grant;
    record.behaviour = AppDiff::fingerprint(document);
    record.trusted = old ? old->trusted : std::nullopt;
    record.sandboxedRun = old && old->sandboxedRun;
    const JSONValue* syncWord = document.member("sync");
    const bool never = syncWord && syncWord->stringValue() == QStringLiteral("never");
    record.sync = old && old->sync && !never && !syncedInboxes.isEmpty();
    return record;
}

} // namespace

LibraryInstalls::LibraryInstalls(Library& library, StoreFiles& store, LibraryChoices& choices, LibrarySync& sync)
    : m_library(library),
      m_store(store),
      m_choices(choices),
      m_sync(sync)
{}

int64_t LibraryInstalls::install(const QByteArray& data, const QString& id, const GrantRecord& grant,
                                 const QString& via, bool scratch, const AppFiles::FileSet& files)
{
    const JSONValue document = readDocument(data, id);
    const std::optional<GrantRecord> old = m_store.grants(id);
    const RunningApp* held = m_library.app(id);
    const QSet<QString> oldInboxes = held ? syncInboxes(held->document()) : QSet<QString>();
    const QSet<QString> newInboxes = syncInboxes(document);
    const GrantRecord record = completedApproval(grant, old, document, newInboxes);

    // The record goes in with the version: either both are there or neither is.
    const int64_t version = m_store.install(id, data, files, scratch, &record);
    m_store.touch(id, QDateTime::currentDateTimeUtc());
    keepInboxesInStep(id, old, record, oldInboxes, newInboxes);
    recordInstall(id, old, record, version, via);

    std::shared_ptr<RunningApp> fresh = loadInstalled(id, version);
    m_library.takeOver(fresh);
    turnOnInstalled(id, !old);
    m_choices.reconcileWorkspaces();
    m_library.startOrStop(*fresh);
    if (m_library.services().scheduleSharedSync)
        m_library.services().scheduleSharedSync();
    return version;
}

void LibraryInstalls::keepInboxesInStep(const QString& id, const std::optional<GrantRecord>& old,
                                        const GrantRecord& record, const QSet<QString>& oldInboxes,
                                        const QSet<QString>& newInboxes)
{
    // An inbox without a stored token takes no posts: said, not silently left so.
    for (const QString& inbox : newInboxes)
        if (!SyncedState::isInbox(inbox) && !m_store.inboxToken(id, inbox, false))
            qCWarning(lcLibrary, "Merrowby: %s: couldn't store the token of its inbox %s", qUtf8Printable(id),
                      qUtf8Printable(inbox));

    if (old && old->sync) {
        const QSet<QString> start = record.sync ? newInboxes : QSet<QString>();
        QSet<QString> stop = oldInboxes;
        stop.subtract(start);
        // Not awaited: the relay answers in its own time and its failures are its own.
        m_sync.updateInboxSync(id, start, stop);
    }
}

void LibraryInstalls::recordInstall(const QString& id, const std::optional<GrantRecord>& old, const GrantRecord& record,
                                    int64_t version, const QString& via) const
{
    const JSONValue versionData(JSONObject{{QStringLiteral("version"), JSONValue(double(version))}});
    m_library.appendEvent(old ? QStringLiteral("app.updated") : QStringLiteral("app.installed"), id, std::nullopt,
                          versionData, via);
    const QStringList added = Grants::newPermissions(record.granted, old ? old->granted : QStringList());
    if (!added.isEmpty()) {
        JSONArray list;
        for (const QString& permission : added)
            list.push_back(JSONValue(permission));
        m_library.appendEvent(QStringLiteral("permission.granted"), id, std::nullopt, JSONValue(std::move(list)), via);
    }
}

std::shared_ptr<RunningApp> LibraryInstalls::loadInstalled(const QString& id, int64_t version)
{
    std::shared_ptr<RunningApp> fresh = m_library.loadApp(id);
    if (!fresh)
        // Saying so, rather than answering success: the caller would otherwise believe the new
        // version runs while the old one still does.
        throw InstallError(QStringLiteral("Version %1 of %2 was saved, but it couldn't be loaded, so the "
                                          "version before it keeps running")
                               .arg(QString::number(version), quoted(id)),
                           version);
    return fresh;
}

void LibraryInstalls::turnOnInstalled(const QString& id, bool first)
{
    QSet<QString> disabled = m_library.disabled();
    disabled.remove(id);
    m_library.saveDisabled(std::move(disabled));
    if (first) {
        QSet<QString> added = m_library.newApps();
        added.insert(id);
        m_library.setNewApps(std::move(added));
    }
}

} // namespace merrowby
