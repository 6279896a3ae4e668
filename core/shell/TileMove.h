#pragma once

// One drag of a Dashboard tile by its header: the window feeds the press and each pointer
// movement, draws the preview arrangement while the drag lasts and, on release, stores the
// final arrangement with Workspaces::arranging. Works on tile frames in grid coordinates
// (points, y downward) and the column geometry of DashboardGrid; knows nothing of views.

#include "core/shell/DashboardGrid.h"
#include "core/shell/Geometry.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

// The outcome of a drag: the app ids in their new order and each one's first column.
struct TileArrangement {
    QStringList order;
    QMap<QString, int> columns;

    // The arrangement of placed tiles: their ids in order, each app's first column (the first
    // entry of an app that occurs twice).
    static TileArrangement of(const std::vector<GridTile>& tiles);

    friend bool operator==(const TileArrangement&, const TileArrangement&) = default;
};

class TileMove {
public:
    static constexpr double threshold = 6; // points the pointer moves before a drag starts
    static constexpr double band = 10;     // hysteresis of the slot index

    TileMove() = default; // idle

    // A press: remembered only when it falls on a tile's header; anything else leaves the idle
    // state, so the following drags do nothing. `tiles` are (app, size) in display order.
    void press(Point at, const QMap<QString, Rect>& frames, const QMap<QString, double>& headers,
               const std::vector<std::pair<QString, QString>>& tiles, double gridWidth);
    // A pointer movement; true while a drag is under way (preview and translation updated).
    bool drag(Point to, bool inGrid);
    // The arrangement to store, or none when nothing changed.
    std::optional<TileArrangement> finalArrangement() const;

    const std::optional<QString>& app() const { return m_app; }
    Size translation() const { return m_translation; }
    const std::optional<TileArrangement>& preview() const { return m_preview; }
    int columnCount() const { return m_columnCount; }

    friend bool operator==(const TileMove&, const TileMove&) = default;

private:
    struct Slot {
        int column = 0;
        int index = 0;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    struct Press {
        Point at;
        double homeX = 0;
        TileArrangement original;
        std::vector<GridTile> others;
        GridTile tile;
        int columns = 1;
        double columnWidth = 0;
        Slot slot;
        Slot homeSlot;
        friend bool operator==(const Press&, const Press&) = default;
    };

    Slot target(const Press& press, Point pointer, double left) const;
    static std::vector<GridTile> placed(const Press& press, Slot slot);

    std::optional<QString> m_app;
    Size m_translation;
    std::optional<TileArrangement> m_preview;
    int m_columnCount = 1;
    std::optional<Press> m_pressed;
};
} // namespace merrowby
