#include "core/store/Scratch.h"

#include "core/store/StoreFiles.h"

namespace merrowby {

namespace Scratch {

namespace {

QStringList withConnections(QStringList entries, const QStringList& connections)
{
    for (const QString& name : connections)
        entries.append(QStringLiteral("connection:") + name);
    return entries;
}

} // namespace

QStringList stale(const StoreFiles& store, const QDateTime& now)
{
    const double seconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    QStringList found;
    for (const QString& id : store.installedIDs()) {
        if (!store.isScratch(id))
            continue;
        const auto used = store.lastUsed(id);
        if (used && seconds - *used > idleLimit)
            found.append(id);
    }
    return found;
}

QStringList newAccess(const QStringList& declared, const QStringList& connections, const QSet<QString>& held)
{
    QStringList kept;
    for (const QString& entry : withConnections(declared, connections)) {
        if (entry.startsWith(QStringLiteral("script:")) || !held.contains(entry))
            kept.append(entry);
    }
    return kept;
}

QStringList shown(bool scratch, const QStringList& sessionNew, bool isNew, const QStringList& declared,
                  const QStringList& connections, const QStringList& newPermissions, const QStringList& newConnections)
{
    if (scratch)
        return sessionNew;
    if (isNew)
        return withConnections(declared, connections);
    return withConnections(newPermissions, newConnections);
}

} // namespace Scratch
} // namespace merrowby
