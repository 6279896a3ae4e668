#pragma once

// The layout of the Dashboard's tiles: columns of equal width, each tile one to three columns
// wide, dropped where the wall is lowest (DashboardGrid). A tile keeps its column while the cards'
// heights change: columns are handed out again only when the tiles, their order, sizes, pinned
// columns or the column count change (the placement key), and once more when the Dashboard has
// settled. The settled placement is saved under its key (the newest 8 keys), and the next showing
// of the same tiles at the same column count starts from it. During a drag the grid draws the
// arrangement the drop would give and says where the drop slot goes.
//
// The cache lives as long as the grid's view: the Dashboard drops the grid while hidden.

#include "core/shell/Geometry.h"
#include "core/shell/TileMove.h"
#include "core/view/View.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

// The saved placements, a list of {"key": [strings], "starts": [integers]}, newest first, in the
// program's settings ("dashboardPlacements"); the owner reads and writes the whole value.
struct TilePlacements {
    static constexpr int kept = 8;
    static inline const QString settingsKey = QStringLiteral("dashboardPlacements");

    std::function<QVariant()> read;
    std::function<void(const QVariant&)> write;

    std::optional<std::vector<int>> load(const QStringList& key) const;
    void save(const std::vector<int>& starts, const QStringList& key) const;
};

struct TileGrid {
    struct Cache {
        QStringList key;
        std::vector<int> starts;
        bool fromSaved = false;
        bool placedSettled = false;
    };
    // One child of the grid: a tile (its app id and size word) or, with an empty id, the slot.
    // A probe is measured at the inner width of the tile `id` names and never drawn: the
    // height of that tile's header, which a press must land on to start a drag.
    struct Child {
        QString id;
        QString size = QStringLiteral("s");
        bool probe = false;
    };
    struct Arrangement {
        QMap<int, Rect> frames; // by child index, the slot's index included
        std::optional<Rect> slot;
        double height = 0;
        QMap<QString, double> probes; // by tile id, measured only while placing
    };
    static constexpr double tileInset = 12; // between a tile's edge and its header and card

    static constexpr double gap = 12;
    static constexpr double columnStep = 380; // a column and its gap
    static constexpr double unproposedWidth = 368;

    bool settled = false;
    QMap<QString, QMap<QString, int>> layouts; // the workspace's pinned columns
    std::optional<TileArrangement> preview;
    std::optional<QString> lifted;
    Size translation; // the lifted tile's offset from where it was pressed
    std::vector<Child> children;
    std::shared_ptr<Cache> cache = std::make_shared<Cache>();
    TilePlacements placements;

    // The tiles' places for a width; `heightOf` gives a child's height at a width. Only with
    // `commit` may the cache and the saved placements change.
    Arrangement arrangement(double width, const std::function<double(std::size_t child, double width)>& heightOf,
                            bool commit) const;
    // The children placed by the arrangement; `placedAt` hears each committed arrangement and
    // the width it was placed at.
    view::View body(std::vector<view::View> views,
                    std::function<void(double width, const Arrangement&)> placedAt = {}) const;
};

} // namespace merrowby
