#pragma once

// Where apps show themselves, as the person chose: which apps get a tray status of their own,
// the keyboard shortcuts chosen or skipped, and the Dashboard's workspaces. The rules are the
// core's (StatusItems, Shortcuts, Workspaces); this applies them to the library's apps and saves
// them: the picked statuses in the user settings ("menuBarStatuses"), the shortcut choices and
// workspaces in the store. Main thread only; each member announces a change through its own
// signal, and a setter stays silent when the value is equal.

#include "core/shell/Workspaces.h"
#include "core/surfaces/ShortcutModel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class Library;
class LibrarySettings;
class RunningApp;

class LibraryChoices : public QObject {
    Q_OBJECT

public:
    // Reads the picked statuses and loads the store's shortcut choices and workspaces.
    LibraryChoices(Library& library, LibrarySettings& settings);

    // ---- tray statuses ----
    // The person's pick of apps whose status shows in the tray; none until a first pick.
    const std::optional<QStringList>& pickedStatuses() const { return m_pickedStatuses; }
    void setPickedStatuses(std::optional<QStringList> picked);
    // The apps whose status shows, in the order shown.
    std::vector<RunningApp*> statusApps() const;
    bool isShownInMenuBar(const RunningApp& app) const;
    bool canShowInMenuBar(const RunningApp& app) const;
    void toggleMenuBarStatus(const RunningApp& app);
    // The turned-on valid apps that have a status label, by id.
    QStringList statusCandidates() const;

    // ---- shortcut choices ----
    const Shortcuts::Choices& shortcutChoices() const { return m_shortcutChoices; }
    void setShortcutChoices(Shortcuts::Choices choices);
    // Saves the choice (none: forgotten) of the key "<app>/<name>" and logs "shortcut.set".
    void setShortcut(const QString& key, const std::optional<Shortcuts::Choice>& choice);

    // ---- workspaces ----
    const WorkspacesFile& workspaces() const { return m_workspaces; }
    void setWorkspaces(WorkspacesFile workspaces);
    // Assigns the workspaces and writes "workspaces.json".
    void saveWorkspaces(WorkspacesFile workspaces);
    // Brings the workspaces in line with the installed apps; nothing is written when nothing
    // changed.
    void reconcileWorkspaces();
    void addToWorkspace(const RunningApp& app);
    void addToWorkspace(const QString& id);
    void removeFromWorkspace(const RunningApp& app);
    // Whether the home workspace has a tile of the app; false without a home workspace.
    bool isOnDashboard(const QString& id) const;
    // Edits the home workspace after a reconcile and saves, changed or not; nothing without one.
    void editWorkspace(const std::function<Workspace(Workspace)>& edit);
    // The name of this computer for workspace tiles.
    static QString deviceName();

Q_SIGNALS:
    void pickedStatusesChanged();
    void shortcutChoicesChanged();
    void workspacesChanged();

private:
    Library& m_library;
    LibrarySettings& m_settings;
    std::optional<QStringList> m_pickedStatuses;
    Shortcuts::Choices m_shortcutChoices;
    WorkspacesFile m_workspaces;
};

} // namespace merrowby
