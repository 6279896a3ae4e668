/*
 * Turns a width into a rectangle for each tile and keeps the columns steady from one pass to the
 * next. The arrangement is built in stages: a key describes the tiles, the starting columns come
 * from the cache, a saved placement or a fresh assignment, and the tiles are then stacked in those
 * columns. While a tile is lifted, a second stacking of the preview replaces the frames of the
 * others. Copies of a grid share one cache through its pointer, so what a committing pass stores
 * is seen by the next one. Passes without commit leave both the cache and the saved placements as
 * they were.
 */
#include "core/shell/TileGrid.h"

#include "core/shell/DashboardGrid.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// A missing reader or a value of another type gives an empty list, so load finds nothing and save
// starts afresh.
QVariantList readList(const TilePlacements& store)
{
    if (!store.read)
        return {};
    const QVariant value = store.read();
    // The exact type is tested as well because canConvert also accepts types that merely convert
    // to a list, such as a string list.
    return value.canConvert<QVariantList>() && value.typeId() == QMetaType::QVariantList ? value.toList()
                                                                                         : QVariantList();
}

// The entry's key when it is a list of strings, else none.
std::optional<QStringList> keyOf(const QVariant& entry)
{
    // An entry that isn't a map becomes an empty map here, so it has no key and ends as none
    // below.
    const QVariantMap map = entry.toMap();
    const QVariant key = map.value(QStringLiteral("key"));
    if (key.typeId() != QMetaType::QVariantList && key.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList out;
    for (const QVariant& part : key.toList()) {
        // One part that isn't a string rejects the whole key; skipping the part would leave a
        // shorter key that could match other tiles.
        if (part.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(part.toString());
    }
    return out;
}

} // namespace

std::optional<std::vector<int>> TilePlacements::load(const QStringList& key) const
{
    for (const QVariant& entry : readList(*this)) {
        // A malformed entry's key is none, which never equals a real key, so such entries are
        // passed over. The first entry that matches decides: if its starts are bad the answer is
        // none, and later entries aren't tried.
        if (keyOf(entry) != key)
            continue;
        const QVariant starts = entry.toMap().value(QStringLiteral("starts"));
        if (starts.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        std::vector<int> out;
        for (const QVariant& start : starts.toList()) {
            bool whole = false;
            const int column = start.toInt(&whole);
            // toInt also succeeds for text such as "2" and rounds fractions, so the stored type
            // has to be an integer too.
            if (!whole || (start.typeId() != QMetaType::Int && start.typeId() != QMetaType::LongLong))
                return std::nullopt;
            out.push_back(column);
        }
        return out;
    }
    return std::nullopt;
}

// Rebuilds the whole list with the new entry in front, then copies the older ones in their order.
// With 8 stored entries and a new key the last one falls out; if one of the 8 has this key, it is
// replaced and the other 7 stay.
void TilePlacements::save(const std::vector<int>& starts, const QStringList& key) const
{
    if (!write)
        return;
    QVariantList list;
    QVariantList startList;
    for (int start : starts)
        startList.append(start);
    list.append(QVariantMap{{QStringLiteral("key"), QVariant(key).toList()}, {QStringLiteral("starts"), startList}});
    for (const QVariant& entry : readList(*this))
        if (keyOf(entry) != key && list.size() < kept)
            list.append(entry);
    write(list);
}

TileGrid::Arrangement TileGrid::arrangement(double width,
                                            const std::function<double(std::size_t child, double width)>& heightOf,
                                            bool commit) const
{
    Arrangement out;
    std::vector<std::size_t> tiles;
    // The slot's child (empty id) and the probes take no part in the stacking. From here on `t` is
    // a position in `tiles`, shared by spans, widths, heights, pinned and starts, while tiles[t]
    // is the child index that frames are stored under.
    for (std::size_t i = 0; i < children.size(); ++i)
        if (!children[i].id.isEmpty() && !children[i].probe)
            tiles.push_back(i);

    const int columns = DashboardGrid::columnCount(width);
    const double columnWidth = DashboardGrid::columnWidth(width, columns);
    std::vector<int> spans;
    std::vector<double> widths, heights;
    std::vector<std::optional<int>> pinned;
    // The key opens with the column count and gets one part per tile, such as "notes:s:1" for a
    // small tile pinned to column 1 or "notes:s:" when unpinned. Heights are left out on purpose:
    // with them in the key, a card that grows would have its columns handed out again.
    QStringList key{QString::number(columns)};
    const QMap<QString, int> pins = layouts.value(QString::number(columns));
    for (std::size_t index : tiles) {
        const Child& child = children[index];
        const int span = DashboardGrid::span(child.size, columns);
        const double tileWidth = DashboardGrid::tileWidth(span, columnWidth);
        spans.push_back(span);
        widths.push_back(tileWidth);
        heights.push_back(heightOf ? heightOf(index, tileWidth) : 0);
        const auto pin = pins.constFind(child.id);
        pinned.push_back(pin == pins.constEnd() ? std::nullopt : std::optional<int>(*pin));
        key.append(child.id + u':' + child.size + u':' + (pinned.back() ? QString::number(*pinned.back()) : QString()));
    }

    std::vector<int> starts;
    Cache& kept = *cache;
    // A new cache has an empty key and so never matches, as a built key holds at least the column
    // count. The size test keeps starts[t] in range for each tile.
    if (kept.key == key && kept.starts.size() == tiles.size()) {
        starts = kept.starts;
    } else if (commit) {
        // First committing pass for this key. A saved placement is taken only if it has one start
        // per tile, and the new cache entry resets placedSettled, so the settling step below can
        // run once for this key.
        const std::optional<std::vector<int>> saved = placements.load(key);
        if (saved && saved->size() == tiles.size())
            kept = {key, *saved, true, false};
        else
            kept = {key, DashboardGrid::assign(spans, heights, columns, pinned), false, false};
        starts = kept.starts;
    } else {
        // A measuring pass keeps its columns to itself, so trying out another width doesn't
        // disturb the ones on screen.
        starts = DashboardGrid::assign(spans, heights, columns, pinned);
    }
    if (commit && settled && !kept.placedSettled) {
        // The heights have settled: the placement they give is saved, and shown at once unless
        // a saved one is on screen (it waits for the next showing, so nothing jumps).
        const std::vector<int> settledStarts = DashboardGrid::assign(spans, heights, columns, pinned);
        placements.save(settledStarts, key);
        kept.placedSettled = true;
        if (!kept.fromSaved)
            kept.starts = settledStarts;
        starts = kept.starts;
    }

    // With columns 368 wide and a gap of 12 the step is 380, so a tile starting in column 2 has
    // its left edge at 760.
    const double step = columnWidth + gap;
    const DashboardGrid::Tops stacked = DashboardGrid::tops(spans, starts, heights, columns);
    for (std::size_t t = 0; t < tiles.size(); ++t)
        out.frames.insert(int(tiles[t]), Rect{starts[t] * step, stacked.tops[t], widths[t], heights[t]});
    out.height = stacked.height;
    // A probe gets the width inside both insets of the tile it names: a tile 368 wide gives 368 -
    // 24 = 344.
    if (commit && heightOf)
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (!children[i].probe)
                continue;
            for (std::size_t t = 0; t < tiles.size(); ++t)
                if (children[tiles[t]].id == children[i].id)
                    out.probes.insert(children[i].id, heightOf(i, std::max(0.0, widths[t] - 2 * tileInset)));
        }

    if (preview && lifted) {
        // Puts the tiles in the preview's order. Ids that no longer have a tile are skipped, and
        // tiles the preview doesn't know follow at the end, so each tile is stacked exactly once.
        std::vector<std::size_t> order; // positions in `tiles`
        std::vector<bool> taken(tiles.size(), false);
        for (const QString& id : preview->order)
            for (std::size_t t = 0; t < tiles.size(); ++t)
                if (!taken[t] && children[tiles[t]].id == id) {
                    taken[t] = true;
                    order.push_back(t);
                    break;
                }
        for (std::size_t t = 0; t < tiles.size(); ++t)
            if (!taken[t])
                order.push_back(t);
        std::vector<int> previewSpans, previewStarts;
        std::vector<double> previewHeights;
        for (std::size_t t : order) {
            const QString& id = children[tiles[t]].id;
            previewSpans.push_back(spans[t]);
            // A tile the preview has no column for stays in its committed one.
            previewStarts.push_back(preview->columns.value(id, starts[t]));
            previewHeights.push_back(heights[t]);
        }
        const DashboardGrid::Tops previewTops =
            DashboardGrid::tops(previewSpans, previewStarts, previewHeights, columns);
        for (std::size_t n = 0; n < order.size(); ++n) {
            const std::size_t t = order[n];
            const Rect rect{previewStarts[n] * step, previewTops.tops[n], widths[t], heights[t]};
            if (children[tiles[t]].id == *lifted) {
                out.slot = rect;
                // The lifted tile follows the pointer from its committed place.
                Rect& held = out.frames[int(tiles[t])];
                held.x += translation.width;
                held.y += translation.height;
            } else
                out.frames.insert(int(tiles[t]), rect);
        }
        // The taller of the two heights is kept, so the grid doesn't shrink under the pointer
        // during a drag.
        out.height = std::max(out.height, previewTops.height);
    }
    return out;
}

view::View TileGrid::body(std::vector<view::View> views,
                          std::function<void(double width, const Arrangement&)> placedAt) const
{
    // The closure holds a copy of the grid, since it can be called after this object is gone.
    const TileGrid grid = *this;
    view::Placement placement;
    placement.place = [grid, placedAt](std::optional<double> offered, const view::Placement::HeightOf& heightOf,
                                       bool commit) {
        const double width = offered ? *offered : unproposedWidth;
        const Arrangement arranged = grid.arrangement(width, heightOf, commit);
        view::Placement::Result result;
        // One rectangle per child, in child order, whether or not it has a place: the slot's child
        // takes the drop slot during a drag, and probes get an empty rectangle.
        for (std::size_t i = 0; i < grid.children.size(); ++i) {
            Rect rect{};
            if (const auto frame = arranged.frames.constFind(int(i)); frame != arranged.frames.constEnd())
                rect = *frame;
            else if (arranged.slot && !grid.children[i].probe)
                rect = *arranged.slot;
            result.rects.push_back({rect.x, rect.y, rect.width, rect.height});
        }
        result.height = arranged.height;
        if (commit && placedAt)
            placedAt(width, arranged);
        return result;
    };
    return view::placed(std::move(placement), std::move(views));
}

} // namespace merrowby
