// Installing and updating an approved app: the approval completed from the one before, the
// new version written, the sync inboxes' tokens and relay registrations kept in step, the
// install recorded, and the app's live object replaced and started.

#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "app/library/RelayLink.h"
#include "core/actions/Jobs.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Grants.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/network/OAuth.h"
#include "core/review/AppDiff.h"
#include "core/shell/CardStacks.h"
#include "core/store/SyncedState.h"

#include <QDateTime>

#include <algorithm>

namespace merrowby {

namespace {

const QString turnedOffKey = QStringLiteral("turnedOffApps");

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

int64_t Library::install(const QByteArray& data, const QString& id, const GrantRecord& grant, const QString& via,
                         bool scratch, const AppFiles::FileSet& files)
{
    const JSONValue document = readDocument(data, id);
    const std::optional<GrantRecord> old = m_store.grants(id);
    const RunningApp* held = app(id);
    const QSet<QString> oldInboxes = held ? syncInboxes(held->document()) : QSet<QString>();
    const QSet<QString> newInboxes = syncInboxes(document);
    const GrantRecord record = completedApproval(grant, old, document, newInboxes);

    // The record goes in with the version: either both are there or neither is.
    const int64_t version = m_store.install(id, data, files, scratch, &record);
    m_store.touch(id, QDateTime::currentDateTimeUtc());
    keepInboxesInStep(id, old, record, oldInboxes, newInboxes);
    recordInstall(id, old, record, version, via);

    std::shared_ptr<RunningApp> fresh = loadInstalled(id, version);
    takeOver(fresh);
    turnOnInstalled(id, !old);
    reconcileWorkspaces();
    startOrStop(*fresh);
    if (m_services.scheduleSharedSync)
        m_services.scheduleSharedSync();
    return version;
}

void Library::keepInboxesInStep(const QString& id, const std::optional<GrantRecord>& old, const GrantRecord& record,
                                const QSet<QString>& oldInboxes, const QSet<QString>& newInboxes)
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
        updateInboxSync(id, start, stop);
    }
}

void Library::recordInstall(const QString& id, const std::optional<GrantRecord>& old, const GrantRecord& record,
                            int64_t version, const QString& via) const
{
    const JSONValue versionData(JSONObject{{QStringLiteral("version"), JSONValue(double(version))}});
    appendEvent(old ? QStringLiteral("app.updated") : QStringLiteral("app.installed"), id, std::nullopt, versionData,
                via);
    const QStringList added = Grants::newPermissions(record.granted, old ? old->granted : QStringList());
    if (!added.isEmpty()) {
        JSONArray list;
        for (const QString& permission : added)
            list.push_back(JSONValue(permission));
        appendEvent(QStringLiteral("permission.granted"), id, std::nullopt, JSONValue(std::move(list)), via);
    }
}

std::shared_ptr<RunningApp> Library::loadInstalled(const QString& id, int64_t version)
{
    std::shared_ptr<RunningApp> fresh = loadApp(id);
    if (!fresh)
        // Saying so, rather than answering success: the caller would otherwise believe the new
        // version runs while the old one still does.
        throw InstallError(QStringLiteral("Version %1 of %2 was saved, but it couldn't be loaded, so the "
                                          "version before it keeps running")
                               .arg(QString::number(version), quoted(id)),
                           version);
    return fresh;
}

void Library::turnOnInstalled(const QString& id, bool first)
{
    QSet<QString> disabled = m_disabled;
    disabled.remove(id);
    saveDisabled(std::move(disabled));
    if (first) {
        QSet<QString> added = m_newApps;
        added.insert(id);
        setNewApps(std::move(added));
    }
}

void Library::takeOver(std::shared_ptr<RunningApp> fresh)
{
    const QString id = fresh->id();
    if (const std::shared_ptr<RunningApp> old = appHandle(id)) {
        if (!OAuth::changed(old->document(), fresh->document()).isEmpty()) {
            if (m_runtime.signInTokens)
                OAuth::forgetChanged(*m_runtime.signInTokens, old->document(), fresh->document(), id);
            fresh->setup().refreshMissing();
        }
        clearClipboardKeys(old->document(), *fresh);
        old->stop();
        if (AppTimers* clock = old->timers().clock())
            clock->stop();
        if (AppSources* loop = old->sources().loop())
            loop->stop();

        const QStringList granted = fresh->approval().grants() ? fresh->approval().grants()->granted : QStringList();
        if (!granted.contains(QStringLiteral("mic.record")) && m_services.cancelMicRecordings)
            m_services.cancelMicRecordings(id);
        if (!granted.contains(QStringLiteral("screen.record")))
            stopScreenRecording(id);
        // A hold belongs to the version that asked for it: an update lets it go, as a reload of
        // the same document doesn't.
        const bool updated = old->document() != fresh->document();
        if ((updated || !granted.contains(QStringLiteral("power.control"))) && m_services.forgetAwake)
            m_services.forgetAwake(id);
        CardStacks::shared().reset(id);
        Jobs::shared().reset(id);
    }
    place(std::move(fresh));
}

void Library::saveDisabled(QSet<QString> disabled)
{
    setDisabled(std::move(disabled));
    QStringList sorted(m_disabled.begin(), m_disabled.end());
    std::sort(sorted.begin(), sorted.end());
    writeList(turnedOffKey, sorted);
}

} // namespace merrowby
