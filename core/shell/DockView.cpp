/*
 * Decides what the Dock's bar holds, draws it, and builds the menus of its icons and of the bar
 * itself. DockItems::of sorts the kept entries into three groups, and body() lays them out in that
 * order, letting them scroll when DockLength finds them too long for the screen. Presses run the
 * DockActions hooks or write to DockSettings. Drops go through DockDrops, which tells app ids from
 * file paths by the leading slash. The view itself is a plain value: the closures it hands out
 * copy what they need, because they run after it is gone.
 */
#include "core/shell/DockView.h"

#include "core/cards/Design.h"
#include "core/network/RemotePicture.h"
#include "core/shell/AppHeader.h"
#include "core/shell/GalleryMenus.h"
#include "core/shell/GalleryTiles.h"
#include "core/shell/ShellKit_p.h"
#include "core/shell/Surfaces.h"
#include "core/store/DesktopApps.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/surfaces/WidgetSnapshots.h"
#include "core/text/DrawableText.h"

#include <algorithm>

namespace merrowby {

using view::Alignment;
using view::Color;
using view::View;

// A status app passes three tests: a status entry in the settings, not turned off, and a live
// status right now. Failing one makes it an icon app, so an app whose status goes away still keeps
// a button in the bar. The faces are copied into the result, which therefore doesn't need
// `installed` to stay alive.
DockItems DockItems::of(const DockSettings& settings, const std::vector<AppFace>& installed, const QSet<QString>& off,
                        const std::function<std::optional<DockDesktopApp>(const QString& path)>& desktopApp)
{
    QHash<QString, const AppFace*> byID;
    // QHash::insert would replace an earlier entry, so the contains() test is what lets the first
    // of equal ids count. The pointers lead into `installed` and are used only within this call.
    for (const AppFace& app : installed)
        if (!byID.contains(app.id))
            byID.insert(app.id, &app);
    const QSet<QString> ids(byID.keyBegin(), byID.keyEnd());
    DockItems items;
    for (const QString& id : Dock::cleaned(settings.apps(), ids)) {
        // value() gives null for an unknown id, so this dereference rests on Dock::cleaned
        // returning nothing outside `ids`.
        const AppFace& app = *byID.value(id);
        const bool status = settings.statuses().contains(id) && !off.contains(id) && app.menubarStatus();
        (status ? items.statusApps : items.iconApps).push_back(app);
        // Only ids the bar shows are recorded. They are icon apps throughout, since a turned-off
        // app has just failed the status test.
        if (off.contains(id))
            items.off.insert(id);
    }
    // Without a lookup function the bar has no desktop icons. A path the lookup knows nothing of
    // is skipped, and the others keep their stored order.
    if (desktopApp)
        for (const QString& path : settings.desktopApps())
            if (std::optional<DockDesktopApp> app = desktopApp(path))
                items.desktopApps.push_back(std::move(*app));
    return items;
}

// For 4 status apps, 3 icon apps and 2 desktop applications, a vertical bar gives 52 × 9 + 34 =
// 502. A horizontal one adds 170 × 3 = 510 and comes to 1012; the fourth status app adds no text
// room. Nothing is measured, so a change to the items' sizes has to be carried over here.
double DockLength::estimate(int statusApps, int iconApps, int desktopApps, bool vertical)
{
    double length = 52.0 * (statusApps + iconApps + desktopApps) + 34;
    if (!vertical)
        length += 170.0 * std::min(statusApps, 3);
    return length;
}

// A 1440 wide screen allows 1240, and a vertical bar without a screen 900 - 200 = 700. A length of
// 300 would leave 100, so it is raised to 144.
double DockLength::limit(double screenLength, bool vertical)
{
    const double length = screenLength > 0 ? screenLength : (vertical ? 900 : 1440);
    return std::max(length - 200, 144.0);
}

// The card link is tried first: an app icon is dragged as such a link, and it has to turn back
// into the id that ontoItem looks up in the settings. A URL that is neither a link nor a file goes
// on as its full text, for applicationOf to judge.
QString DockDrops::textOf(const QUrl& url)
{
    if (const std::optional<QString> app = WidgetSnapshots::app(url))
        return *app;
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

namespace {

// App ids and entry paths travel as the same string type, and this test alone decides which
// settings list an entry belongs to. It relies on no app id starting with a slash.
bool isPath(const QString& entry)
{
    return entry.startsWith(QLatin1Char('/'));
}

// The dropped text as a kept application entry: a .desktop path or file URL naming an
// application that exists.
std::optional<QString> applicationOf(const QString& text, const std::function<bool(const QString&)>& isApplication)
{
    // The text may be a file URL, so it is turned into a path before the tests. Without an
    // `isApplication` function nothing is accepted; the test for it also keeps an empty
    // std::function from being called, which would throw.
    const std::optional<QString> path = DesktopApps::pathFromDropped(text);
    if (!path || !isPath(*path) || !isApplication || !isApplication(*path))
        return std::nullopt;
    return path;
}

} // namespace

bool DockDrops::ontoItem(DockSettings& settings, const std::optional<QString>& text, const QString& target,
                         const std::function<bool(const QString& path)>& isApplication)
{
    if (!text)
        return false;
    // The entry's own kind picks the list to search. An entry found there is only moved; what
    // isn't found can be taken only as a new desktop application.
    const QStringList& kept = isPath(*text) ? settings.desktopApps() : settings.apps();
    if (kept.contains(*text)) {
        // Apps and desktop entries are kept in separate lists, so neither can be placed before one
        // of the other kind. An app icon dropped on a desktop application's icon is turned down
        // and both lists stay as they were.
        if (isPath(*text) != isPath(target))
            return false;
        settings.move(*text, target);
        return true;
    }
    const std::optional<QString> path = applicationOf(*text, isApplication);
    if (!path)
        return false;
    // The target serves as the place only when it is a path. An app icon has no position in the
    // list of desktop entries, so a drop there passes no place.
    settings.addDesktopApp(*path, isPath(target) ? std::optional<QString>(target) : std::nullopt);
    return true;
}

bool DockDrops::ontoBar(DockSettings& settings, const QList<QUrl>& urls,
                        const std::function<bool(const QString& path)>& isApplication)
{
    // All URLs are resolved before the first is added. Of three dropped files with one application
    // among them, that one is kept, the other two are skipped and the drop counts as taken.
    QStringList paths;
    for (const QUrl& url : urls)
        if (const std::optional<QString> path = applicationOf(textOf(url), isApplication))
            paths << *path;
    if (paths.isEmpty())
        return false;
    for (const QString& path : paths)
        settings.addDesktopApp(path);
    return true;
}

namespace {

// The line takes 9 points along the bar in either direction: 1 for itself and 4 of padding on each
// side.
View divider(bool vertical)
{
    const View line = view::rectangle().fill(Color::primary().opacity(0.12));
    return vertical ? line.frame({.width = 32, .height = 1}).padding(view::EdgesVertical, 4)
                    : line.frame({.width = 1, .height = 32}).padding(view::EdgesHorizontal, 4);
}

View axisStack(bool vertical, std::vector<View> children)
{
    return vertical ? view::vstack(view::HAlign::Center, DockView::spacing, std::move(children))
                    : view::hstack(view::VAlign::Center, DockView::spacing, std::move(children));
}

// A round button of the bar's end.
View roundButton(const QString& title, const QString& symbol, std::function<void()> action)
{
    return view::build([=](view::BuildScope& scope) {
        return shellkit::hoverTracked(scope, [&](bool hovering) {
            return view::button(view::symbol(symbol)
                                    .font(view::Font::system(13, view::Weight::semibold))
                                    .frame({.width = 36, .height = 36})
                                    .background(view::circle().fill(Color::primary().opacity(hovering ? 0.12 : 0.07))),
                                action)
                .buttonStyle(view::ButtonStyle::plain())
                .help(title)
                .accessibilityLabel(title);
        });
    });
}

// An icon of the list, lifted 2 points while hovered, a drop target marking the gap before it,
// and dragged out as its entry: a desktop entry as its file, an app as its card link (drop
// targets take only URLs; the link reads back as the id).
View dockItem(const QString& id, const std::function<View()>& label, std::function<void()> press, const QString& help,
              const QString& name, const QString& value, const QString& hint, std::vector<view::MenuItem> menu,
              bool vertical, std::function<bool(const QList<QUrl>&)> drop, view::DragItem dragged)
{
    // The builder can run after this function has returned. Capturing by value copies `label` and
    // the other parameters passed by reference too, so nothing points back into the caller.
    return view::build([=](view::BuildScope& scope) {
               const view::State<bool> targeted = scope.state<bool>(QStringLiteral("targeted"), false);
               return shellkit::hoverTracked(scope, [&](bool hovering) {
                   // The top and bottom padding add up to 2 points whether hovered or not.
                   // Hovering only shifts them from top to bottom, so the icon rises while its
                   // size and its neighbours stay put.
                   View content = label()
                                      .padding(view::EdgeInsets{hovering ? 0.0 : 2.0, 0, hovering ? 2.0 : 0.0, 0})
                                      .frame({.width = 44, .height = 48});
                   // The mark sits on the top or leading edge because a drop puts the entry before
                   // this item, not after it.
                   if (targeted.get())
                       content = content.overlay(
                           vertical ? view::capsule().fill(Color::tint()).frame({.width = 36, .height = 2})
                                    : view::capsule().fill(Color::tint()).frame({.width = 2, .height = 36}),
                           vertical ? Alignment::top : Alignment::leading);
                   View button =
                       view::button(content, press)
                           .buttonStyle(view::ButtonStyle::plain())
                           .help(help)
                           .accessibilityLabel(name)
                           .accessibilityValue(value)
                           .accessibilityHint(hint)
                           .onDropURLs(
                               true,
                               [targeted](bool over) {
                                   // Writes only a real change, so repeated reports of the same
                                   // state don't set it again.
                                   if (targeted.get() != over)
                                       targeted.set(over);
                               },
                               drop)
                           .onDragOut(
                               {.items = [dragged] { return std::optional(std::vector<view::DragItem>{dragged}); }})
                           .contextMenu(menu);
                   return button;
               });
           })
        .id(QStringLiteral("dock.item.") + id);
}

// Serves as the menu row, as the accepting button and, with a question mark added, as the
// question's title, so the three can't drift apart.
const QString hidePanelTitle = QStringLiteral("Hide the desktop's panel");
// The desktop applies the change at once: nothing restarts, so nothing flickers.
const QString hidePanelText = QStringLiteral(
    "While the Merrowby Dock shows, Merrowby turns on the desktop's panel's own automatic hiding. Move the "
    "pointer to the edge of the screen to reach it.\n\nYour setting comes back when you turn this off, hide "
    "the Merrowby Dock or quit Merrowby.");

} // namespace

std::vector<AppMenuItem> DockView::barMenu() const
{
    // The rows are pressed after this view value is gone, so they capture the settings pointer and
    // a copy of the hooks instead of `this`. The settings object has to outlive the menu. The icon
    // menus below do the same.
    DockSettings* dock = settings;
    const DockActions hooks = actions;
    std::vector<AppMenuItem> menu;
    menu.push_back(
        shellkit::menuButton(QStringLiteral("Add Desktop App…"), QStringLiteral("plus.app"), hooks.chooseDesktopApps));
    AppMenuItem position;
    position.kind = AppMenuItem::Kind::Submenu;
    position.title = QStringLiteral("Position");
    const std::pair<Dock::Edge, QString> edges[] = {{Dock::Edge::Bottom, QStringLiteral("Bottom")},
                                                    {Dock::Edge::Left, QStringLiteral("Left")},
                                                    {Dock::Edge::Right, QStringLiteral("Right")}};
    for (const auto& [edge, title] : edges) {
        // `edge` refers into the local array, so each row takes its own copy as `picked`.
        AppMenuItem choice = shellkit::menuButton(title, {}, [dock, picked = edge] {
            if (dock)
                dock->setEdge(picked);
        });
        choice.kind = AppMenuItem::Kind::Toggle;
        choice.on = dock && dock->edge() == edge;
        position.items.push_back(choice);
    }
    menu.push_back(position);
    // The other dock here is the desktop's own panel or dock. Turning it on asks first; turning it
    // off doesn't.
    AppMenuItem hideOther = shellkit::menuButton(hidePanelTitle, {}, [dock, hooks] {
        if (!dock)
            return;
        // The press asks the settings again rather than trusting the tick, which dates from when
        // the menu was built. Being on is tested first, so turning it off works even when hiding
        // couldn't be turned on now.
        if (dock->hidesMacDock()) {
            (void)dock->setHidesMacDock(false);
            return;
        }
        if (!dock->canHideMacDock()) {
            if (hooks.tell)
                hooks.tell(DockSettings::macDockUnavailable);
            return;
        }
        // Without a `confirm` hook nothing is turned on, since the change is made only in the
        // function handed to it. An error from the settings goes to `tell`.
        if (hooks.confirm)
            hooks.confirm(hidePanelTitle + u'?', hidePanelText, hidePanelTitle, [dock, hooks] {
                const Result<void> done = dock->setHidesMacDock(true);
                if (!done && hooks.tell)
                    hooks.tell(done.error());
            });
    });
    hideOther.kind = AppMenuItem::Kind::Toggle;
    hideOther.on = dock && dock->hidesMacDock();
    menu.push_back(hideOther);
    menu.push_back(shellkit::menuButton(QStringLiteral("Hide Dock"), QStringLiteral("eye.slash"), [dock] {
        if (dock)
            dock->setShown(false);
    }));
    return menu;
}

std::vector<AppMenuItem> DockView::iconMenu(const AppFace& app, const QStringList& shown) const
{
    const QString id = app.id;
    DockSettings* dock = settings;
    const DockActions hooks = actions;
    const bool isOn = !items.off.contains(id);
    std::vector<AppMenuItem> menu;
    menu.push_back(
        shellkit::menuButton(poppedOut.contains(id) ? QStringLiteral("Bring Forward") : QStringLiteral("Open"),
                             QStringLiteral("macwindow.on.rectangle"), [hooks, id] {
                                 if (hooks.openPopOut)
                                     hooks.openPopOut(id);
                             }));
    shellkit::addDockMoves(menu, dock, id, shown, vertical());
    menu.push_back(shellkit::menuButton(QStringLiteral("Remove from Dock"), QStringLiteral("minus.circle"), [dock, id] {
        if (dock)
            dock->toggle(id);
    }));
    // Setting a mode gives the app the status entry DockItems::of looks for; the app moves to the
    // status area once it has a live status as well. The tests here keep the row away from apps
    // that are off, invalid or have no status label.
    if (isOn && app.valid && MenubarStatus::hasLabel(app.document))
        menu.push_back(
            shellkit::menuButton(QStringLiteral("Show Status in Dock"), QStringLiteral("capsule"), [dock, id] {
                if (dock)
                    dock->setStatus(id, Dock::StatusMode::Auto);
            }));
    menu.push_back(AppMenuItem::divider());
    // `isOn` is read once for both the title and the action, so a press does what the row said
    // even if the app's state has changed since the menu opened.
    menu.push_back(shellkit::menuButton(isOn ? QStringLiteral("Turn Off") : QStringLiteral("Turn On"),
                                        QStringLiteral("power"), [hooks, id, isOn] {
                                            if (hooks.turn)
                                                hooks.turn(id, !isOn);
                                        }));
    menu.push_back(AppMenuItem::divider());
    for (AppMenuItem& row : barMenu())
        menu.push_back(std::move(row));
    return menu;
}

std::vector<AppMenuItem> DockView::desktopMenu(const DockDesktopApp& app, const QStringList& shown) const
{
    const QString path = app.path;
    DockSettings* dock = settings;
    const DockActions hooks = actions;
    DesktopAppMenu own;
    own.path = path;
    own.running = app.running;
    // Every desktop icon in the bar comes from the kept paths, so its menu is that of a pinned
    // entry.
    own.pinned = true;
    own.open = [hooks, path] {
        if (hooks.launchDesktop)
            hooks.launchDesktop(path);
    };
    own.toggleDock = [dock, path] {
        if (dock)
            dock->toggle(path);
    };
    // Left empty without a hook, instead of wrapped in a function that does nothing, so that the
    // menu's builder can tell there is no such action.
    if (hooks.showInFolder)
        own.showInFolder = [hooks, path] { hooks.showInFolder(path); };
    std::vector<AppMenuItem> menu = own.items();
    shellkit::addDockMoves(menu, dock, path, shown, vertical());
    menu.push_back(AppMenuItem::divider());
    for (AppMenuItem& row : barMenu())
        menu.push_back(std::move(row));
    return menu;
}

QString DockView::iconHelp(const AppFace& app, bool isOn)
{
    // Trimming first means a status of spaces alone adds no colon. "Mail" with the status " 3 new
    // " reads "Mail: 3 new".
    const QString status = iconStatusText(app, isOn).text.trimmed();
    const QString name = Unicode::drawable(app.name(), false);
    return status.isEmpty() ? name : name + QStringLiteral(": ") + status;
}

View DockView::body() const
{
    const bool isVertical = vertical();
    DockSettings* dock = settings;
    const auto accepts = isApplication;
    std::vector<View> list;
    if (!items.statusApps.empty()) {
        DockStatusArea area;
        area.apps = items.statusApps;
        area.settings = dock;
        area.times = statusTimes;
        area.poppedOut = poppedOut;
        area.vertical = isVertical;
        area.actions = actions;
        area.panelMenu = barMenu();
        area.plain = plain;
        list.push_back(area.body());
        // The divider needs something on its other side. The one between icon and desktop apps
        // follows the same rule, so status apps and desktop applications without icon apps get one
        // line between them, not two.
        if (!items.iconApps.empty() || !items.desktopApps.empty())
            list.push_back(divider(isVertical));
    }
    // Each item's menu gets the order of its whole group for its move rows, so both lists of names
    // are complete before the first item is built.
    QStringList iconIDs;
    for (const AppFace& app : items.iconApps)
        iconIDs << app.id;
    QStringList paths;
    for (const DockDesktopApp& app : items.desktopApps)
        paths << app.path;
    // Makes the drop handler for one target. It holds copies, since drops arrive long after body()
    // has returned.
    const auto dropOnto = [dock, accepts](const QString& target) {
        return [dock, accepts, target](const QList<QUrl>& urls) {
            if (!dock || urls.isEmpty())
                return false;
            // Only the first URL counts here, because the drop asks for one place; a drop on the
            // bar takes them all.
            return DockDrops::ontoItem(*dock, DockDrops::textOf(urls.first()), target, accepts);
        };
    };
    for (const AppFace& app : items.iconApps) {
        const bool isOn = !items.off.contains(app.id);
        const QString status = iconStatusText(app, isOn).text.trimmed();
        const QString name = Unicode::drawable(app.name(), false);
        const DockActions hooks = actions;
        list.push_back(dockItem(
            app.id,
            [app, isOn] {
                return BadgedIcon{app, iconSize, isOn, false}.body();
            },
            [hooks, id = app.id] {
                if (hooks.togglePopOut)
                    hooks.togglePopOut(id);
            },
            iconHelp(app, isOn), name, status, QStringLiteral("Opens it in its own window, or closes that window"),
            AppMenu::menuItems(iconMenu(app, iconIDs)), isVertical, dropOnto(app.id),
            view::DragItem{.file = WidgetSnapshots::link(app.id).value_or(QUrl()), .text = app.id}));
    }
    if (!items.iconApps.empty() && !items.desktopApps.empty())
        list.push_back(divider(isVertical));
    for (const DockDesktopApp& app : items.desktopApps) {
        const QString name = Unicode::drawable(app.name, false);
        const DockActions hooks = actions;
        list.push_back(dockItem(
            app.path,
            [app] {
                View icon = app.icon ? view::image({.resizable = true, .picture = app.icon})
                                     : view::symbol(QStringLiteral("app.dashed")).font(view::Font::system(32, 400));
                icon = icon.frame({.width = 44, .height = 44});
                // The dot is laid over the icon, so an application that starts or stops doesn't
                // change the item's size.
                if (app.running)
                    icon = icon.overlay(
                        view::circle().fill(Color::primary().opacity(0.7)).frame({.width = 4, .height = 4}),
                        Alignment::bottom);
                return icon;
            },
            [hooks, path = app.path] {
                if (hooks.launchDesktop)
                    hooks.launchDesktop(path);
            },
            app.running ? name + QStringLiteral(": running") : name, name, QString(), QStringLiteral("Opens it"),
            AppMenu::menuItems(desktopMenu(app, paths)), isVertical, dropOnto(app.path),
            view::DragItem{.file = QUrl::fromLocalFile(app.path)}));
    }

    View listArea;
    if (items.isEmpty()) {
        listArea = view::text(isVertical ? verticalPlaceholder : horizontalPlaceholder)
                       .font(Design::font(Design::TextStyle::Caption))
                       .foreground(Color::secondary())
                       .multilineTextAlignment(view::TextAlignment::Center)
                       .padding(8);
    } else {
        const double estimate = DockLength::estimate(int(items.statusApps.size()), int(items.iconApps.size()),
                                                     int(items.desktopApps.size()), isVertical);
        const double limit = DockLength::limit(screenLength, isVertical);
        // Only the list may scroll. The fixed 48 points across the bar are the items' height when
        // it is horizontal, and leave 4 to spare over their width of 44 when it is vertical.
        listArea = axisStack(isVertical, std::move(list));
        if (estimate > limit)
            listArea = view::scroll(listArea, isVertical, !isVertical, false)
                           .frame(isVertical ? view::Frame{.width = 48, .height = limit}
                                             : view::Frame{.width = limit, .height = 48})
                           .id(QStringLiteral("dock.scroll"));
    }

    const DockActions hooks = actions;
    // This part stays in reach however long the list is. Divider 9, two buttons 72, three gaps 12
    // and padding 16 make 109 points, which fit in the 200 that DockLength::limit holds back.
    View bar =
        axisStack(isVertical,
                  {listArea, divider(isVertical),
                   roundButton(QStringLiteral("Dashboard"), QStringLiteral("square.grid.2x2"), hooks.openDashboard),
                   roundButton(QStringLiteral("Apps"), QStringLiteral("circle.grid.3x3.fill"), hooks.toggleApps)})
            .padding(padding);
    const std::vector<view::MenuItem> menu = AppMenu::menuItems(barMenu());
    // `bar` is built outside the builder, so a change of `dropping` only adds or removes the
    // border around it. The border ignores hits and leaves the buttons beneath it clickable.
    return view::build([bar, menu, dock, accepts](view::BuildScope& scope) {
               const view::State<bool> dropping = scope.state<bool>(QStringLiteral("dropping"), false);
               View drawn = WindowSurface{}.body(bar);
               if (dropping.get())
                   drawn =
                       drawn.overlay(view::roundedRectangle(18).strokeBorder(Color::tint(), 2).allowsHitTesting(false));
               return drawn
                   .onDropURLs(
                       true,
                       [dropping](bool over) {
                           if (dropping.get() != over)
                               dropping.set(over);
                       },
                       [dock, accepts](const QList<QUrl>& urls) {
                           return dock && DockDrops::ontoBar(*dock, urls, accepts);
                       })
                   .contextMenu(menu)
                   .fixedSize();
           })
        .id(QStringLiteral("dock.bar"));
}

} // namespace merrowby
