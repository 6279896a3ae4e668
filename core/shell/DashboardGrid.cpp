/*
 * Computes the grid's columns, tile places and drag targets from its arguments alone, with no
 * stored state. A layout goes from columnCount() to columnWidth() and span(), then assign() picks
 * each tile's first column and tops() turns those columns into y positions. Both walk the tiles in
 * order and keep the bottom of each column, so they need the same spans, heights and column count
 * to agree.
 */
#include "core/shell/DashboardGrid.h"

#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

bool GridTile::touches(int otherColumn, int otherSpan) const
{
    // Both ranges are half-open, so neighbours don't touch: columns 0–1 and a range starting at 2
    // give false.
    return column < otherColumn + otherSpan && otherColumn < column + span;
}

namespace DashboardGrid {

int columnCount(double width)
{
    // n columns need n * minColumn + (n - 1) * gap, so one gap is added to the width before
    // dividing. A width of 1128 gives 1140 / 380 = 3; 1127 gives 2.
    const double count = std::floor((width + gap) / (minColumn + gap));
    // Written as a negation so that NaN also ends in one column.
    if (!(count >= 1))
        return 1;
    // Capped before the cast, since converting a double too large for int is undefined.
    return count > 1e6 ? 1000000 : int(count);
}

double columnWidth(double width, int columns)
{
    const int n = std::max(columns, 1);
    const double result = (width - (n - 1) * gap) / n;
    return result > 0 ? result : 0;
}

double tileWidth(int span, double columnWidth)
{
    return span * columnWidth + (span - 1) * gap;
}

int span(const QString& size, int columns)
{
    const int wanted = size == u"l" ? 3 : size == u"m" ? 2 : 1;
    return std::min(wanted, columns);
}

CardWidth token(double contentWidth)
{
    if (contentWidth >= 720)
        return CardWidth::Wide;
    if (contentWidth >= 420)
        return CardWidth::Default;
    return CardWidth::Narrow;
}

Rect windowFrame(const Rect& visible)
{
    const double width = roundHalfAway(0.9 * visible.width);
    const double height = roundHalfAway(0.9 * visible.height);
    return {roundHalfAway(visible.midX() - width / 2), roundHalfAway(visible.midY() - height / 2), width, height};
}

double autoScroll(double pointer, double top, double bottom, double zone, double fastest)
{
    // Speed grows with depth into the zone: 10 points into a zone of 40 at a fastest of 8 gives -8
    // * 30 / 40 = -6. Past the edge it stays at the fastest.
    if (pointer < top + zone)
        return -fastest * std::min(1.0, (top + zone - pointer) / zone);
    if (pointer > bottom - zone)
        return fastest * std::min(1.0, (pointer - (bottom - zone)) / zone);
    return 0;
}

std::optional<QString> tile(Point at, const QMap<QString, Rect>& frames)
{
    std::optional<QString> found;
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        // QMap orders keys by UTF-16 units, which can differ from code point order, so the least
        // id is compared explicitly.
        if (it.value().contains(at) && (!found || Unicode::compareCodePoints(it.key(), *found) < 0))
            found = it.key();
    }
    return found;
}

std::vector<int> assign(const std::vector<int>& spans, const std::vector<double>& heights, int columns,
                        const std::vector<std::optional<int>>& pinned)
{
    const int n = std::max(columns, 1);
    std::vector<int> result;
    if (spans.empty())
        return result;
    result.reserve(spans.size());
    std::vector<double> bottoms(size_t(n), 0.0);
    auto topOver = [&](int first, int s) {
        double top = 0;
        for (int c = first; c < first + s; ++c)
            top = std::max(top, bottoms[size_t(c)]);
        return top;
    };
    for (size_t i = 0; i < spans.size(); ++i) {
        const int s = std::max(0, std::min(spans[i], n));
        int first = 0;
        double top = 0;
        if (i < pinned.size() && pinned[i]) {
            // Keeps a pinned tile inside the grid: span 2 pinned to column 2 of 3 starts at 1.
            first = std::min(std::max(*pinned[i], 0), n - s);
            top = topOver(first, s);
        } else {
            bool any = false;
            for (int c = 0; c <= n - s; ++c) {
                const double t = topOver(c, s);
                // Strictly less, so the leftmost column wins a tie. With 3 columns, spans 1, 1, 2
                // and heights 100, 50, 80, the bottoms are 112, 62, 0 before the last tile, which
                // goes to column 1 at top 62.
                if (!any || t < top) {
                    any = true;
                    top = t;
                    first = c;
                }
            }
        }
        result.push_back(first);
        if (s >= 1) {
            const double height = i < heights.size() ? heights[i] : 0;
            for (int c = first; c < first + s; ++c)
                bottoms[size_t(c)] = top + height + gap;
        }
    }
    return result;
}

Tops tops(const std::vector<int>& spans, const std::vector<int>& starts, const std::vector<double>& heights,
          int columns)
{
    const int n = std::max(columns, 1);
    std::vector<double> bottoms(size_t(n), 0.0);
    Tops result;
    result.tops.reserve(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        const int first = std::min(i < starts.size() ? starts[i] : 0, n - 1);
        const int end = std::min(n, first + spans[i]);
        double top = 0;
        for (int c = std::max(first, 0); c < end; ++c)
            top = std::max(top, bottoms[size_t(c)]);
        result.tops.push_back(top);
        if (end > first) {
            const double height = i < heights.size() ? heights[i] : 0;
            for (int c = std::max(first, 0); c < end; ++c)
                bottoms[size_t(c)] = top + height + gap;
        }
    }
    const double highest = *std::max_element(bottoms.begin(), bottoms.end());
    // Each bottom includes a trailing gap, which isn't part of the height; an empty grid gives 0.
    result.height = std::max(highest - gap, 0.0);
    return result;
}

int slotIndex(double y, const std::vector<double>& middles, std::optional<int> current, double band)
{
    int index = 0;
    for (size_t i = 0; i < middles.size(); ++i) {
        double threshold = middles[i];
        // Slots before the current one move their threshold up by the band, the others down. With
        // middles 100 and 300, slot 1 and band 10, the tile leaves slot 1 only at y 90 or less, or
        // above 310.
        if (current)
            threshold = int(i) < *current ? middles[i] - band : middles[i] + band;
        if (!(y > threshold))
            break;
        ++index;
    }
    return index;
}

} // namespace DashboardGrid
} // namespace merrowby
