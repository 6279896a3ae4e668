#pragma once

// The Dashboard's workspaces: which apps have a tile, in which order and size, and per column
// count in which column. Kept in one file, "workspaces.json" in the store root. The edits are
// pure functions over these values; the library keeps the current file, applies them to the
// home workspace (the first live one) and saves.
//
// Every operation keeps what it does not change: names, symbols, order, `rev` and `deleted_at`
// are carried through, so a file written by a newer program loses nothing here.

#include "core/shell/TileMove.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

class StoreFiles;

struct Workspace {
    struct Tile {
        QString app;
        QString from = QStringLiteral("local"); // where it was added
        std::optional<QString> device;          // the device it was added on
        QString size = QStringLiteral("s");     // "s", "m" or "l"
        friend bool operator==(const Tile&, const Tile&) = default;
    };

    QString id;
    QString name = QStringLiteral("Home");
    QString symbol = QStringLiteral("square.grid.2x2");
    double order = 1;
    std::vector<Tile> tiles;
    // Column count (in decimal) → app id → column chosen for it.
    QMap<QString, QMap<QString, int>> layouts;
    qint64 rev = 0;
    double updated_at = 0; // whole seconds since 1970
    std::optional<double> deleted_at;
    std::optional<bool> untouched; // true on the default workspace until its first edit

    bool isLive() const { return !deleted_at.has_value(); }
    bool hasTile(const QString& app) const;

    friend bool operator==(const Workspace&, const Workspace&) = default;
};

struct WorkspacesFile {
    qint64 version = 1;
    std::vector<Workspace> workspaces; // live and deleted, in file order
    QStringList seen;                  // apps that were given a tile automatically once

    // The first live workspace, or none.
    std::optional<Workspace> home() const;
    // Two or more live workspaces.
    bool showsWorkspaceName() const;

    friend bool operator==(const WorkspacesFile&, const WorkspacesFile&) = default;
};

// A counter that tells whether a delayed step still belongs to the latest request.
struct ReopenGuard {
    qint64 latest = 0;

    qint64 begin() { return ++latest; }
    void cancel() { ++latest; }
    bool isLatest(qint64 token) const { return token == latest; }
};

namespace Workspaces {

// The accepted tile sizes, in order.
const QStringList& sizes();

// A workspace's time stamp: whole seconds since 1970, rounded down.
double stamp(const QDateTime& now);

// MARK: The file

inline const QString fileName = QStringLiteral("workspaces.json");
// "workspaces.unreadable-" + whole seconds + ".json".
QString setAsideName(const QDateTime& now);

// Reads the file's bytes. None when they are not JSON or the top level is not an object;
// otherwise what could be read, with the format's defaults for values of the wrong kind.
std::optional<WorkspacesFile> decode(const QByteArray& bytes);
// Whether reading those bytes lost entries: whole workspaces or tiles that could not be read.
bool lostEntries(const QByteArray& bytes, const WorkspacesFile& read);
// The file as stored: indented, keys sorted.
QByteArray encode(const WorkspacesFile& file);

// The store's workspaces. Never fails: a missing file gives an empty one; an unreadable one is
// moved aside under setAsideName (the next save writes a fresh file in its place); a readable
// one that lost entries is copied aside and stays where it is. The result is cleaned.
WorkspacesFile load(const StoreFiles& store, const QDateTime& now);
// Writes the file atomically through the store's writer; a failure leaves the old file.
void save(const StoreFiles& store, const WorkspacesFile& file);

// Tidied: a tile whose app had a tile earlier goes, a size outside `sizes` becomes "s", a
// negative column goes from every layout map. Time stamps stay.
WorkspacesFile cleaned(const WorkspacesFile& file);

// MARK: Edits

// Brings the tiles in step with the installed apps: a default workspace when none is live,
// then a tile on the home workspace for every installed app not yet seen.
WorkspacesFile reconciled(const WorkspacesFile& file, const QStringList& installed, const QString& device,
                          const QDateTime& now);
// Forgets an archived app: out of `seen`, and out of every workspace's tiles and layouts.
WorkspacesFile removingApp(const WorkspacesFile& file, const QString& app);

Workspace setSize(const Workspace& workspace, const QString& app, const QString& size, const QDateTime& now);
Workspace removing(const Workspace& workspace, const QString& app, const QDateTime& now);
Workspace adding(const Workspace& workspace, const QString& app, const QString& device, const QDateTime& now);
// Swaps the app's tile with its neighbour `by` places away in the shown order (the nearest in
// the same stored column, when the layout of `columnCount` holds one for the app).
Workspace moving(const Workspace& workspace, const QString& app, int by, const QStringList& shown,
                 std::optional<int> columnCount, const QDateTime& now);
// Applies a tile drag: the arranged tiles take each other's places, the others stay, and the
// columns are stored under `columnCount`.
Workspace arranging(const Workspace& workspace, const TileArrangement& arrangement, int columnCount,
                    const QDateTime& now);
Workspace reset(const Workspace& workspace, const QStringList& installed, const QString& device, const QDateTime& now);
// The installed apps without a tile, in the given order.
QStringList addable(const Workspace& workspace, const QStringList& installed);

} // namespace Workspaces
} // namespace merrowby
