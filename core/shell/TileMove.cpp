/*
 * Follows one drag from press to release. A press records the column geometry and all tiles as
 * they stood, and stays the reference for the whole drag; each movement then finds a slot under
 * the pointer and builds a preview by putting the tile back among the others there. The slot found
 * last is kept in the press and feeds into the next search. The final arrangement is the last
 * preview, provided it differs from the original.
 */
#include "core/shell/TileMove.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

TileArrangement TileArrangement::of(const std::vector<GridTile>& tiles)
{
    TileArrangement result;
    for (const GridTile& tile : tiles) {
        result.order.append(tile.app);
        // A plain insert would overwrite the column of an earlier entry with the same app.
        if (!result.columns.contains(tile.app))
            result.columns.insert(tile.app, tile.column);
    }
    return result;
}

// The state is reset first, so each early return below leaves the object idle. The pressed state
// is stored only at the very end, once everything in it is known.
void TileMove::press(Point at, const QMap<QString, Rect>& frames, const QMap<QString, double>& headers,
                     const std::vector<std::pair<QString, QString>>& tiles, double gridWidth)
{
    *this = TileMove();
    const std::optional<QString> app = DashboardGrid::tile(at, frames);
    if (!app || !frames.contains(*app) || !headers.contains(*app))
        return;
    const Rect frame = frames.value(*app);
    if (at.y - frame.minY() > headers.value(*app))
        return;

    Press press;
    press.columns = DashboardGrid::columnCount(gridWidth);
    press.columnWidth = DashboardGrid::columnWidth(gridWidth, press.columns);
    std::vector<GridTile> all;
    for (const auto& [id, size] : tiles) {
        if (!frames.contains(id))
            continue;
        const Rect tileFrame = frames.value(id);
        // The column is read back from the frame: a left edge of 760 with a step of 380 gives 2.
        // The clamp comes before the conversion because an int conversion of a double out of range
        // is undefined.
        const double column = roundHalfAway(tileFrame.minX() / (press.columnWidth + DashboardGrid::gap));
        all.push_back({id, DashboardGrid::span(size, press.columns), tileFrame.height,
                       int(std::max(0.0, std::min(column, 1e6)))});
    }
    const auto pressed = std::find_if(all.begin(), all.end(), [&](const GridTile& t) { return t.app == *app; });
    if (pressed == all.end())
        return;

    press.at = at;
    press.homeX = frame.minX();
    press.original = TileArrangement::of(all);
    press.tile = *pressed;
    // The slot index counts only the earlier tiles that share a column with the pressed one, not
    // its position in the whole list.
    int before = 0;
    for (auto it = all.begin(); it != pressed; ++it) {
        if (it->touches(pressed->column, pressed->span))
            ++before;
    }
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it != pressed)
            press.others.push_back(*it);
    }
    press.slot = press.homeSlot = Slot{pressed->column, before};
    m_columnCount = press.columns;
    m_pressed = std::move(press);
}

bool TileMove::drag(Point to, bool inGrid)
{
    if (!m_pressed)
        return false;
    Press& press = *m_pressed;
    const double dx = to.x - press.at.x, dy = to.y - press.at.y;
    // Compared as squares: a move of (4, 4) gives 32 < 36 and is still a press, (5, 4) gives 41
    // and starts the drag. Once started, coming back near the press doesn't end it.
    if (!m_app && dx * dx + dy * dy < threshold * threshold)
        return false;
    m_app = press.tile.app;
    m_translation = {dx, dy};
    // Outside the grid the tile's slot is its home, so a release there changes nothing.
    press.slot = inGrid ? target(press, to, press.homeX + dx) : press.homeSlot;
    // At home the original is used as it is, because rebuilding it may give another order. With A
    // in column 0, B in 1 and C in 0, lifting C and placing it at home would give A, C, B.
    if (press.slot == press.homeSlot)
        m_preview = press.original;
    else
        m_preview = TileArrangement::of(placed(press, press.slot));
    return true;
}

TileMove::Slot TileMove::target(const Press& press, Point pointer, double left) const
{
    const GridTile& tile = press.tile;
    // A wide tile is placed by the middle of its first column: with columns of 368 and a left edge
    // at 200, 384 / 380 gives column 1, while an edge at 190 gives 0.
    const double x = tile.span <= 1 ? pointer.x : left + press.columnWidth / 2;
    const double raw = std::floor(x / (press.columnWidth + DashboardGrid::gap));
    // The last column where the tile still fits: 1 for a tile of two in three columns.
    const int highest = std::max(press.columns - tile.span, 0);
    const int column = int(std::clamp(std::isfinite(raw) ? raw : 0.0, 0.0, double(highest)));

    const bool sameColumn = column == press.slot.column;
    // In the same column the tiles are stacked as the preview shows them, with the moved tile in
    // place, so the middles match the screen.
    const std::vector<GridTile> list = sameColumn ? placed(press, press.slot) : press.others;
    std::vector<int> spans, starts;
    std::vector<double> heights;
    for (const GridTile& t : list) {
        spans.push_back(t.span);
        starts.push_back(t.column);
        heights.push_back(t.height);
    }
    const DashboardGrid::Tops tops = DashboardGrid::tops(spans, starts, heights, press.columns);
    std::vector<double> middles;
    bool movedSeen = false;
    for (size_t i = 0; i < list.size(); ++i) {
        // The moved tile itself stands in the list once, when placed at the current slot.
        if (sameColumn && !movedSeen && list[i].app == tile.app) {
            movedSeen = true;
            continue;
        }
        if (list[i].touches(column, tile.span))
            middles.push_back(tops.tops[i] + list[i].height / 2);
    }
    // The current index is passed only for the same column; in another one it would count
    // different tiles.
    const int index = DashboardGrid::slotIndex(pointer.y, middles,
                                               sameColumn ? std::optional<int>(press.slot.index) : std::nullopt, band);
    return Slot{column, index};
}

// Turns an index among the tiles sharing the slot's columns into a position in the whole list. If
// those stand at 0 and 2, index 1 inserts at 2 and index 2 at 3, after the last of them; with none
// sharing, the tile goes to the end.
std::vector<GridTile> TileMove::placed(const Press& press, Slot slot)
{
    GridTile moved = press.tile;
    moved.column = slot.column;
    std::vector<GridTile> result = press.others;
    std::vector<size_t> sharing;
    for (size_t i = 0; i < result.size(); ++i) {
        if (result[i].touches(slot.column, moved.span))
            sharing.push_back(i);
    }
    size_t at = result.size();
    if (slot.index >= 0 && sharing.size() > size_t(slot.index))
        at = sharing[size_t(slot.index)];
    else if (!sharing.empty())
        at = sharing.back() + 1;
    result.insert(result.begin() + qsizetype(at), moved);
    return result;
}

std::optional<TileArrangement> TileMove::finalArrangement() const
{
    if (!m_preview)
        return std::nullopt;
    if (!m_pressed)
        return m_preview;
    if (*m_preview == m_pressed->original)
        return std::nullopt;
    return m_preview;
}
} // namespace merrowby
