#pragma once

// What the Dashboard window shows: a toolbar row (Close, the workspace's name when there are
// several, Add Widget…, Layout with Reset Layout, Apps), then one of three empty states or,
// while the window is shown, a scrolling TileGrid of the home workspace's tiles. Each tile is the
// app's header (with its Size, Move Earlier, Move Later and Remove from Workspace entries) over
// its card, on the card surface. A view over plain inputs: app/windows fills them from the
// library and acts on what the handlers ask.

#include "core/shell/AppHeader.h"
#include "core/shell/TileGrid.h"
#include "core/shell/TileMover.h"
#include "core/shell/Workspaces.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

struct DashboardView {
    // An installed app, in library order.
    struct App {
        QString id;
        std::optional<QString> name; // the document's "name" when it is a string
        bool off = false;
    };
    // A shown tile and what its card needs.
    struct Tile {
        Workspace::Tile tile;
        AppFace face;
        AppHandlers handlers;
        std::optional<AppLibraryFace> library;
        std::optional<QString> cardID; // the app's floating card
        std::function<void()> onPopOut;
        std::function<void()> onTurnOff;
    };
    struct Actions {
        std::function<void()> close;
        std::function<void()> showApps;
        std::function<void(const QString& app)> add;
        std::function<void()> resetLayout;
        std::function<void(const QString& app, const QString& size)> setSize;
        std::function<void(const QString& app, int by)> move;
        std::function<void(const QString& app)> remove;
        // The grid was placed at a new width (the tiles' card widths follow it).
        std::function<void()> widthChanged;
    };

    static constexpr double toolbarHeight = 44;
    static constexpr double gridPadding = 12;
    static constexpr double settleSeconds = 2;
    // The most tiles the Dashboard draws; a workspace listing more shows its first ones.
    static constexpr int tileLimit = 500;

    std::vector<App> installed;
    std::optional<Workspace> home;
    bool showsWorkspaceName = false;
    std::vector<Tile> shown; // see shownTiles
    TileMover* mover = nullptr;
    bool settled = false;
    std::shared_ptr<TileGrid::Cache> cache = std::make_shared<TileGrid::Cache>();
    TilePlacements placements;
    Actions actions;

    // The home workspace's tiles whose app is installed and not turned off, in tile order.
    static std::vector<Workspace::Tile> shownTiles(const std::optional<Workspace>& home,
                                                   const std::vector<App>& installed);
    // The add menu's entries: "Every app is here" or one per addable app, a divider, "Apps… (Ctrl+0)".
    std::vector<AppMenuItem> addMenu() const;
    // The empty state's title, or none when the grid shows.
    std::optional<QString> emptyTitle() const;
    // A tile's menu entries.
    AppHeader::TileActions tileActions(std::size_t index) const;

    view::View body() const;
    // The tiles in their grid, inside its padding; also reports their frames to the mover.
    view::View grid() const;
};

} // namespace merrowby
