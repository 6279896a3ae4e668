/*
 * Holds the person's picks in memory and keeps them in step with the settings and the store. The
 * public setters only compare, assign and signal; writing is done by the methods built on them,
 * such as `toggleMenuBarStatus`, `setShortcut` and `saveWorkspaces`. Tray questions are worked out
 * afresh from the turned-on apps and the pick on each call. Workspace edits go through
 * `editWorkspace`, which reconciles with the installed apps, changes a copy and saves it.
 */
#include "app/library/LibraryChoices.h"

#include "app/library/Library.h"
#include "app/library/LibrarySettings.h"
#include "core/surfaces/MenubarStatus.h"

#include <QDateTime>
#include <QSysInfo>

#include <algorithm>

namespace merrowby {

LibraryChoices::LibraryChoices(Library& library, LibrarySettings& settings)
    : m_library(library),
      m_settings(settings),
      m_pickedStatuses(settings.readList(LibrarySettings::menuBarStatusesKey)),
      m_shortcutChoices(Shortcuts::choices(library.store())),
      m_workspaces(Workspaces::load(library.store(), QDateTime::currentDateTimeUtc()))
{}

// ---- observable members -----------------------------------------------------------------

void LibraryChoices::setPickedStatuses(std::optional<QStringList> picked)
{
    if (picked == m_pickedStatuses)
        return;
    // Assigned before the signal, so a slot that reads the pick back sees the new one.
    m_pickedStatuses = std::move(picked);
    Q_EMIT pickedStatusesChanged();
}

void LibraryChoices::setShortcutChoices(Shortcuts::Choices choices)
{
    if (choices == m_shortcutChoices)
        return;
    m_shortcutChoices = std::move(choices);
    Q_EMIT shortcutChoicesChanged();
}

void LibraryChoices::setWorkspaces(WorkspacesFile workspaces)
{
    if (workspaces == m_workspaces)
        return;
    m_workspaces = std::move(workspaces);
    Q_EMIT workspacesChanged();
}

// ---- tray statuses ----------------------------------------------------------------------

std::vector<RunningApp*> LibraryChoices::statusApps() const
{
    std::vector<RunningApp*> shown;
    // An id the library no longer finds is skipped, so the result may be shorter than the list of
    // ids.
    for (const QString& id : StatusItems::shown(statusCandidates(), m_pickedStatuses))
        if (RunningApp* found = m_library.app(id))
            shown.push_back(found);
    return shown;
}

bool LibraryChoices::isShownInMenuBar(const RunningApp& app) const
{
    // Only a candidate is ever shown; the source loops ask this of every app before each wait,
    // and most apps have no label, so they are answered without going through all the apps.
    if (!app.validation().ok || !MenubarStatus::hasLabel(app.document()))
        return false;
    const std::vector<RunningApp*> shown = statusApps();
    return std::find(shown.begin(), shown.end(), &app) != shown.end();
}

bool LibraryChoices::canShowInMenuBar(const RunningApp& app) const
{
    // Tested here as well, because the room left in the tray says nothing about the app: without
    // this, one with no label would pass whenever fewer than the limit are shown.
    if (!app.validation().ok || !MenubarStatus::hasLabel(app.document()))
        return false;
    // An app already shown passes even when the tray is full. With `limit` apps shown, each of
    // those gets true and any other candidate gets false.
    return isShownInMenuBar(app) || statusApps().size() < size_t(StatusItems::limit);
}

void LibraryChoices::toggleMenuBarStatus(const RunningApp& app)
{
    // The candidates go in along with the pick because, before a first pick, there is no list of
    // the person's own to toggle the app in.
    const QStringList picked = StatusItems::toggled(app.id(), statusCandidates(), m_pickedStatuses);
    setPickedStatuses(picked);
    // Written even when nothing changed: the first toggle turns the shown list into a pick.
    m_settings.writeList(LibrarySettings::menuBarStatusesKey, picked);
}

QStringList LibraryChoices::statusCandidates() const
{
    QStringList candidates;
    for (const RunningApp* app : m_library.turnedOnApps())
        if (app->validation().ok && MenubarStatus::hasLabel(app->document()))
            candidates.append(app->id());
    return candidates;
}

// ---- shortcut choices -------------------------------------------------------------------

void LibraryChoices::setShortcut(const QString& key, const std::optional<Shortcuts::Choice>& choice)
{
    Shortcuts::setShortcut(m_library.store(), key, choice);
    // Read back from the store rather than patched in memory, so the member matches what the store
    // now gives.
    setShortcutChoices(Shortcuts::choices(m_library.store()));
    // The app is the key's first part; a key of nothing but "/" names none.
    const QStringList parts = key.split(u'/', Qt::SkipEmptyParts);
    const std::optional<QString> app = parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.first());
    // Null both when the choice is forgotten and when it is one that isn't a use; the logged event
    // looks the same for the two.
    const JSONValue keys = choice && choice->isUse() ? JSONValue(choice->keys) : JSONValue();
    m_library.appendEvent(QStringLiteral("shortcut.set"), app, key,
                          JSONValue(JSONObject{{QStringLiteral("keys"), keys}}), Origin::user().text());
}

// ---- workspaces -------------------------------------------------------------------------

QString LibraryChoices::deviceName()
{
    const QString name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Computer") : name;
}

void LibraryChoices::saveWorkspaces(WorkspacesFile workspaces)
{
    // The argument is moved from here, so the save below uses the member. Slots of
    // `workspacesChanged` run before the file is written, and an equal value skips the signal but
    // is still saved.
    setWorkspaces(std::move(workspaces));
    Workspaces::save(m_library.store(), m_workspaces);
}

void LibraryChoices::reconcileWorkspaces()
{
    QStringList installed;
    for (const RunningApp* app : m_library.installedApps())
        installed.append(app->id());
    // The result is kept apart from the member so that the two can be compared.
    WorkspacesFile reconciled =
        Workspaces::reconciled(m_workspaces, installed, deviceName(), QDateTime::currentDateTimeUtc());
    // Nothing is written when nothing changed.
    if (reconciled != m_workspaces)
        saveWorkspaces(std::move(reconciled));
}

void LibraryChoices::editWorkspace(const std::function<Workspace(Workspace)>& edit)
{
    // Done first, so the edit starts from tiles that match the installed apps. What this changes
    // is saved on its own and stands even when there is no live workspace to edit.
    reconcileWorkspaces();
    // A copy, because `setWorkspaces` compares against the member: edited in place, the two would
    // be equal and `workspacesChanged` would never be emitted.
    WorkspacesFile file = m_workspaces;
    const auto home = std::find_if(file.workspaces.begin(), file.workspaces.end(),
                                   [](const Workspace& workspace) { return workspace.isLive(); });
    if (home == file.workspaces.end())
        return;
    *home = edit(*home);
    // Saved whether or not the edit changed anything.
    saveWorkspaces(std::move(file));
}

void LibraryChoices::addToWorkspace(const RunningApp& app)
{
    addToWorkspace(app.id());
}

void LibraryChoices::addToWorkspace(const QString& id)
{
    const QString device = deviceName();
    // Capturing by reference is enough, since `editWorkspace` calls the edit before it returns and
    // doesn't keep it.
    editWorkspace(
        [&](const Workspace& home) { return Workspaces::adding(home, id, device, QDateTime::currentDateTimeUtc()); });
}

bool LibraryChoices::isOnDashboard(const QString& id) const
{
    const std::optional<Workspace> home = m_workspaces.home();
    return home && std::any_of(home->tiles.begin(), home->tiles.end(), [&](const Workspace::Tile& tile) {
               return tile.app == id;
           });
}

void LibraryChoices::removeFromWorkspace(const RunningApp& app)
{
    const QString id = app.id();
    editWorkspace(
        [&](const Workspace& home) { return Workspaces::removing(home, id, QDateTime::currentDateTimeUtc()); });
}

} // namespace merrowby
