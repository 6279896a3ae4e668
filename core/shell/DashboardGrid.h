#pragma once

// The Dashboard's masonry grid as plain functions of numbers: columns of equal width, tiles one
// to three columns wide placed where the wall is lowest unless pinned to a column. The layout,
// the tile drag and the window placement all compute the same columns from here. Inside the
// grid y grows downward; sizes are in points.

#include "core/cards/CardContext.h"
#include "core/shell/Geometry.h"

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

// One placed tile.
struct GridTile {
    QString app;
    int span = 1;      // columns covered
    double height = 0; // the tile's height
    int column = 0;    // first column covered (0-based)

    // Whether the tile shares a column with the range starting at `column`, `span` wide.
    bool touches(int column, int span) const;

    friend bool operator==(const GridTile&, const GridTile&) = default;
};

namespace DashboardGrid {

inline constexpr double minColumn = 368;
inline constexpr double gap = 12;
inline constexpr double tilePadding = 12;
inline constexpr double margin = 12;

int columnCount(double width);
double columnWidth(double width, int columns);
double tileWidth(int span, double columnWidth);
// "l" 3, "m" 2, any other size 1; never more than the columns.
int span(const QString& size, int columns);
// wide from 720 up, default from 420, narrow below.
CardWidth token(double contentWidth);
// 90 percent of the visible frame each way, centred, rounded.
Rect windowFrame(const Rect& visible);
// The signed scroll speed while dragging near the top or bottom of the visible area.
double autoScroll(double pointer, double top, double bottom, double zone, double fastest);
// The app whose frame holds the point (the least id when several do), or none.
std::optional<QString> tile(Point at, const QMap<QString, Rect>& frames);
// The first column of each tile, placing each where the wall is lowest unless pinned.
std::vector<int> assign(const std::vector<int>& spans, const std::vector<double>& heights, int columns,
                        const std::vector<std::optional<int>>& pinned);

struct Tops {
    std::vector<double> tops;
    double height = 0;
    friend bool operator==(const Tops&, const Tops&) = default;
};
// The top of each tile at its given first column, and the grid's total height.
Tops tops(const std::vector<int>& spans, const std::vector<int>& starts, const std::vector<double>& heights,
          int columns);
// The slot of a pointer among the middles of a column's tiles, with hysteresis around the
// slot the dragged tile holds now.
int slotIndex(double y, const std::vector<double>& middles, std::optional<int> current, double band);

} // namespace DashboardGrid
} // namespace merrowby
