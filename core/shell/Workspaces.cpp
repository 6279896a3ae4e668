/*
 * Reads, repairs, edits and writes the stored workspaces. `load` runs the bytes through `decode`,
 * keeps a copy aside when `lostEntries` finds something missing, and returns the `cleaned` result;
 * `save` writes what it is given through `encode`. The edits in between change nothing in place:
 * each takes a workspace or a whole file and returns a new value, which the caller has to put back
 * and save. App ids tie the parts together, as they name the tiles, the keys of each layout and
 * the entries of `seen`, the list that tells `reconciled` which installed apps are new.
 */
#include "core/shell/Workspaces.h"

#include "core/store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// A whole JSON number that fits the integer type; none for anything else.
template <typename Int>
std::optional<Int> integer(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    const std::optional<int64_t> whole = value->intValue();
    // The range is checked before the cast, so 3000000000 read as an int gives none and not a
    // wrapped number.
    if (!whole || *whole < std::numeric_limits<Int>::min() || *whole > std::numeric_limits<Int>::max())
        return std::nullopt;
    return Int(*whole);
}

std::optional<QString> text(const JSONValue* value)
{
    // A null pointer stands for a missing member, so the result of a lookup can be passed straight
    // in.
    return value ? value->stringValue() : std::nullopt;
}

std::optional<double> number(const JSONValue* value)
{
    return value ? value->numberValue() : std::nullopt;
}

// Only `app` is required; the other members fall back to defaults. A size is taken as written
// here, and `cleaned` later turns an unknown one into "s".
std::optional<Workspace::Tile> readTile(const JSONValue& element)
{
    const std::optional<QString> app = text(element.member(QStringLiteral("app")));
    if (!element.isObject() || !app)
        return std::nullopt;
    Workspace::Tile tile;
    tile.app = *app;
    tile.from = text(element.member(QStringLiteral("from"))).value_or(QStringLiteral("local"));
    tile.device = text(element.member(QStringLiteral("device")));
    tile.size = text(element.member(QStringLiteral("size"))).value_or(QStringLiteral("s"));
    return tile;
}

// "layouts": an object of objects of integers; one value of another kind anywhere makes the
// whole of it count as absent.
QMap<QString, QMap<QString, int>> readLayouts(const JSONValue* value)
{
    QMap<QString, QMap<QString, int>> layouts;
    const JSONObject* outer = value ? value->objectValue() : nullptr;
    if (!outer)
        return {};
    for (const JSONObject::Member& count : *outer) {
        const JSONObject* inner = count.value.objectValue();
        if (!inner)
            return {};
        // This creates the entry even when the inner object is empty, so a stored layout without
        // columns still counts as a layout and `readWorkspace` does not turn to the earlier form.
        QMap<QString, int>& columns = layouts[count.key];
        for (const JSONObject::Member& entry : *inner) {
            const std::optional<int> column = integer<int>(&entry.value);
            if (!column)
                return {};
            columns.insert(entry.key, *column);
        }
    }
    return layouts;
}

// The layout of files that kept one column count per workspace and the column on each tile.
QMap<QString, QMap<QString, int>> earlierLayout(const JSONValue& object)
{
    // With columns 3 and tiles a in column 0 and b in column 2, the result is one layout "3"
    // holding a: 0 and b: 2. When an app appears twice its first usable column counts.
    const std::optional<qint64> columns = integer<qint64>(object.member(QStringLiteral("columns")));
    const JSONValue* tiles = object.member(QStringLiteral("tiles"));
    const JSONArray* elements = tiles ? tiles->arrayValue() : nullptr;
    if (!columns || !elements)
        return {};
    QMap<QString, int> map;
    for (const JSONValue& element : *elements) {
        const std::optional<QString> app = text(element.member(QStringLiteral("app")));
        const std::optional<int> column = integer<int>(element.member(QStringLiteral("column")));
        if (element.isObject() && app && column && !map.contains(*app))
            map.insert(*app, *column);
    }
    if (map.isEmpty())
        return {};
    return {{QString::number(*columns), map}};
}

std::optional<Workspace> readWorkspace(const JSONValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    Workspace w;
    w.id = text(element.member(QStringLiteral("id"))).value_or(QString());
    // A missing id, or one that is not a string, is replaced by a new one. That id differs on
    // every read until the workspace is saved.
    if (!element.member(QStringLiteral("id")) || !element.member(QStringLiteral("id"))->isString())
        w.id = newID();
    w.name = text(element.member(QStringLiteral("name"))).value_or(QStringLiteral("Home"));
    w.symbol = text(element.member(QStringLiteral("symbol"))).value_or(QStringLiteral("square.grid.2x2"));
    w.order = number(element.member(QStringLiteral("order"))).value_or(1);
    if (const JSONValue* tiles = element.member(QStringLiteral("tiles")); tiles && tiles->isArray()) {
        // An element that is no usable tile is skipped without stopping the rest; `lostEntries`
        // notices it later by the count.
        for (const JSONValue& t : *tiles->arrayValue()) {
            if (std::optional<Workspace::Tile> tile = readTile(t))
                w.tiles.push_back(std::move(*tile));
        }
    }
    w.layouts = readLayouts(element.member(QStringLiteral("layouts")));
    // This also applies when "layouts" was present but malformed, since `readLayouts` returns an
    // empty map for that.
    if (w.layouts.isEmpty())
        w.layouts = earlierLayout(element);
    w.rev = integer<qint64>(element.member(QStringLiteral("rev"))).value_or(0);
    w.updated_at = number(element.member(QStringLiteral("updated_at"))).value_or(0);
    w.deleted_at = number(element.member(QStringLiteral("deleted_at")));
    if (const JSONValue* untouched = element.member(QStringLiteral("untouched")))
        w.untouched = untouched->boolValue();
    return w;
}

JSONValue tileValue(const Workspace::Tile& tile)
{
    JSONObject o{{"app", tile.app}, {"from", tile.from}, {"size", tile.size}};
    if (tile.device)
        o.insert(QStringLiteral("device"), *tile.device);
    return JSONValue(std::move(o));
}

JSONValue workspaceValue(const Workspace& w)
{
    JSONArray tiles;
    for (const Workspace::Tile& tile : w.tiles)
        tiles.push_back(tileValue(tile));
    JSONObject layouts;
    for (auto count = w.layouts.begin(); count != w.layouts.end(); ++count) {
        JSONObject columns;
        for (auto entry = count.value().begin(); entry != count.value().end(); ++entry)
            columns.insert(entry.key(), entry.value());
        layouts.insert(count.key(), JSONValue(std::move(columns)));
    }
    // `rev` goes out as a double, which holds whole numbers exactly up to 2^53. The optional
    // members below are written only when set, so an absent one is still absent after the next
    // read.
    JSONObject o{{"id", w.id},
                 {"name", w.name},
                 {"symbol", w.symbol},
                 {"order", w.order},
                 {"tiles", JSONValue(std::move(tiles))},
                 {"layouts", JSONValue(std::move(layouts))},
                 {"rev", double(w.rev)},
                 {"updated_at", w.updated_at}};
    if (w.deleted_at)
        o.insert(QStringLiteral("deleted_at"), *w.deleted_at);
    if (w.untouched)
        o.insert(QStringLiteral("untouched"), *w.untouched);
    return JSONValue(std::move(o));
}

// An edited copy: the time of the edit, and no longer untouched.
Workspace touched(Workspace w, const QDateTime& now)
{
    // The stamp is in whole seconds, so two edits within the same second carry the same time.
    w.updated_at = Workspaces::stamp(now);
    w.untouched.reset();
    return w;
}

Workspace::Tile localTile(const QString& app, const QString& device)
{
    return Workspace::Tile{app, QStringLiteral("local"), device, QStringLiteral("s")};
}

// Goes through the layouts of all column counts. A column left behind would apply again if the app
// were added back later.
void forgetColumns(Workspace& w, const QString& app)
{
    for (auto it = w.layouts.begin(); it != w.layouts.end(); ++it)
        it.value().remove(app);
}

// Gives the position of the first tile with this app, or -1, which callers must check before they
// use it as an index.
qsizetype tileIndex(const Workspace& w, const QString& app)
{
    for (size_t i = 0; i < w.tiles.size(); ++i) {
        if (w.tiles[i].app == app)
            return qsizetype(i);
    }
    return -1;
}

} // namespace

bool Workspace::hasTile(const QString& app) const
{
    return tileIndex(*this, app) >= 0;
}

std::optional<Workspace> WorkspacesFile::home() const
{
    // The first live workspace in list order is home; its `order` member plays no part.
    // `reconciled` looks for home in the same way, and the two must agree.
    for (const Workspace& w : workspaces) {
        if (w.isLive())
            return w;
    }
    return std::nullopt;
}

bool WorkspacesFile::showsWorkspaceName() const
{
    int live = 0;
    for (const Workspace& w : workspaces)
        live += w.isLive() ? 1 : 0;
    return live >= 2;
}

namespace Workspaces {

const QStringList& sizes()
{
    static const QStringList names{"s", "m", "l"};
    return names;
}

double stamp(const QDateTime& now)
{
    // Rounds down: 1700000000999 milliseconds give 1700000000. As the result is whole,
    // `setAsideName` loses nothing when it casts it to an integer.
    return std::floor(double(now.toMSecsSinceEpoch()) / 1000.0);
}

QString setAsideName(const QDateTime& now)
{
    return QStringLiteral("workspaces.unreadable-%1.json").arg(qint64(stamp(now)));
}

// Gives none only when the bytes are not a JSON object. Damaged entries inside a readable object
// are dropped or given defaults, so a result does not mean that everything was read.
std::optional<WorkspacesFile> decode(const QByteArray& bytes)
{
    const std::optional<JSONValue> json = JSONValue::parse(bytes);
    if (!json || !json->isObject())
        return std::nullopt;
    WorkspacesFile file;
    file.version = integer<qint64>(json->member(QStringLiteral("version"))).value_or(1);
    if (const JSONValue* list = json->member(QStringLiteral("workspaces")); list && list->isArray()) {
        for (const JSONValue& element : *list->arrayValue()) {
            if (std::optional<Workspace> w = readWorkspace(element))
                file.workspaces.push_back(std::move(*w));
        }
    }
    bool seenRead = false;
    if (const JSONValue* seen = json->member(QStringLiteral("seen")); seen && seen->isArray()) {
        seenRead = true;
        for (const JSONValue& id : *seen->arrayValue()) {
            if (!id.isString()) {
                seenRead = false;
                break;
            }
            file.seen.append(*id.stringValue());
        }
    }
    // Without a list made up of strings alone, the apps that have tiles count as seen. Otherwise
    // `reconciled` would take an app on another workspace for a new one and add it to home as
    // well. An empty array is a valid list and stays empty. The clear drops strings read before
    // the bad element.
    if (!seenRead) {
        file.seen.clear();
        for (const Workspace& w : file.workspaces) {
            for (const Workspace::Tile& tile : w.tiles)
                file.seen.append(tile.app);
        }
    }
    return file;
}

// Compares counts, not contents. `read` has to come straight from `decode`: `cleaned` removes
// duplicate tiles, and the lower count would look like a loss.
bool lostEntries(const QByteArray& bytes, const WorkspacesFile& read)
{
    const std::optional<JSONValue> json = JSONValue::parse(bytes);
    if (!json || !json->isObject())
        return true;
    const JSONValue* list = json->member(QStringLiteral("workspaces"));
    if (!list)
        return false;
    if (!list->isArray() || list->arrayValue()->size() != read.workspaces.size())
        return true;
    // Two workspaces written with 3 and 2 tiles make 5; if one tile had no app, only 4 were kept
    // and the answer is true.
    size_t written = 0, kept = 0;
    for (const JSONValue& element : *list->arrayValue()) {
        const JSONValue* tiles = element.isObject() ? element.member(QStringLiteral("tiles")) : nullptr;
        if (tiles && tiles->isArray())
            written += tiles->arrayValue()->size();
    }
    for (const Workspace& w : read.workspaces)
        kept += w.tiles.size();
    return written != kept;
}

QByteArray encode(const WorkspacesFile& file)
{
    JSONArray workspaces;
    for (const Workspace& w : file.workspaces)
        workspaces.push_back(workspaceValue(w));
    JSONArray seen;
    for (const QString& id : file.seen)
        seen.push_back(id);
    const JSONValue value{{"version", double(file.version)},
                          {"workspaces", JSONValue(std::move(workspaces))},
                          {"seen", JSONValue(std::move(seen))}};
    return StoreFiles::encodeStored(value, true);
}

namespace {

// A name in the root for a set-aside copy that no earlier copy holds, so one copy never
// replaces another made in the same second.
QString freeSetAsidePath(const QDir& root, const QDateTime& now)
{
    const QString base = setAsideName(now);
    QString path = root.filePath(base);
    // `exists` follows links and is false for a dangling one, yet the name is taken, hence the
    // second test. Chopping 5 characters removes ".json", so workspaces.unreadable-1700000000.json
    // is followed by workspaces.unreadable-1700000000-2.json, then -3.
    for (int n = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++n)
        path = root.filePath(base.chopped(5) + QStringLiteral("-%1.json").arg(n));
    return path;
}

} // namespace

WorkspacesFile load(const StoreFiles& store, const QDateTime& now)
{
    const QDir root(store.root);
    const QString path = root.filePath(fileName);
    const QFileInfo info(path);
    // Only a path with nothing at it, not even a dangling link, counts as a first start.
    if (!info.exists() && !info.isSymLink())
        return WorkspacesFile();

    // A failed read and undecodable bytes both leave `read` empty and take the same way out.
    const std::optional<QByteArray> bytes = store.read(path);
    const std::optional<WorkspacesFile> read = bytes ? decode(*bytes) : std::nullopt;
    if (!read) {
        // Moved aside, not left for the next save to overwrite: the old contents stay there.
        const QString aside = freeSetAsidePath(root, now);
        // When the rename fails but the bytes were read, they are written under the aside name as
        // a copy.
        if (!QFile::rename(path, aside) && bytes)
            store.write(*bytes, aside);
        return WorkspacesFile();
    }
    // The file itself stays in place, but the next save writes only what was read, so the full
    // bytes are copied first. This has to compare `*read` before it is cleaned.
    if (lostEntries(*bytes, *read))
        store.write(*bytes, freeSetAsidePath(root, now));
    return cleaned(*read);
}

void save(const StoreFiles& store, const WorkspacesFile& file)
{
    store.write(encode(file), QDir(store.root).filePath(fileName));
}

WorkspacesFile cleaned(const WorkspacesFile& file)
{
    WorkspacesFile result = file;
    for (Workspace& w : result.workspaces) {
        std::vector<Workspace::Tile> tiles;
        // The list starts afresh for each workspace: an app may have a tile on several workspaces
        // but only one on each, and the first one wins.
        QStringList apps;
        for (Workspace::Tile tile : w.tiles) {
            if (apps.contains(tile.app))
                continue;
            apps.append(tile.app);
            if (!sizes().contains(tile.size))
                tile.size = QStringLiteral("s");
            tiles.push_back(std::move(tile));
        }
        w.tiles = std::move(tiles);
        for (auto it = w.layouts.begin(); it != w.layouts.end(); ++it) {
            // An app with a negative column loses its entry for that column count only; its tile
            // stays.
            it.value().removeIf([](const auto& entry) { return entry.value() < 0; });
        }
    }
    return result;
}

WorkspacesFile reconciled(const WorkspacesFile& file, const QStringList& installed, const QString& device,
                          const QDateTime& now)
{
    WorkspacesFile result = file;
    // Ensures a home before any app is added, as the code below uses `home` without a null check.
    // The new workspace goes to the front, ahead of those that are not live.
    if (!result.home()) {
        Workspace fresh;
        fresh.id = newID();
        fresh.updated_at = stamp(now);
        fresh.untouched = true;
        result.workspaces.insert(result.workspaces.begin(), std::move(fresh));
    }
    // The pointer is taken only after the insert above, which moves the elements. The loop below
    // changes home's tiles but not the list of workspaces, so the pointer stays valid.
    Workspace* home = nullptr;
    for (Workspace& w : result.workspaces) {
        if (w.isLive()) {
            home = &w;
            break;
        }
    }
    // An app in `seen` is passed over even when it has no tile, so a tile the user removed does
    // not come back. Tiles added here leave `updated_at` and `untouched` as they were, unlike
    // those from `adding`.
    for (const QString& app : installed) {
        if (result.seen.contains(app))
            continue;
        result.seen.append(app);
        if (!home->hasTile(app))
            home->tiles.push_back(localTile(app, device));
    }
    return result;
}

WorkspacesFile removingApp(const WorkspacesFile& file, const QString& app)
{
    WorkspacesFile result = file;
    // Forgetting the app here makes a later install count as new, so `reconciled` gives it a tile
    // again. `removeAll` matters because a list rebuilt by `decode` can name an app more than
    // once.
    result.seen.removeAll(app);
    for (Workspace& w : result.workspaces) {
        std::erase_if(w.tiles, [&](const Workspace::Tile& t) { return t.app == app; });
        forgetColumns(w, app);
    }
    return result;
}

Workspace setSize(const Workspace& workspace, const QString& app, const QString& size, const QDateTime& now)
{
    // An unknown size returns the workspace as it was, with its old time.
    if (!sizes().contains(size))
        return workspace;
    Workspace w = touched(workspace, now);
    for (Workspace::Tile& tile : w.tiles) {
        if (tile.app == app)
            tile.size = size;
    }
    return w;
}

// Takes the app off this workspace only. The file's `seen` still names it, which keeps
// `reconciled` from adding it back; `removingApp` is the one that clears that too.
Workspace removing(const Workspace& workspace, const QString& app, const QDateTime& now)
{
    Workspace w = touched(workspace, now);
    std::erase_if(w.tiles, [&](const Workspace::Tile& t) { return t.app == app; });
    forgetColumns(w, app);
    return w;
}

Workspace adding(const Workspace& workspace, const QString& app, const QString& device, const QDateTime& now)
{
    // Keeps to one tile per app, and leaves the time alone when there is nothing to add.
    if (workspace.hasTile(app))
        return workspace;
    Workspace w = touched(workspace, now);
    w.tiles.push_back(localTile(app, device));
    return w;
}

Workspace moving(const Workspace& workspace, const QString& app, int by, const QStringList& shown,
                 std::optional<int> columnCount, const QDateTime& now)
{
    const qsizetype position = shown.indexOf(app);
    if (position < 0)
        return workspace;
    // The sum is formed in 64 bits, so a large `by` cannot overflow. A target past either end
    // leaves the workspace unchanged.
    const qint64 target = qint64(position) + by;
    if (target < 0 || target >= shown.size())
        return workspace;
    QString neighbour = shown.at(qsizetype(target));

    const QString key = columnCount ? QString::number(*columnCount) : QString();
    const auto map = workspace.layouts.constFind(key);
    const bool hasMap = map != workspace.layouts.constEnd();
    if (hasMap && map->contains(app)) {
        const int column = map->value(app);
        const qsizetype step = by < 0 ? -1 : 1;
        // Looks in the direction of `by` for the nearest shown app in the same column; without
        // one, the neighbour in plain order stays. With a, b, c, d in columns 0, 1, 0, 1, moving a
        // by 1 passes over b and swaps it with c.
        for (qsizetype i = position + step; i >= 0 && i < shown.size(); i += step) {
            if (map->contains(shown.at(i)) && map->value(shown.at(i)) == column) {
                neighbour = shown.at(i);
                break;
            }
        }
    }

    // `shown` comes from the caller and may name apps without a tile here, so both positions are
    // checked before the swap.
    const qsizetype from = tileIndex(workspace, app), to = tileIndex(workspace, neighbour);
    if (from < 0 || to < 0)
        return workspace;
    Workspace w = touched(workspace, now);
    std::swap(w.tiles[size_t(from)], w.tiles[size_t(to)]);
    if (hasMap) {
        QMap<QString, int>& columns = w.layouts[key];
        // Both columns are read before either is removed, so that they can be exchanged. If only
        // one app had a column, the other takes it over and the first is left without.
        const std::optional<int> a = columns.contains(app) ? std::optional<int>(columns.value(app)) : std::nullopt;
        const std::optional<int> b =
            columns.contains(neighbour) ? std::optional<int>(columns.value(neighbour)) : std::nullopt;
        columns.remove(app);
        columns.remove(neighbour);
        if (b)
            columns.insert(app, *b);
        if (a)
            columns.insert(neighbour, *a);
    }
    return w;
}

Workspace arranging(const Workspace& workspace, const TileArrangement& arrangement, int columnCount,
                    const QDateTime& now)
{
    Workspace w = touched(workspace, now);
    std::vector<Workspace::Tile> arranged;
    // Looks tiles up in `workspace`, not in the copy being changed, and skips apps that have no
    // tile.
    for (const QString& app : arrangement.order) {
        const qsizetype i = tileIndex(workspace, app);
        if (i >= 0)
            arranged.push_back(workspace.tiles[size_t(i)]);
    }
    size_t next = 0;
    // The named tiles are dealt out in their new order over the slots they held, and the rest keep
    // their places. Tiles a, x, b, c with the order c, a, b become c, x, a, b.
    for (Workspace::Tile& tile : w.tiles) {
        if (arrangement.order.contains(tile.app) && next < arranged.size())
            tile = arranged[next++];
    }
    // Only the layout for this column count changes, and apps the arrangement does not mention
    // keep their column in it.
    QMap<QString, int>& columns = w.layouts[QString::number(columnCount)];
    for (auto it = arrangement.columns.begin(); it != arrangement.columns.end(); ++it)
        columns.insert(it.key(), it.value());
    return w;
}

Workspace reset(const Workspace& workspace, const QStringList& installed, const QString& device, const QDateTime& now)
{
    Workspace w = touched(workspace, now);
    w.tiles.clear();
    for (const QString& app : installed) {
        // Checks the tiles added so far, so an app listed twice in `installed` gets one tile. The
        // id, name, symbol and order of the workspace stay.
        if (!w.hasTile(app))
            w.tiles.push_back(localTile(app, device));
    }
    w.layouts.clear();
    return w;
}

QStringList addable(const Workspace& workspace, const QStringList& installed)
{
    QStringList result;
    // Goes by tiles alone and not by `seen`, so an app the user took off can be offered again, in
    // the order of `installed`.
    for (const QString& app : installed) {
        if (!workspace.hasTile(app))
            result.append(app);
    }
    return result;
}

} // namespace Workspaces
} // namespace merrowby
