#pragma once

// Exporting one installed app from the program's windows: a save chooser proposes "<id>.quillet"
// (or "<id>.quillet.json"), and the chosen file receives the bundle as the store holds it,
// written whole or not at all (core/store's BundleFiles, the one export of the program). A
// folder chosen as the target is refused. Success is logged as "app.exported" by the user; a
// failure shows the program's notice "Couldn't export <name>" with the reason, and logs nothing.
//
// Main thread only.
//
//   co_await AppExport::exportApp(library, "tea", /*asJSON=*/false, AppExport::desktop(windows));

#include "core/base/Result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

class Library;
class StoreFiles;
struct WindowContext;

namespace AppExport {

// What the export asks of the desktop.
struct Desktop {
    // The save chooser: the proposed file name, whether it is the JSON form, its title ("Export "
    // and the app's name) and the message it shows inside; the chosen path, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString name, bool asJSON, QString title, QString message)>
        choose;
    // The program's notice: its title and its detail.
    std::function<QCoro::Task<void>(QString title, QString detail)> warn;
};

// The portal's (else Qt's) save chooser and the program's question panel.
Desktop desktop(const WindowContext& windows);

// "Exports the app and its files only: no settings, data, grants or keys."
QString message();
// The chooser's title: "Export " and the app's shown name.
QString title(const QString& shownName);

// Writes the app's bundle to `path` and logs "app.exported" with via "user"; the reason on a
// failure (nothing logged then).
Result<> write(const StoreFiles& store, const QString& id, bool asJSON, const QString& path, const QDateTime& now);

// Asks where, then writes; a cancelled chooser does nothing.
QCoro::Task<void> exportApp(Library& library, QString id, bool asJSON, Desktop desktop);

} // namespace AppExport
} // namespace merrowby
