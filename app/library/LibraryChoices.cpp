// Where apps show themselves, as the person chose: which apps get a tray status of their own,
// the keyboard shortcuts chosen or skipped, and the Dashboard's workspaces. The rules are the
// core's (StatusItems, Shortcuts, Workspaces); the library applies them to its apps and saves.

#include "app/library/Library.h"
#include "core/surfaces/MenubarStatus.h"

#include <QDateTime>
#include <QSysInfo>

#include <algorithm>

namespace merrowby {

namespace {

const QString menuBarStatusesKey = QStringLiteral("menuBarStatuses");

} // namespace

// ---- tray statuses ----------------------------------------------------------------------

std::vector<RunningApp*> Library::statusApps() const
{
    std::vector<RunningApp*> shown;
    for (const QString& id : StatusItems::shown(statusCandidates(), m_pickedStatuses))
        if (RunningApp* found = app(id))
            shown.push_back(found);
    return shown;
}

bool Library::isShownInMenuBar(const RunningApp& app) const
{
    // Only a candidate is ever shown; the source loops ask this of every app before each wait,
    // and most apps have no label, so they are answered without going through all the apps.
    if (!app.validation().ok || !MenubarStatus::hasLabel(app.document()))
        return false;
    const std::vector<RunningApp*> shown = statusApps();
    return std::find(shown.begin(), shown.end(), &app) != shown.end();
}

bool Library::canShowInMenuBar(const RunningApp& app) const
{
    if (!app.validation().ok || !MenubarStatus::hasLabel(app.document()))
        return false;
    return isShownInMenuBar(app) || statusApps().size() < size_t(StatusItems::limit);
}

void Library::toggleMenuBarStatus(const RunningApp& app)
{
    const QStringList picked = StatusItems::toggled(app.id(), statusCandidates(), m_pickedStatuses);
    setPickedStatuses(picked);
    // Written even when nothing changed: the first toggle turns the shown list into a pick.
    writeList(menuBarStatusesKey, picked);
}

// ---- shortcut choices -------------------------------------------------------------------

void Library::setShortcut(const QString& key, const std::optional<Shortcuts::Choice>& choice)
{
    Shortcuts::setShortcut(m_store, key, choice);
    setShortcutChoices(Shortcuts::choices(m_store));
    // The app is the key's first part; a key of nothing but "/" names none.
    const QStringList parts = key.split(u'/', Qt::SkipEmptyParts);
    const std::optional<QString> app = parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.first());
    const JSONValue keys = choice && choice->isUse() ? JSONValue(choice->keys) : JSONValue();
    appendEvent(QStringLiteral("shortcut.set"), app, key, JSONValue(JSONObject{{QStringLiteral("keys"), keys}}),
                Origin::user().text());
}

// ---- workspaces -------------------------------------------------------------------------

QString Library::deviceName()
{
    const QString name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Computer") : name;
}

void Library::saveWorkspaces(WorkspacesFile workspaces)
{
    setWorkspaces(std::move(workspaces));
    Workspaces::save(m_store, m_workspaces);
}

void Library::reconcileWorkspaces()
{
    QStringList installed;
    for (const RunningApp* app : installedApps())
        installed.append(app->id());
    WorkspacesFile reconciled =
        Workspaces::reconciled(m_workspaces, installed, deviceName(), QDateTime::currentDateTimeUtc());
    // Nothing is written when nothing changed.
    if (reconciled != m_workspaces)
        saveWorkspaces(std::move(reconciled));
}

void Library::editWorkspace(const std::function<Workspace(Workspace)>& edit)
{
    reconcileWorkspaces();
    WorkspacesFile file = m_workspaces;
    const auto home = std::find_if(file.workspaces.begin(), file.workspaces.end(),
                                   [](const Workspace& workspace) { return workspace.isLive(); });
    if (home == file.workspaces.end())
        return;
    *home = edit(*home);
    // Saved whether or not the edit changed anything.
    saveWorkspaces(std::move(file));
}

void Library::addToWorkspace(const RunningApp& app)
{
    addToWorkspace(app.id());
}

void Library::addToWorkspace(const QString& id)
{
    const QString device = deviceName();
    editWorkspace(
        [&](const Workspace& home) { return Workspaces::adding(home, id, device, QDateTime::currentDateTimeUtc()); });
}

bool Library::isOnDashboard(const QString& id) const
{
    const std::optional<Workspace> home = m_workspaces.home();
    return home && std::any_of(home->tiles.begin(), home->tiles.end(), [&](const Workspace::Tile& tile) {
               return tile.app == id;
           });
}

void Library::removeFromWorkspace(const RunningApp& app)
{
    const QString id = app.id();
    editWorkspace(
        [&](const Workspace& home) { return Workspaces::removing(home, id, QDateTime::currentDateTimeUtc()); });
}

} // namespace merrowby
