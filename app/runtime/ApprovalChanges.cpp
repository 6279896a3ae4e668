#include "app/runtime/ApprovalChanges.h"

#include "core/network/Connections.h"
#include "core/review/AppDiff.h"
#include "core/store/AppFiles.h"
#include "core/text/Unicode.h"

namespace merrowby {

ApprovalChanges ApprovalChanges::of(const QString& id, const JSONValue& document,
                                    const std::optional<GrantRecord>& grants, const std::optional<StoreFiles>& store)
{
    ApprovalChanges changes;
    if (!store)
        return changes;
    changes.changedOutside = store->changedOutside(id);
    // The approval on disk, not the one held: a behaviour change drops the held one.
    if (const std::optional<GrantRecord> approved = store->grants(id))
        if (approved->behaviour && *approved->behaviour != AppDiff::fingerprint(document))
            changes.changedOutside.append(QStringLiteral("app.json"));
    // The connections file is the store's, not the app's: it counts for an app that uses one.
    if (!store->connectionsTrusted() && !Connections::used(document, std::nullopt).isEmpty())
        changes.changedOutside.append(QString(StoreFiles::connectionsFileName));

    if (grants && !grants->files.isEmpty()) {
        const AppFiles::FileSet files = store->files(id);
        QStringList paths = AppFiles::changed(files, grants->files);
        for (auto it = grants->files.cbegin(); it != grants->files.cend(); ++it)
            if (!files.contains(it.key()))
                paths.append(it.key());
        changes.changedFiles = Unicode::sortedByCodePoints(paths);
    }
    return changes;
}

} // namespace merrowby
