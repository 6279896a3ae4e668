/*
 * Lays out the shortcut rows and keeps their state from one redraw to the next. Each body() reuses
 * the program's rows, matches the app rows to the library's present apps by id and drops the rest.
 * The library and registry must be set before the first body(), as the program's rows copy both
 * pointers only then.
 */
#include "app/windows/SettingsShortcuts.h"

#include "app/library/Library.h"
#include "app/shortcuts/GlobalKeys.h"
#include "app/windows/SettingsPanes.h"
#include "core/shell/SettingsForm.h"
#include "core/surfaces/ShortcutModel.h"

#include <QSet>

namespace merrowby {

std::vector<RunningApp*> ShortcutsSettings::passing(const Library& library)
{
    // These pointers don't own the apps, so the list is made anew at each redraw and not kept.
    std::vector<RunningApp*> apps;
    for (const std::shared_ptr<RunningApp>& app : library.apps())
        if (app->store() && !Shortcuts::declared(app->document()).empty())
            apps.push_back(app.get());
    return apps;
}

QString ShortcutsSettings::heading(const RunningApp& app)
{
    return app.document()["name"].stringValue().value_or(app.id());
}

view::View ShortcutsSettings::body(const std::function<void()>& redraw)
{
    if (m_shell.empty())
        for (const Shortcuts::Shell& item : Shortcuts::shell()) {
            ShellShortcutRow row;
            row.item = item;
            row.library = library;
            row.registry = registry;
            m_shell.push_back(std::move(row));
        }
    std::vector<view::View> shellRows;
    for (ShellShortcutRow& row : m_shell)
        shellRows.push_back(row.body(redraw).id(QStringLiteral("shortcut.") + row.item.id));
    std::vector<view::View> sections{SettingsForm::section(QStringLiteral("Merrowby"), std::move(shellRows))};

    // Without a library the list is empty: the note shows and the sweep below clears every app's
    // rows.
    const std::vector<RunningApp*> apps = library ? passing(*library) : std::vector<RunningApp*>();
    if (apps.empty())
        sections.push_back(SettingsForm::note(noApps));
    // Rows of apps that went away go with them; the others keep what they were recording.
    QSet<QString> shown;
    for (RunningApp* app : apps) {
        shown.insert(app->id());
        // The first sight of an id makes empty rows and later redraws find the same ones; the app
        // pointer is set each time, so it never lags behind the library's list.
        ShortcutRows& rows = m_apps[app->id()];
        rows.app = app;
        rows.library = library;
        rows.registry = registry;
        sections.push_back(
            SettingsForm::section(heading(*app), {rows.body(redraw)}).id(QStringLiteral("app.") + app->id()));
    }
    // An erased iterator can't be advanced, so the loop goes on from the one erase returns. With
    // rows for a, b and c but only a and c shown, b alone goes.
    for (auto it = m_apps.begin(); it != m_apps.end();)
        it = shown.contains(it->first) ? std::next(it) : m_apps.erase(it);
    return SettingsForm::form(std::move(sections));
}

namespace SettingsWindow {

namespace {

class ShortcutsPane final : public Pane {
public:
    explicit ShortcutsPane(PaneContext& context) : m_redraw(context.redraw)
    {
        m_settings.library = &context.library;
        // The program's one registry unless the program gave its own.
        m_settings.registry = context.services.shortcuts ? context.services.shortcuts : &GlobalKeys::shared();
    }

    view::View body() override { return m_settings.body(m_redraw); }

private:
    // Kept because body() is handed no context of its own.
    std::function<void()> m_redraw;
    ShortcutsSettings m_settings;
};

} // namespace

std::unique_ptr<Pane> shortcutsPane(PaneContext& context)
{
    return std::make_unique<ShortcutsPane>(context);
}

} // namespace SettingsWindow
} // namespace merrowby
