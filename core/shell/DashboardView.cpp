/*
 * Lays out the dashboard: a toolbar over either an empty-state text or the scrolling tile grid.
 * shownTiles() chooses which of the workspace's tiles appear, and grid() turns each shown tile
 * into a header and card, with the order in `shown` also deciding which move actions a tile gets.
 * Data flows back from layout through the mover: the callback in grid() stores the width, tile
 * frames and header heights there, and the next build reads the width to choose each card's width
 * class. Callbacks copy the actions and ids they need, so they don't depend on the view object.
 */
#include "core/shell/DashboardView.h"

#include "core/shell/AppCardContent.h"
#include "core/shell/AppLook.h"
#include "core/shell/CardStacks.h"
#include "core/shell/DashboardGrid.h"
#include "core/shell/Surfaces.h"

#include <QSet>

#include <algorithm>

namespace merrowby {

using view::Color;
using view::HAlign;
using view::VAlign;
using view::View;

namespace {

const QString gridSymbol = QStringLiteral("square.grid.2x2");

View emptyState(const QString& title, const QString& text)
{
    return view::vstack(
               HAlign::Center, 8,
               {view::symbol(gridSymbol).font(view::Font::system(view::TextStyle::LargeTitle)),
                view::text(title).font(view::Font::system(view::TextStyle::Title3)).fontWeight(600),
                view::text(text).foreground(Color::secondary()).multilineTextAlignment(view::TextAlignment::Center)})
        .padding(24)
        .frame({.maxWidth = view::infinity, .maxHeight = view::infinity});
}

View toolbarButton(const QString& title, const QString& symbol, const QString& help, std::function<void()> action)
{
    // The title does double duty as the accessibility label and as part of the id, so changing it
    // changes the id too.
    return view::button(view::symbol(symbol).accessibilityLabel(title), std::move(action))
        .buttonStyle(view::ButtonStyle::plain())
        .help(help)
        .id(QStringLiteral("toolbar.") + title);
}

// A toolbar menu: its symbol opens the entries as a drop-down under it.
View toolbarMenu(const QString& title, const QString& symbol, const std::vector<AppMenuItem>& items)
{
    // The menu entries are converted once, outside the build function, and captured by it. The
    // open flag lives in the build scope under the key "open"; the button toggles it and the menu
    // is bound to the same flag, so closing the menu is seen by the next press.
    return view::build([title, symbol, items = AppMenu::menuItems(items)](view::BuildScope& scope) {
        const view::State<bool> open = scope.state<bool>(QStringLiteral("open"), false);
        return view::button(view::symbol(symbol).accessibilityLabel(title), [open] { open.set(!open.get()); })
            .buttonStyle(view::ButtonStyle::plain())
            .help(title)
            .menu(open.binding(), items, view::Edge::Bottom);
    });
}

AppMenuItem menuButton(const QString& title, std::function<void()> action)
{
    AppMenuItem item;
    item.title = title;
    item.action = std::move(action);
    return item;
}

} // namespace

std::vector<Workspace::Tile> DashboardView::shownTiles(const std::optional<Workspace>& home,
                                                       const std::vector<App>& installed)
{
    std::vector<Workspace::Tile> out;
    if (!home)
        return out;
    // Ids of the apps that are installed and turned on, gathered first so that each tile needs one
    // lookup.
    QSet<QString> on;
    for (const App& app : installed)
        if (!app.off)
            on.insert(app.id);
    for (const Workspace::Tile& tile : home->tiles) {
        // Counts the tiles kept so far, not those looked at, so a tile whose app is off or missing
        // doesn't use up a place. The workspace's order is kept.
        if (out.size() == std::size_t(tileLimit))
            break;
        if (on.contains(tile.app))
            out.push_back(tile);
    }
    return out;
}

std::vector<AppMenuItem> DashboardView::addMenu() const
{
    std::vector<AppMenuItem> items;
    QStringList on;
    for (const App& app : installed)
        if (!app.off)
            on.append(app.id);
    // With no workspace nothing can be added, so the list is empty and the disabled entry is
    // shown, as it is when each app already has a tile.
    const QStringList addable = home ? Workspaces::addable(*home, on) : QStringList();
    if (addable.isEmpty()) {
        AppMenuItem none;
        none.title = QStringLiteral("Every app is here");
        none.disabled = true;
        items.push_back(none);
    }
    for (const QString& id : addable) {
        // Falls back to the id as the title when the app isn't found or has no name.
        const auto app = std::find_if(installed.begin(), installed.end(), [&](const App& a) { return a.id == id; });
        const QString title = app != installed.end() && app->name ? *app->name : id;
        // Copies just this one callback into the entry. It may be unset, so it is tested when the
        // entry is chosen.
        const auto add = actions.add;
        items.push_back(menuButton(title, [add, id] {
            if (add)
                add(id);
        }));
    }
    items.push_back(AppMenuItem::divider());
    items.push_back(menuButton(QStringLiteral("Apps… (Ctrl+0)"), actions.showApps));
    return items;
}

std::optional<QString> DashboardView::emptyTitle() const
{
    // Must come before the next test: all_of is true for an empty list, so without it an empty
    // installation would be reported as all apps turned off. body() tests in the same order and
    // uses the same titles.
    if (installed.empty())
        return QStringLiteral("No widgets yet");
    if (std::all_of(installed.begin(), installed.end(), [](const App& app) { return app.off; }))
        return QStringLiteral("All apps are turned off");
    if (shown.empty())
        return QStringLiteral("Nothing here yet");
    return std::nullopt;
}

AppHeader::TileActions DashboardView::tileActions(std::size_t index) const
{
    AppHeader::TileActions tile;
    // The index must be below shown.size(); it isn't checked here, and grid() passes its loop
    // index. The callbacks keep the id and not the index, so they still name the right app if the
    // order changes before a click.
    const QString id = shown[index].tile.app;
    tile.size = shown[index].tile.size;
    const Actions acts = actions;
    tile.setSize = [acts, id](const QString& size) {
        if (acts.setSize)
            acts.setSize(id, size);
    };
    // The first tile gets no moveEarlier and the last no moveLater, so a lone tile has neither.
    // The step passed to move() is -1 for earlier and 1 for later.
    if (index > 0)
        tile.moveEarlier = [acts, id] {
            if (acts.move)
                acts.move(id, -1);
        };
    if (index + 1 < shown.size())
        tile.moveLater = [acts, id] {
            if (acts.move)
                acts.move(id, 1);
        };
    tile.remove = [acts, id] {
        if (acts.remove)
            acts.remove(id);
    };
    return tile;
}

View DashboardView::body() const
{
    const DashboardView self = *this;

    std::vector<View> toolbar{
        toolbarButton(QStringLiteral("Close"), QStringLiteral("xmark"), QStringLiteral("Close (Esc)"), actions.close)};
    if (showsWorkspaceName && home)
        toolbar.push_back(view::text(home->name).font(view::Font::system(view::TextStyle::Caption)));
    toolbar.push_back(view::spacer());
    toolbar.push_back(toolbarMenu(QStringLiteral("Add Widget…"), QStringLiteral("plus"), addMenu()));
    toolbar.push_back(toolbarMenu(QStringLiteral("Layout"), QStringLiteral("rectangle.3.group"),
                                  {menuButton(QStringLiteral("Reset Layout"), actions.resetLayout)}));
    toolbar.push_back(toolbarButton(QStringLiteral("Apps"), QStringLiteral("square.grid.3x3"),
                                    QStringLiteral("Apps (Ctrl+0)"), actions.showApps));
    const View toolbarRow = view::hstack(VAlign::Center, 12, std::move(toolbar))
                                .foreground(Color::secondary())
                                .padding(view::EdgesHorizontal, 16)
                                .frame({.height = toolbarHeight});

    View content;
    // The order matters: no apps, then all apps off, then no shown tiles, each with its own
    // advice. After that, a missing mover or a window that isn't shown gives a blank area of the
    // same flexible size, so no cards are built for it.
    if (installed.empty())
        content = emptyState(QStringLiteral("No widgets yet"),
                             QStringLiteral("Ask your agent to make an app, or add one in Apps (Ctrl+0)."));
    else if (std::all_of(installed.begin(), installed.end(), [](const App& app) { return app.off; }))
        content =
            emptyState(QStringLiteral("All apps are turned off"), QStringLiteral("Turn one on in Apps (Ctrl+0)."));
    else if (shown.empty())
        content = emptyState(QStringLiteral("Nothing here yet"), QStringLiteral("Add Widget… puts one here."));
    else if (!mover || !mover->windowShown())
        content = view::empty().frame({.maxWidth = view::infinity, .maxHeight = view::infinity});
    else
        content = view::scroll(self.grid(), true, false, true)
                      .id(QStringLiteral("scroll"))
                      .frame({.maxWidth = view::infinity, .maxHeight = view::infinity});

    return view::vstack(HAlign::Center, 0, {toolbarRow, content});
}

View DashboardView::grid() const
{
    // Works without a mover too: then nothing is lifted or previewed, the translation is zero and
    // the width is 0.
    TileGrid grid;
    grid.settled = settled;
    grid.layouts = home ? home->layouts : QMap<QString, QMap<QString, int>>();
    grid.preview = mover ? mover->preview() : std::nullopt;
    grid.lifted = mover ? mover->app() : std::nullopt;
    grid.cache = cache;
    grid.placements = placements;

    const std::optional<QString> lifted = grid.lifted;
    grid.translation = mover ? mover->translation() : Size{};
    // The width recorded by the layout callback at the end of this method. Until the first layout
    // reports one it may be 0, which gives one column of width 0 and so the narrow card class.
    const double gridWidth = mover ? mover->gridWidth : 0;

    // The drop slot first, beneath the tiles.
    std::vector<View> views{view::roundedRectangle(14)
                                .fill(Color::accent().opacity(0.08))
                                .overlay(view::roundedRectangle(14).strokeBorder(Color::accent().opacity(0.4), 1))
                                .opacity(lifted ? 1 : 0)
                                .allowsHitTesting(false)
                                .id(QStringLiteral("slot"))};
    // The slot's entry. `views` and `grid.children` must stay in step, since the layout callback
    // uses a child's index to find its id. With 3 tiles, index 0 is the slot, 1 to 3 are the tiles
    // and 4 to 6 the probes.
    grid.children.push_back({});
    std::vector<View> probes;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Tile& tile = shown[i];
        const QString id = tile.tile.app;
        AppHeader header;
        header.app = tile.face;
        header.handlers = tile.handlers;
        header.library = tile.library;
        header.onPopOut = tile.onPopOut;
        header.onTurnOff = tile.onTurnOff;
        header.tile = tileActions(i);
        const View headerView = header.body();
        // False for each tile while nothing is lifted, since an empty optional doesn't equal an
        // id.
        const bool moving = lifted == id;
        // The card's width class follows the width the tile gives it.
        const double columns = DashboardGrid::columnCount(gridWidth);
        // At a grid width of 1128 there are 3 columns of 368, so a size "m" tile is 2 * 368 + 12 =
        // 748 wide; the inset on both sides comes off that before token() chooses the class.
        const double inner = DashboardGrid::tileWidth(DashboardGrid::span(tile.tile.size, int(columns)),
                                                      DashboardGrid::columnWidth(gridWidth, int(columns)))
                             - 2 * TileGrid::tileInset;
        const View card =
            AppCardContent{tile.face, tile.handlers, tile.cardID, DashboardGrid::token(inner), true, false, 0, true}
                .body();
        View body = view::vstack(HAlign::Leading, 12, {headerView, card})
                        .fill(view::Alignment::topLeading)
                        .padding(TileGrid::tileInset);
        // The surface goes around the padded header and card, and the lifted tile's shadow is
        // added after it, so the shadow falls outside the whole tile.
        body = CardSurface{true, AppLook::statusAccent(tile.face),
                           AppLook::posterLook(tile.face, tile.face.floatingCard, CardStacks::shared())}
                   .body(body);
        if (moving)
            body = body.shadow(Color::black().opacity(0.28), 24, 0, 12);
        views.push_back(body.id(QStringLiteral("tile.") + id));
        grid.children.push_back({id, tile.tile.size, false});
        // A hidden copy of the header that takes no clicks. The callback below gets the probes'
        // heights and keeps them as header heights for the mover.
        probes.push_back(headerView.hidden().allowsHitTesting(false).id(QStringLiteral("probe.") + id));
    }
    // Probes are added in a second pass so that the tiles keep the indexes 1 to shown.size().
    for (std::size_t i = 0; i < shown.size(); ++i) {
        views.push_back(probes[i]);
        grid.children.push_back({shown[i].tile.app, shown[i].tile.size, true});
    }

    // A raw pointer captured by the layout callback, so the mover must outlive the view tree built
    // here.
    TileMover* follows = mover;
    const auto widthChanged = actions.widthChanged;
    return view::build([grid, views, follows, widthChanged](view::BuildScope&) {
               return grid
                   .body(views,
                         [follows, grid, widthChanged](double width, const TileGrid::Arrangement& arranged) {
                             if (!follows)
                                 return;
                             // Only a real change of width is reported, so a layout pass at the
                             // same width doesn't ask for another one. The new width is stored
                             // before the call, so a build started by widthChanged already reads
                             // it.
                             if (follows->gridWidth != width) {
                                 follows->gridWidth = width;
                                 if (widthChanged)
                                     widthChanged();
                             }
                             // Committed places only: the lifted tile's frame is where it was pressed.
                             for (auto it = arranged.frames.begin(); it != arranged.frames.end(); ++it) {
                                 // Skips index 0, the slot, and the probes, leaving the real
                                 // tiles. The lifted tile keeps the frame it had before, while the
                                 // others' frames are replaced as they move.
                                 const int index = it.key();
                                 if (index > 0 && std::size_t(index) < grid.children.size()
                                     && !grid.children[index].probe)
                                     if (!follows->app() || grid.children[index].id != *follows->app())
                                         follows->frames.insert(grid.children[index].id, *it);
                             }
                             // The inset is added because the header starts that far below the
                             // tile's top edge, so the stored value reaches from the tile's top to
                             // the header's bottom.
                             for (auto it = arranged.probes.begin(); it != arranged.probes.end(); ++it)
                                 follows->headers.insert(it.key(), *it + TileGrid::tileInset);
                         })
                   .id(QStringLiteral("tiles"));
           })
        .padding(gridPadding);
}

} // namespace merrowby
