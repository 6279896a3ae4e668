/*
 * Holds a copy of the app's stored grants and judges the app as it is now against them. The
 * constructor settles which grants count before it calls `refreshChanges`, because the change
 * lists are computed from the held copy. `setGrants` replaces only that copy and leaves the lists
 * until the next refresh, whereas `noteSandboxedRun` writes the store first and the copy after it.
 */
#include "app/runtime/RunningApproval.h"

#include "app/runtime/ApprovalChanges.h"
#include "app/runtime/Logging.h"
#include "app/runtime/RunningApp.h"
#include "core/review/AppDiff.h"
#include "core/review/TrustKey.h"

#include <algorithm>

namespace merrowby {

RunningApproval::RunningApproval(RunningApp& app) : m_app(app)
{
    if (const std::optional<StoreFiles>& store = app.store()) {
        // An approval of another behaviour than the document's waits for approval again.
        std::optional<GrantRecord> record = store->grants(app.id());
        // A record without a pinned behaviour is kept. A mismatch drops the record from memory
        // only; the store still has it.
        if (record && record->behaviour && *record->behaviour != AppDiff::fingerprint(app.document()))
            record.reset();
        m_grants = std::move(record);
    }
    refreshChanges();
}

void RunningApproval::setGrants(std::optional<GrantRecord> grants)
{
    if (grants == m_grants)
        return;
    m_grants = std::move(grants);
    Q_EMIT grantsChanged();
}

QString RunningApproval::trustKey() const
{
    const QMap<QString, QString> files = m_grants ? m_grants->files : QMap<QString, QString>();
    // The files alone key the cache, since the document stays as loaded.
    if (m_trustKeyCache && m_trustKeyCache->first == files)
        return m_trustKeyCache->second;
    QString key = Sandbox::trustKey(m_app.document(), files);
    m_trustKeyCache = std::make_pair(files, key);
    return key;
}

bool RunningApproval::isTrusted() const
{
    if (!m_grants || !m_grants->trusted)
        return false;
    // `trusted` holds a key, not a yes or no: once the granted files differ, the computed key no
    // longer matches and full access lapses.
    return *m_grants->trusted == trustKey();
}

void RunningApproval::noteSandboxedRun()
{
    const std::optional<StoreFiles>& store = m_app.store();
    // The held mark spares later runs a read of the store.
    if ((m_grants && m_grants->sandboxedRun) || !store)
        return;
    // The stored record is read afresh and changed in one field, so an older held copy can't
    // overwrite it.
    std::optional<GrantRecord> stored = store->grants(m_app.id());
    if (!stored)
        return;
    if (!stored->sandboxedRun) {
        stored->sandboxedRun = true;
        try {
            store->saveGrants(m_app.id(), *stored);
        } catch (const std::exception& error) {
            qCWarning(lcRuntime) << "Couldn't record the sandboxed run of" << m_app.id() << error.what();
            // The held mark stays unset, so the next sandboxed run tries again.
            return;
        }
    }
    if (m_grants) {
        m_grants->sandboxedRun = true;
        Q_EMIT grantsChanged();
    }
}

bool RunningApproval::runsCommands() const
{
    const JSONArray* permissions = m_app.document()["permissions"].arrayValue();
    if (!permissions)
        return false;
    // Entries that aren't text are passed over.
    return std::any_of(permissions->begin(), permissions->end(), [](const JSONValue& entry) {
        const std::optional<QString> text = entry.stringValue();
        return text && (text->startsWith(QLatin1String("cli:")) || text->startsWith(QLatin1String("script:")));
    });
}

void RunningApproval::refreshChanges()
{
    ApprovalChanges changes = ApprovalChanges::of(m_app.id(), m_app.document(), m_grants, m_app.store());
    if (changes.changedOutside != m_changedOutside) {
        m_changedOutside = std::move(changes.changedOutside);
        Q_EMIT changedOutsideChanged();
    }
    if (changes.changedFiles != m_changedFiles) {
        m_changedFiles = std::move(changes.changedFiles);
        Q_EMIT changedFilesChanged();
    }
}

} // namespace merrowby
