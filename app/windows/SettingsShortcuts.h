#pragma once

// The Shortcuts tab: every global keyboard shortcut the person can set, in one place: the
// program's own four rows under "Merrowby", then one section per installed app that suggests a
// shortcut, in library order, headed by the app's name. The rows are app/shortcuts' own; this
// tab only says which appear, in what order and under which heading.
//
// Main thread only.

#include "app/shortcuts/ShortcutRows.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace merrowby {

class GlobalKeys;
class Library;

struct ShortcutsSettings {
    Library* library = nullptr;
    GlobalKeys* registry = nullptr;

    static inline const QString noApps = QStringLiteral("No app suggests a keyboard shortcut yet.");

    // The apps that get a section: installed, and suggesting at least one shortcut.
    static std::vector<RunningApp*> passing(const Library& library);
    // An app's heading: its document's text "name", else its id.
    static QString heading(const RunningApp& app);

    // The pane; the rows keep their recording state here between redraws, `redraw` draws again.
    view::View body(const std::function<void()>& redraw);

private:
    std::vector<ShellShortcutRow> m_shell;
    std::map<QString, ShortcutRows> m_apps;
};

} // namespace merrowby
