#pragma once

// The Settings window's Storage pane: how much room the photos and files cards keep take on this
// computer, in total and per card with its trash, whether they follow the card to the person's
// other devices, and per card "Show in File Manager", "Empty Trash" (at once) and "Delete Files…"
// (after a question the host asks with `deleteTitle` and `deleteMessage`). Nothing is cached:
// the host measures the folders again on every redraw, and after each operation.
//
//   StorageSettings pane{StorageSettings::measure(store, faces), plan ? plan->keptLine() : {}, handlers};
//   host.setView(pane.body());

#include "core/shell/AppLook.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class StoreFiles;

namespace view {
class View;
}

struct StorageSettings {
    struct Row {
        AppFace face;
        qsizetype files = 0;
        qint64 bytes = 0;
        qsizetype trashFiles = 0;
        qint64 trashBytes = 0;
    };
    struct Handlers {
        std::function<void(const QString& id)> showFolder;
        std::function<void(const QString& id)> emptyTrash;
        std::function<void(const QString& id)> deleteFiles; // asks first
    };

    std::vector<Row> rows;
    std::optional<QString> keptLine; // the plan's line on kept files; none without a plan or line
    Handlers handlers;

    // One row per installed app (in the order given) that keeps a file or has one in its trash;
    // an app without a store, or whose folder is missing or unreadable, has none.
    static std::vector<Row> measure(const StoreFiles& store, const std::vector<AppFace>& apps);
    static qint64 total(const std::vector<Row>& rows);
    // "3 files, 1.2 MB", then " · trash 1, 20 KB" when the trash holds a file.
    static QString usageLine(const Row& row);
    static QString deleteTitle(const std::optional<QString>& name);
    static QString deleteMessage();

    // Removes the card's trash and logs "files.trash_emptied"; its deletions owed to the site wait
    // for the next sync. Files that can't be removed stay, logged all the same.
    static void emptyTrash(const StoreFiles& store, const QString& id, const QDateTime& now);
    // Removes every file the card keeps, its trash too, and logs "files.deleted".
    static void deleteFiles(const StoreFiles& store, const QString& id, const QDateTime& now);

    view::View body() const;
};

} // namespace merrowby
