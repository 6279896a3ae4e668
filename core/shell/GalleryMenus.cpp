/*
 * Builds the context menus of the gallery's tiles as ordered lists of entries. The facts and the
 * app decide titles, order and which entries apply, while the actions are only stored in the
 * entries and run when one is chosen. A missing action either leaves its entry out or shows it
 * disabled, depending on the entry. Each menu describes the moment it was built, so it has to be
 * built again after a change.
 */
#include "core/shell/GalleryMenus.h"

#include "core/shell/ReadyView.h"
#include "core/surfaces/MenubarStatus.h"

namespace merrowby {

namespace {

AppMenuItem button(const QString& title, const QString& symbol, std::function<void()> action, bool disabled = false)
{
    AppMenuItem item;
    item.title = title;
    item.symbol = symbol;
    item.action = std::move(action);
    // Tests the item's copy because the parameter was moved from just above. An entry without an
    // action thus can't be chosen.
    item.disabled = disabled || !item.action;
    return item;
}

// Fixes the value when the menu is built, so a choice does what its title said even if the state
// has changed since. An empty call stays empty, which lets `button` disable the entry.
template <typename Argument>
std::function<void()> with(const std::function<void(Argument)>& call, Argument value)
{
    if (!call)
        return {};
    return [call, value] { call(value); };
}

} // namespace

bool GalleryMenu::hasMenuBarLabel() const
{
    // The document is looked into only when the app is valid.
    return app.valid && MenubarStatus::hasLabel(app.document);
}

std::vector<AppMenuItem> GalleryMenu::items() const
{
    const bool off = facts.off;
    const bool installed = app.hasStore;
    const bool label = hasMenuBarLabel();
    std::vector<AppMenuItem> menu;

    // Open and Peek are present for every card, turned off or not, and are merely disabled without
    // an action.
    menu.push_back(button(facts.poppedOut ? QStringLiteral("Bring Forward") : QStringLiteral("Open"),
                          QStringLiteral("macwindow.on.rectangle"), actions.open));
    menu.push_back(button(QStringLiteral("Peek"), QStringLiteral("eye"), actions.peek));
    if (actions.showWidget && !off)
        menu.push_back(
            button(QStringLiteral("Show Widget in Menu"), QStringLiteral("rectangle.stack"), actions.showWidget));
    // Needs a status label, as without one there is nothing to show in the tray. When it isn't
    // allowed the entry stays visible but disabled, and its title gives the limit as the reason.
    if (label && actions.toggleMenuBar) {
        AppMenuItem toggle;
        toggle.kind = AppMenuItem::Kind::Toggle;
        toggle.title = facts.menuBar.allowed
                           ? QStringLiteral("Show in Tray")
                           : QStringLiteral("Show in Tray (") + QString::number(ReadyView::maxMenuBarStatuses)
                                 + QStringLiteral(" max)");
        toggle.symbol = QStringLiteral("menubar.rectangle");
        toggle.on = facts.menuBar.on;
        toggle.disabled = !facts.menuBar.allowed;
        toggle.action = actions.toggleMenuBar;
        menu.push_back(toggle);
    }
    if (installed && actions.toggleDock)
        menu.push_back(button(facts.pinned ? QStringLiteral("Remove from Dock") : QStringLiteral("Keep in Dock"),
                              QStringLiteral("dock.rectangle"), actions.toggleDock));
    // Passes the state wanted, not the present one: with the status shown, the title is "Show as
    // Icon in Dock" and the call gets false. The dashboard entry below works the same way.
    if (installed && label && actions.setDockStatus)
        menu.push_back(
            button(facts.statusShown ? QStringLiteral("Show as Icon in Dock") : QStringLiteral("Show Status in Dock"),
                   QStringLiteral("capsule"), with(actions.setDockStatus, !facts.statusShown)));
    if (installed && !off && actions.setOnDashboard)
        menu.push_back(button(facts.onDashboard ? QStringLiteral("Remove Widget from Dashboard")
                                                : QStringLiteral("Add Widget to Dashboard"),
                              QStringLiteral("square.grid.2x2"), with(actions.setOnDashboard, !facts.onDashboard)));
    // Both dividers are added without a test. They can't end up side by side or at an end of the
    // menu, because Open, Show Source, Settings and the power entry are always there around them.
    menu.push_back(AppMenuItem::divider());

    // Left out for a card that is off or has no sources to refresh, but only disabled when the app
    // can't run.
    if (!off && app.hasDesktopSources && actions.refresh)
        menu.push_back(
            button(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"), actions.refresh, !app.canRun));
    menu.push_back(button(QStringLiteral("Show Source"), QStringLiteral("doc.text"), actions.showSource));
    // Named for what Linux has in the system's place: the desktop's file manager.
    if (installed && actions.showInFolder)
        menu.push_back(button(QStringLiteral("Show in File Manager"), QStringLiteral("folder"), actions.showInFolder));
    // A card made an application is a desktop app here: its launcher in the applications folder.
    if (!facts.sandboxed && installed && !app.isScratch) {
        // Either the show and remove entries or the add entry can appear, never both kinds.
        if (facts.desktopApp) {
            if (actions.revealDesktopApp)
                menu.push_back(button(QStringLiteral("Show Desktop App in File Manager"), QStringLiteral("app.dashed"),
                                      actions.revealDesktopApp));
            if (actions.removeDesktopApp)
                menu.push_back(button(QStringLiteral("Remove Desktop App"), QStringLiteral("minus.square"),
                                      actions.removeDesktopApp));
        } else if (actions.addDesktopApp) {
            menu.push_back(
                button(QStringLiteral("Add as Desktop App"), QStringLiteral("plus.app"), actions.addDesktopApp));
        }
    }
    // Kept in its place and disabled when there is nothing to set up.
    menu.push_back(button(QStringLiteral("Settings…"), QStringLiteral("gearshape"), actions.showSetup,
                          !installed || !app.hasSetup));
    menu.push_back(AppMenuItem::divider());

    // `off` is itself the state wanted: a card that is off gets "Turn On" and `turn(true)`, one
    // that is on gets `turn(false)`.
    menu.push_back(button(off ? QStringLiteral("Turn On") : QStringLiteral("Turn Off"), QStringLiteral("power"),
                          with(actions.turn, off)));
    if (installed && actions.remove) {
        AppMenuItem remove = button(QStringLiteral("Remove…"), QStringLiteral("trash"), actions.remove);
        remove.destructive = true;
        menu.push_back(remove);
    }
    return menu;
}

// All three entries are always present, and a missing callback disables its entry. The callbacks
// are copied into the items, so the menu may outlive this struct.
std::vector<AppMenuItem> DesktopAppMenu::items() const
{
    return {
        button(running ? QStringLiteral("Bring Forward") : QStringLiteral("Open"),
               QStringLiteral("arrow.up.forward.app"), open),
        button(pinned ? QStringLiteral("Remove from Dock") : QStringLiteral("Keep in Dock"),
               QStringLiteral("dock.rectangle"), toggleDock),
        // Named for what Linux has in the system's place: the desktop's file manager.
        button(QStringLiteral("Show in File Manager"), QStringLiteral("folder"), showInFolder),
    };
}

} // namespace merrowby
