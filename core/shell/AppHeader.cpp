/*
 * Builds an app's header row and the ⋯ menu in it. AppHeader::body() lays out the icon, title,
 * badges, status and buttons, and at each build calls AppMenu::items(), which turns the app's
 * state and the handlers at hand into plain entries; AppMenu::menuItems() then converts those for
 * the view layer. Switch entries capture the value they will set when the list is made, so the
 * list has to be made again after a change. Hover and menu state live in the build scope, because
 * the header itself is only a value.
 */
#include "core/shell/AppHeader.h"

#include "core/cards/Design.h"
#include "core/shell/AppCardContent.h"
#include "core/shell/AppViews.h"
#include "core/shell/RecordingIndicator.h"
#include "core/shell/StatusColours.h"
#include "core/shell/Surfaces.h"
#include "core/text/DrawableText.h"

namespace merrowby {

using view::Color;
using view::Font;
using view::HAlign;
using view::TextStyle;
using view::VAlign;
using view::View;
namespace Weight = view::Weight;

namespace {

// The kind stays at its default, Button. An empty action is accepted, which the Settings entry
// relies on when there is no library.
AppMenuItem button(const QString& title, const QString& symbol, std::function<void()> action, bool disabled = false)
{
    AppMenuItem item;
    item.title = title;
    item.symbol = symbol;
    item.action = std::move(action);
    item.disabled = disabled;
    return item;
}

// The on flag only decides the tick. The flip takes no argument, so the caller must build the
// opposite state into it.
AppMenuItem toggle(const QString& title, const QString& symbol, bool on, std::function<void()> flip,
                   bool disabled = false)
{
    AppMenuItem item = button(title, symbol, std::move(flip), disabled);
    item.kind = AppMenuItem::Kind::Toggle;
    item.on = on;
    return item;
}

// Wraps a handler so that a press runs it with its argument.
template <class F, class... A>
std::function<void()> bound(const F& handler, A... args)
{
    // Handler and arguments are copied, so the entry can outlive the header it was made from. The
    // handler is tested at the press: bound(h.exportApp, true) calls exportApp(true), or does
    // nothing if exportApp is empty.
    return [handler, args...] {
        if (handler)
            handler(args...);
    };
}

} // namespace

namespace AppMenu {

// Appends the entries in the order in which they are shown, so moving a block moves it in the
// menu. Handlers and ids are copied into the entries; the references taken here serve only during
// the call.
std::vector<AppMenuItem> items(const AppHeader& header)
{
    const AppFace& app = header.app;
    const AppHandlers& h = header.handlers;
    const std::optional<AppLibraryFace>& library = header.library;
    const bool installed = app.hasStore;
    std::vector<AppMenuItem> menu;

    // Window actions.
    if (header.onPopOut && !app.poppedOut)
        menu.push_back(button(QStringLiteral("Pop Out"), QStringLiteral("macwindow.on.rectangle"), header.onPopOut));
    // Whether pinned has a value decides if the entry exists, and the value itself decides the
    // tick: a window that can be pinned but isn't still gets an unticked entry.
    if (header.pinned && header.onTogglePin)
        menu.push_back(
            toggle(QStringLiteral("Keep on Top"), QStringLiteral("pin"), *header.pinned, header.onTogglePin));
    if (header.onHideHeader)
        menu.push_back(button(QStringLiteral("Hide Header"), QStringLiteral("rectangle.dashed"), header.onHideHeader));
    if (header.onClose) {
        AppMenuItem close = button(QStringLiteral("Close Window"), QStringLiteral("xmark"), header.onClose);
        close.shortcut = QStringLiteral("Ctrl+W");
        menu.push_back(close);
    }

    // A Dashboard tile's size and place.
    if (header.tile) {
        const AppHeader::TileActions& tile = *header.tile;
        AppMenuItem size;
        size.kind = AppMenuItem::Kind::Submenu;
        size.title = QStringLiteral("Size");
        for (const auto& [title, value] : {std::pair{QStringLiteral("Small"), QStringLiteral("s")},
                                           std::pair{QStringLiteral("Medium"), QStringLiteral("m")},
                                           std::pair{QStringLiteral("Large"), QStringLiteral("l")}}) {
            AppMenuItem choice = button(title, QString(), bound(tile.setSize, value));
            // These choices stay of kind Button, yet menuItems() ticks any entry with on set that
            // is neither a divider nor a submenu. With a size of "m", only Medium is ticked.
            choice.on = tile.size == value;
            size.items.push_back(choice);
        }
        menu.push_back(size);
        // The host leaves a move empty to drop its entry, so the two are tested separately.
        if (tile.moveEarlier)
            menu.push_back(button(QStringLiteral("Move Earlier"), QStringLiteral("arrow.left"), tile.moveEarlier));
        if (tile.moveLater)
            menu.push_back(button(QStringLiteral("Move Later"), QStringLiteral("arrow.right"), tile.moveLater));
        menu.push_back(button(QStringLiteral("Remove from Workspace"), QStringLiteral("minus.circle"), tile.remove));
        menu.push_back(AppMenuItem::divider());
    }

    // Status choices.
    if (library && library->menuBar && h.toggleMenuBar) {
        // When the limit is reached the switch stays in the menu, disabled, and its title gives
        // the reason.
        const AppLibraryFace::MenuBarSwitch& sw = *library->menuBar;
        const QString title = sw.allowed ? QStringLiteral("Show in Tray") : QStringLiteral("Show in Tray (5 max)");
        menu.push_back(toggle(title, QStringLiteral("menubar.rectangle"), sw.on, h.toggleMenuBar, !sw.allowed));
    }
    // Offered only for a status that has a fill. It needs no library or handler, since the choice
    // is kept in the shared PlainStatus under the app's id.
    if (const std::optional<MenubarStatus> status = app.menubarStatus(); status && status->fill) {
        const bool plain = PlainStatus::shared().contains(app.id);
        // Captures the state as it was when the menu was made and sets the opposite: with plain
        // false, a press calls set(id, true).
        menu.push_back(toggle(QStringLiteral("Plain Status"), QStringLiteral("capsule"), plain,
                              [id = app.id, plain] { PlainStatus::shared().set(id, !plain); }));
    }
    menu.push_back(AppMenuItem::divider());

    // What the app does.
    if (app.hasDesktopSources && h.refresh)
        menu.push_back(button(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"), h.refresh, !app.canRun));
    // The undo title is present only when there is something to undo. An app that can't run now
    // keeps the entry, but disabled, as with Refresh.
    if (app.undoTitle && h.undoSystemChange)
        menu.push_back(button(QStringLiteral("Undo ") + *app.undoTitle, QStringLiteral("arrow.uturn.backward"),
                              h.undoSystemChange, !app.canRun));
    if (installed && app.isScratch && library && h.keep)
        menu.push_back(button(QStringLiteral("Keep"), QStringLiteral("pin"), h.keep));
    if (library && h.shortcutsMenu) {
        AppMenuItem shortcuts;
        shortcuts.kind = AppMenuItem::Kind::Submenu;
        shortcuts.title = QStringLiteral("Keyboard Shortcuts");
        shortcuts.symbol = QStringLiteral("keyboard");
        // Called while the list is being made, not at a press, so it runs at each build of the
        // header and should stay cheap.
        shortcuts.items = h.shortcutsMenu();
        // An app that suggests no global shortcut has no submenu.
        if (!shortcuts.items.empty())
            menu.push_back(shortcuts);
    }
    // Sync and trust are both changes to the app's grants. Without grants their switches are still
    // listed, but disabled.
    const bool hasGrants = app.grants.has_value();
    if (library && installed && app.offersSync && h.setSync) {
        // Missing grants count as not syncing, so the grants are read only after the test for
        // them.
        const bool on = hasGrants && app.grants->sync;
        menu.push_back(toggle(
            QStringLiteral("Sync to My Devices"), QStringLiteral("bolt.fill"), on, [set = h.setSync, on] { set(!on); },
            !hasGrants));
    }
    if (library && installed && app.runsCommands && h.setTrusted) {
        // The tick and the title come from the app's own trusted state, while the grants only
        // enable the switch. A press passes the opposite: a trusted app gets setTrusted(false).
        const bool on = app.isTrusted;
        menu.push_back(toggle(on ? QStringLiteral("Trusted: Full Access to Your Computer")
                                 : QStringLiteral("Trusted (Full Access)"),
                              QStringLiteral("exclamationmark.shield"), on, bound(h.setTrusted, !on), !hasGrants));
    }
    if (library && hasGrants && app.grants->appSenders && !app.grants->appSenders->isEmpty() && h.setBlocked) {
        AppMenuItem senders;
        senders.kind = AppMenuItem::Kind::Submenu;
        senders.title = QStringLiteral("Apps That Send to It");
        senders.symbol = QStringLiteral("arrow.down.app");
        // No list of blocked apps means that none is blocked, so each sender starts out ticked.
        const QStringList blocked = app.grants->blockedApps.value_or(QStringList());
        for (const QString& id : *app.grants->appSenders) {
            // The id stands in as the name for a sender the library doesn't list, so it can still
            // be blocked.
            QString name = id;
            for (const AppLibraryFace::Sender& sender : library->senders)
                if (sender.id == id)
                    name = sender.name;
            const bool isBlocked = blocked.contains(id);
            // The tick means "may send", the reverse of blocked. For a blocked sender isBlocked is
            // true, so the entry is unticked and a press calls setBlocked(id, false), which lets
            // it send again.
            senders.items.push_back(toggle(name, QString(), !isBlocked, bound(h.setBlocked, id, !isBlocked)));
        }
        menu.push_back(senders);
    }
    // The name held by agentUpdateBy goes straight into the title: with "Helper" it reads "Undo
    // Helper's Update".
    if (library && installed && library->agentUpdateBy && h.undoAgentUpdate)
        menu.push_back(button(QStringLiteral("Undo ") + *library->agentUpdateBy + QStringLiteral("'s Update"),
                              QStringLiteral("arrow.uturn.backward"), h.undoAgentUpdate));

    // Sharing and exporting.
    if (library && installed && library->relayConnected) {
        if (h.offerToOtherDevices)
            menu.push_back(button(QStringLiteral("Add to My Other Devices…"),
                                  QStringLiteral("laptopcomputer.and.iphone"), h.offerToOtherDevices));
        if (library->directory) {
            // Copied so that the entry doesn't refer to the library face after this call. The
            // label shows the Directory status even without a page; a press then does nothing.
            const std::optional<QUrl> url = library->directory->url;
            menu.push_back(
                button(library->directory->label, QStringLiteral("square.grid.2x2"), [open = h.openDirectoryPage, url] {
                    if (open && url && url->isValid())
                        open(*url);
                }));
        }
        // A throwaway app isn't offered for submission; it has to be kept first.
        if (!app.isScratch && h.submitToDirectory)
            menu.push_back(button(QStringLiteral("Submit to the Directory…"), QStringLiteral("arrow.up.square"),
                                  h.submitToDirectory));
    }
    if (library && installed && h.exportApp) {
        menu.push_back(
            button(QStringLiteral("Export…"), QStringLiteral("square.and.arrow.up"), bound(h.exportApp, false)));
        menu.push_back(
            button(QStringLiteral("Export as JSON…"), QStringLiteral("curlybraces"), bound(h.exportApp, true)));
    }
    if (h.showSource)
        menu.push_back(button(QStringLiteral("Show Source"), QStringLiteral("doc.text"), h.showSource));
    // Named for what Linux has in the system's place: the desktop's file manager.
    if (installed && h.showInFolder)
        menu.push_back(button(QStringLiteral("Show in File Manager"), QStringLiteral("folder"), h.showInFolder));
    // Settings is listed for every app so that its place in the menu is steady. It is enabled only
    // with a library, an installed app that has a setup, and a handler to show it.
    menu.push_back(button(QStringLiteral("Settings…"), QStringLiteral("gearshape"), library ? h.showSetup : nullptr,
                          !library || !installed || !app.hasSetup || !h.showSetup));
    // One entry for each signed-in service: the title uses the name meant for people, while the
    // handler gets the service's key.
    if (installed && h.signOut)
        for (const auto& [service, shown] : app.signedIn)
            menu.push_back(button(QStringLiteral("Sign Out of ") + shown,
                                  QStringLiteral("person.crop.circle.badge.xmark"), bound(h.signOut, service)));
    if (header.onTurnOff) {
        menu.push_back(AppMenuItem::divider());
        menu.push_back(button(QStringLiteral("Turn Off"), QStringLiteral("power"), header.onTurnOff));
    }
    return menu;
}

} // namespace AppMenu

// Maps each entry one to one and in order, so the result has the same length as the input.
// Submenus are converted by the same function, to whatever depth they nest.
std::vector<view::MenuItem> AppMenu::menuItems(const std::vector<AppMenuItem>& items)
{
    std::vector<view::MenuItem> menu;
    menu.reserve(items.size());
    for (const AppMenuItem& item : items) {
        view::MenuItem entry;
        entry.label = item.title;
        entry.symbol = item.symbol;
        entry.action = item.action;
        entry.role = item.destructive ? view::ButtonRole::Destructive : view::ButtonRole::None;
        entry.disabled = item.disabled;
        entry.divider = item.kind == AppMenuItem::Kind::Divider;
        // A toggle that is on, and the chosen entry of a picker, show their tick.
        entry.checked = item.kind != AppMenuItem::Kind::Divider && item.kind != AppMenuItem::Kind::Submenu && item.on;
        entry.shortcut = item.shortcut;
        // Child entries are carried over only for the Submenu kind; on any other kind they are
        // dropped.
        if (item.kind == AppMenuItem::Kind::Submenu)
            entry.items = menuItems(item.items);
        menu.push_back(std::move(entry));
    }
    return menu;
}

// Converts the entries once and keeps them in the closure. Unlike the header's own menu, ticks and
// titles stay as passed in until the caller makes a new button with a new list.
View AppMenu::moreButton(std::vector<AppMenuItem> items)
{
    return view::build([items = menuItems(items)](view::BuildScope& scope) {
        // Shared by the press, which flips it, and the menu, which gets it as a binding and can so
        // mark itself closed.
        const view::State<bool> open = scope.state<bool>(QStringLiteral("menuOpen"), false);
        return view::button(
                   HeaderIcon{QStringLiteral("ellipsis"), 12, false, Color::secondary()}.body().accessibilityLabel(
                       QStringLiteral("More")),
                   [open] { open.set(!open.get()); })
            .buttonStyle(view::ButtonStyle::plain())
            .help(QStringLiteral("More"))
            .menu(open.binding(), items, view::Edge::Bottom);
    });
}

// Adds views to a row from the leading to the trailing edge, with one spacer parting the title
// side from the status and buttons. Parts that don't apply are not added at all, so they take no
// room.
View AppHeader::body() const
{
    const AppHeader self = *this;
    return view::build([self](view::BuildScope& scope) {
        const AppFace& app = self.app;
        // Two hover states are needed: this one covers the whole row and reveals the ⋯ button when
        // menuOnHover is set, while menuHovering covers only that button and is passed to its
        // icon.
        const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        const view::State<bool> menuHovering = scope.state<bool>(QStringLiteral("menuHovering"), false);
        const view::State<bool> menuOpen = scope.state<bool>(QStringLiteral("menuOpen"), false);
        const view::ColorScheme scheme = scope.environment().colorScheme;
        const std::optional<StatusColours> colours = StatusColours::of(app, PlainStatus::shared(), scheme);
        const std::optional<MenubarStatus> status = app.menubarStatus();
        // A status with an empty label counts as none, so no blank label or pill is drawn.
        const bool hasStatus = status && !status->label.isEmpty();
        const Color accent = AppLook::accent(app.id, app.document);

        std::vector<View> row;
        row.push_back(AppIcon{app, 32, AppIcon::Style::Tile}.body());

        // The title block.
        std::vector<View> titleLine{view::text(Unicode::drawable(app.name(), false))
                                        .font(Design::font(Design::TextStyle::CardTitle))
                                        .lineLimit(1)};
        if (self.isNew)
            titleLine.push_back(view::text(QStringLiteral("New"))
                                    .font(Design::fixed(11, Weight::semibold))
                                    .foreground(Color::white())
                                    .padding(view::EdgeInsets{1, 6, 1, 6})
                                    .background(view::capsule().fill(scope.environment().effectiveTint()))
                                    .accessibilityLabel(QStringLiteral("New")));
        // A store is required as well, since only an installed app can be kept; the menu's Keep
        // entry makes the same test.
        if (app.hasStore && app.isScratch)
            titleLine.push_back(
                view::text(QStringLiteral("Scratch"))
                    .font(Design::font(Design::TextStyle::Caption))
                    .foreground(Color::secondary())
                    .padding(view::EdgeInsets{2, 4, 2, 4})
                    .background(view::roundedRectangle(6).fill(Color::primary().opacity(0.06)))
                    .help(
                        QStringLiteral("A throwaway app: it's archived after a day unused. Keep it from the ⋯ menu.")));
        std::vector<View> titleBlock{view::hstack(VAlign::Center, 8, std::move(titleLine))};
        // The status goes in one of two places: under the title here when showsStatus is false, or
        // as a pill on the trailing side when it is true. An invalid app shows it in neither.
        if (!self.showsStatus && app.valid && hasStatus)
            titleBlock.push_back(StatusLabel{*status, colours}.body());
        // The higher layout priority gives the title its width before its neighbours; the name is
        // limited to one line.
        row.push_back(view::vstack(HAlign::Leading, 1, std::move(titleBlock)).layoutPriority(1));

        if (app.isTrusted)
            row.push_back(
                view::text(QStringLiteral("Full access"))
                    .font(Design::font(Design::TextStyle::Caption))
                    .foreground(Color::hue(view::Hue::Red))
                    .padding(view::EdgeInsets{2, 4, 2, 4})
                    .background(view::roundedRectangle(6).fill(Color::hue(view::Hue::Red).opacity(0.12)))
                    .help(QStringLiteral("Trusted: runs with full access to your computer. Turn it off in the ⋯ menu."))
                    .accessibilityLabel(QStringLiteral("Trusted, runs with full access to your computer")));
        // Pushes what follows to the trailing edge and keeps a gap of at least 8 points when the
        // row is tight.
        row.push_back(view::spacer(8));
        // Tested apart from the microphone, so both pills show when both are recording. The flag
        // tells them apart: true for the screen.
        if (app.screenRecordingSince)
            row.push_back(RecordingPill{*app.screenRecordingSince, true}.body());
        if (app.micRecordingSince)
            row.push_back(RecordingPill{*app.micRecordingSince, false}.body());

        // The warning takes the place of the status pill, because the two share one chain of
        // tests.
        if (!app.valid)
            row.push_back(view::hstack(VAlign::Center, 4,
                                       {view::symbol(QStringLiteral("exclamationmark.triangle.fill")),
                                        view::text(QStringLiteral("Needs update"))})
                              .font(Design::font(Design::TextStyle::Label))
                              .foreground(Color::hue(view::Hue::Orange)));
        else if (self.showsStatus && hasStatus)
            row.push_back(StatusPill{*status, accent, colours}.body());

        // Stricter than the menu's sync switch: the app must also be able to run and the device be
        // connected to the relay. Without grants the button shows sync as off.
        if (self.library && app.hasStore && app.offersSync && app.canRun && self.library->relayConnected)
            row.push_back(SyncButton{app.grants && app.grants->sync, self.handlers.setSync}.body());
        // Here a window that can't be pinned and one that isn't pinned look the same: no mark.
        if (self.pinned.value_or(false))
            row.push_back(view::symbol(QStringLiteral("pin.fill"))
                              .font(Font::system(11, Weight::semibold))
                              .foreground(scope.environment().effectiveTint())
                              .help(QStringLiteral("Kept on top"))
                              .accessibilityLabel(QStringLiteral("Kept on top")));

        // The ⋯ menu: built anew at each draw, from the state of that moment.
        row.push_back(view::button(HeaderIcon{QStringLiteral("ellipsis"), 12, menuHovering.get(), Color::secondary()}
                                       .body()
                                       .accessibilityLabel(QStringLiteral("More")),
                                   [menuOpen] { menuOpen.set(!menuOpen.get()); })
                          .buttonStyle(view::ButtonStyle::plain())
                          .onHover([menuHovering](bool inside) { menuHovering.set(inside); })
                          .help(QStringLiteral("More"))
                          .menu(menuOpen.binding(), AppMenu::menuItems(AppMenu::items(self)), view::Edge::Bottom)
                          .opacity(self.menuOnHover && !hovering.get() && !menuOpen.get() ? 0 : 1)
                          .id(QStringLiteral("appMenu")));

        if (self.onClose) {
            // CloseButton isn't announced while hidden, so a running screen reader makes it show
            // even where showsClose is false.
            const bool screenReader = scope.environment().valueOr<bool>(Surfaces::screenReader, false);
            row.push_back(CloseButton{self.showsClose || screenReader, self.onClose}.body());
        }
        // No value means the row can't be expanded and gets no chevron; false gives the
        // right-pointing one.
        if (self.expanded)
            row.push_back(
                view::symbol(*self.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"))
                    .font(Font::system(10, Weight::semibold))
                    .foreground(Color::tertiary()));

        // The hover handler sits on the finished row, so moving between its parts keeps the ⋯
        // button visible. The minimum height equals the icon's 32 points.
        return view::hstack(VAlign::Center, 10, std::move(row))
            .frame({.minHeight = 32})
            .onHover([hovering](bool inside) { hovering.set(inside); });
    });
}

} // namespace merrowby
