/*
 * Puts an app whose files changed before the person again and, on Allow, saves a record matching
 * what was shown. Both reviews take the same path: recompute the app's changes, leave early when
 * there are none or no approval service is set, take the hold, read the files, suspend on the
 * sheet, then save, log and reload. What is needed after the wait is copied into locals
 * beforehand, so `app` isn't touched once the sheet has been asked. Refusing leaves the store as
 * it was.
 */
#include "app/library/LibraryReviews.h"

#include "app/library/Library.h"
#include "app/library/LibraryChanges.h"
#include "app/library/LibrarySync.h"
#include "core/grants/Binaries.h"
#include "core/grants/GrantRecord.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/network/Connections.h"
#include "core/review/AppDiff.h"
#include "core/review/AppDiffChanges.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>

#include <cmath>

namespace merrowby {

namespace {

// The document as the sheet shows it: an object whose "scripts" maps each carried script's name
// to its text.
JSONValue reviewedDocument(const JSONValue& document, const AppFiles::FileSet& files)
{
    JSONObject scripts;
    const AppFiles::FileSet carried = AppFiles::scripts(files);
    for (auto it = carried.cbegin(); it != carried.cend(); ++it)
        scripts.insert(it.key(), QString::fromUtf8(it.value()));
    // A document that isn't an object counts as an empty one, so the scripts still have something
    // to be merged into.
    const JSONValue base = document.objectValue() ? document : JSONValue(JSONObject());
    return base.merging({{QStringLiteral("scripts"), JSONValue(std::move(scripts))}});
}

// Entries that aren't strings are skipped, and a missing or non-array "permissions" gives an empty
// list; order and duplicates stay as written.
QStringList permissionTexts(const JSONValue& document)
{
    QStringList texts;
    if (const JSONArray* permissions = document["permissions"].arrayValue())
        for (const JSONValue& entry : *permissions)
            if (const std::optional<QString> text = entry.stringValue())
                texts.append(*text);
    return texts;
}

} // namespace

LibraryReviews::LibraryReviews(Library& library, StoreFiles& store, LibraryChanges& changes, LibrarySync& sync)
    : m_library(library),
      m_store(store),
      m_changes(changes),
      m_sync(sync)
{}

QCoro::Task<void> LibraryReviews::reviewOutsideChange(RunningApp& app)
{
    const QString id = app.id();
    const JSONValue document = app.document();
    // An app no longer installed (archived while its card stayed open) has nothing to review.
    if (!app.store() || !m_store.isInstalled(id))
        co_return;
    app.approval().refreshChanges();
    const QStringList changedOutside = app.approval().changedOutside();
    if (changedOutside.isEmpty() || !m_library.services().askApproval)
        co_return;
    // Lives in the coroutine's frame, so it lasts through the wait for the person and the reloads
    // at the end.
    const LibraryChanges::Hold hold(m_changes, app);
    if (!hold.held())
        co_return;

    const AppFiles::FileSet files = m_store.files(id);
    const QStringList connections = Connections::used(document, std::nullopt);
    ApprovalRequest request;
    request.document = reviewedDocument(document, files);
    request.from = QStringLiteral("a change outside Merrowby");
    request.connections = connections;
    request.icon = m_store.icon(id);
    // The sheet gets a comparison only when the document itself changed and the store still has an
    // installed version to compare with; a change to the connections file alone leaves `changes`
    // unset.
    if (changedOutside.contains(QStringLiteral("app.json")))
        if (const std::optional<JSONValue> installed = m_store.installedVersion(id))
            request.changes = AppDiff::changes(*installed, document);
    // The library can go while the sheet is open, so `self` is tested before any member is used
    // again.
    const QPointer<Library> self(&m_library);
    const bool allowed = co_await m_library.services().askApproval(std::move(request));
    if (!self || !allowed)
        co_return;

    // Approved afresh: full access and sync end, only the senders carry over.
    const GrantRecord record =
        GrantRecord(permissionTexts(document), std::floor(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0),
                    Origin::user().text(), Binaries::pinAll(document, Binaries::searchPath(QDir::homePath())),
                    connections, AppFiles::hashes(files), false, AppDiff::fingerprint(document))
            .keepingAppSenders(m_store.grants(id));
    // Saved before the reload, which is to find the new approval. Its time is in whole seconds:
    // 1700000000999 ms becomes 1700000000.
    m_store.saveGrants(id, record);
    m_store.clearChangedSettings(id);
    // The connections the sheet listed are taken as they now are. The file is shared, so every
    // other app that waited on it alone starts again too.
    QStringList waitedOnConnections;
    if (changedOutside.contains(QString(StoreFiles::connectionsFileName))) {
        m_store.acceptConnections();
        // Only ids are gathered here; the reloads come after the loop, so the list isn't changed
        // while it is walked.
        for (RunningApp* other : m_library.installedApps())
            if (other->id() != id
                && other->approval().changedOutside().contains(QString(StoreFiles::connectionsFileName)))
                waitedOnConnections.append(other->id());
    }
    // The new record has sync off, so nothing starts and each registered inbox stops: with inboxes
    // "a" and "b", start is empty and stop holds both.
    const QStringList inboxes = DeviceSyncRules::registered(document);
    if (!inboxes.isEmpty())
        m_sync.updateInboxSync(id, {}, QSet<QString>(inboxes.cbegin(), inboxes.cend()));
    m_library.appendEvent(QStringLiteral("integrity.reviewed"), id, std::nullopt, JSONValue(), Origin::user().text());
    m_library.reloadApp(id);
    for (const QString& other : waitedOnConnections)
        m_library.reloadApp(other);
}

QCoro::Task<void> LibraryReviews::reviewScriptChange(RunningApp& app)
{
    const QString id = app.id();
    const JSONValue document = app.document();
    if (!app.store())
        co_return;
    app.approval().refreshChanges();
    const QStringList changedFiles = app.approval().changedFiles();
    if (changedFiles.isEmpty() || !m_library.services().askApproval)
        co_return;
    LibraryChanges::RecordChange change(m_changes, m_store, app);
    if (!change)
        co_return;
    // A reference into `change`, which must therefore outlive the wait and the save below.
    std::optional<GrantRecord>& record = change.record;

    const AppFiles::FileSet files = m_store.files(id);
    QStringList scripts;
    // "scripts/" is 8 characters, so "scripts/sum.js" becomes "script:sum.js". Changed files
    // elsewhere aren't listed in `newOnly`, but they are pinned and logged below all the same.
    for (const QString& path : changedFiles)
        if (path.startsWith(QLatin1String("scripts/")))
            scripts.append(QStringLiteral("script:") + path.mid(8));
    ApprovalRequest request;
    request.document = reviewedDocument(document, files);
    request.from = QStringLiteral("a change on this computer");
    request.newOnly = scripts;
    request.icon = m_store.icon(id);
    const QPointer<Library> self(&m_library);
    const bool allowed = co_await m_library.services().askApproval(std::move(request));
    if (!self || !allowed)
        co_return;

    // Hashes the whole set read before the question, not just the changed paths; the record's
    // other fields stay as they were.
    record->files = AppFiles::hashes(files);
    m_store.saveGrants(id, *record);
    JSONArray changed;
    for (const QString& path : changedFiles)
        changed.push_back(JSONValue(path));
    m_library.appendEvent(QStringLiteral("app.reviewed"), id, std::nullopt, JSONValue(std::move(changed)),
                          Origin::user().text());
    m_library.reloadApp(id);
}

} // namespace merrowby
