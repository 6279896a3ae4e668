#pragma once

// What changed in an installed app since the person approved it: carried files that differ
// from the hashes pinned at approval, and protected files changed outside the program (with
// "app.json" when the document's behaviour is no longer the approved one, and "connections.json"
// when the store's connections file was changed outside and the app uses a connection).

#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/store/StoreFiles.h"

#include <QStringList>

#include <optional>

namespace merrowby {

struct ApprovalChanges {
    QStringList changedFiles;   // pinned paths gone, new, or with another hash; ascending
    QStringList changedOutside; // protected files whose integrity code no longer matches

    // `grants` is the app's approval as the running app holds it; `store` none: nothing changed.
    static ApprovalChanges of(const QString& id, const JSONValue& document, const std::optional<GrantRecord>& grants,
                              const std::optional<StoreFiles>& store);
};

} // namespace merrowby
