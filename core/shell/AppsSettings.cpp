/*
 * Turns the rows into the Apps pane's view tree: body() draws each one through row() and sets them
 * in a form with the card sources and the archived apps. The controls of a row carry copies of the
 * app's id and of the host's handler, so a click only reports what was asked for, and the pane
 * looks different once the host draws it with new rows. The one thing that changes in between is
 * the open flag of an Export menu, which lives in that menu's build scope.
 */
#include "core/shell/AppsSettings.h"

#include "core/shell/AppViews.h"
#include "core/shell/FormControls_p.h"
#include "core/shell/PaneForm_p.h"
#include "core/shell/SettingsForm.h"
#include "core/view/View.h"

namespace merrowby {

using view::Color;
using view::View;

namespace {

// The "Export" pop-up: its two items, each closing the menu before it runs.
View exportMenu(const QString& id, const std::function<void(const QString&, bool)>& exportApp)
{
    // The id and the handler are copied at both levels, because an item's action runs after
    // exportMenu has returned and its reference parameters are gone.
    auto item = [id, exportApp](const QString& title, bool asJSON) {
        view::MenuItem entry;
        entry.label = title;
        entry.action = [id, exportApp, asJSON] {
            if (exportApp)
                exportApp(id, asJSON);
        };
        return entry;
    };
    const std::vector<view::MenuItem> items{item(QStringLiteral(".quillet File…"), false),
                                            item(QStringLiteral("JSON File…"), true)};
    // The button flips the open flag and the menu gets a binding to the same flag, so the menu can
    // also close itself. The app's id in the view id tells the menus of different rows apart.
    return view::build([id, items](view::BuildScope& scope) {
        const view::State<bool> open = scope.state<bool>(QStringLiteral("open"), false);
        return view::button(view::hstack(view::VAlign::Center, 3,
                                         {view::text(QStringLiteral("Export")),
                                          view::symbol(QStringLiteral("chevron.down")).foreground(Color::secondary())}),
                            [open] { open.set(!open.get()); })
            .controlSize(view::ControlSize::Small)
            .fixedSize()
            .accessibilityLabel(QStringLiteral("Export"))
            .menu(open.binding(), items, view::Edge::Bottom)
            .id(QStringLiteral("export:") + id);
    });
}

} // namespace

QString AppsSettings::emptyText()
{
    return QStringLiteral("No apps yet. Ask your agent to make one.");
}

QString AppsSettings::switchTip()
{
    return QStringLiteral("On: in Merrowby's menu and running");
}

QString AppsSettings::detail(const AppFace& face)
{
    return face.id + (face.isScratch ? QStringLiteral(" · scratch") : QString());
}

View AppsSettings::row(const Row& row) const
{
    const QString id = row.face.id;
    std::vector<View> controls;
    // Controls appear in the order they are added, so an app with nothing to set up starts at
    // Export.
    if (row.face.hasSetup)
        controls.push_back(PaneForm::smallButton(QStringLiteral("Settings…"), [show = handlers.showSetup, id] {
                               // Calling an empty std::function throws, so a handler the host left
                               // out makes the click do nothing.
                               if (show)
                                   show(id);
                           }).id(QStringLiteral("setup:") + id));
    controls.push_back(exportMenu(id, handlers.exportApp));
    // The toggle has no title of its own since the name already stands in the row; the
    // accessibility label gives that name to screen readers. It shows row.on as passed in, and the
    // handler gets the wanted state.
    controls.push_back(FormControls::toggle(QString(), row.on,
                                            [turn = handlers.turn, id](bool on) {
                                                if (turn)
                                                    turn(id, on);
                                            })
                           .accessibilityLabel(PaneForm::appName(row.face.document, id))
                           .help(switchTip())
                           .id(QStringLiteral("switch:") + id));
    return PaneForm::appRow(AppIcon{row.face, 22, AppIcon::Style::Filled}.body(),
                            view::text(PaneForm::appName(row.face.document, id)).lineLimit(1),
                            SettingsForm::note(detail(row.face)).lineLimit(1), std::move(controls))
        .id(QStringLiteral("app:") + id);
}

View AppsSettings::body() const
{
    std::vector<View> installed;
    // With no rows the hint is the section's single entry, and the loop below adds nothing.
    if (rows.empty())
        installed.push_back(view::text(emptyText()).foreground(Color::secondary()).id(QStringLiteral("apps.empty")));
    for (const Row& each : rows)
        installed.push_back(row(each));
    std::vector<View> archivedRows{archived};
    return SettingsForm::form(
        {SettingsForm::section(QStringLiteral("Installed"), PaneForm::divided(std::move(installed))), cardSources,
         SettingsForm::section(QStringLiteral("Archived"), std::move(archivedRows))});
}

} // namespace merrowby
