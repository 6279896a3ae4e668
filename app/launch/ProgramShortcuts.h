#pragma once

// The global shortcuts as they follow the library (on X11, where keys can be grabbed): the apps'
// keys and the program's four (the Dashboard, "Show or Hide All", "Arrange at the Edge", the Dock
// panel), registered at the start and again, once per burst of changes, whenever the apps, the
// turned-off set or the shortcut choices change; and the card menu's "Keyboard Shortcuts" entries.

#include <vector>

namespace merrowby {

class Library;
class PopOutWindows;
class ProgramWindows;
class RunningApp;
struct AppMenuItem;
struct ShellOperations;

class ProgramShortcuts {
public:
    // The shortcuts are grabbed in the one registry, GlobalKeys::shared(), reached once the
    // shortcuts are first registered or read.
    ProgramShortcuts(Library& library, ShellOperations& shell, PopOutWindows& popOuts, ProgramWindows& windows);

    // Once: the shortcuts registered now and again whenever the apps, the turned-off set or the
    // shortcut choices change (changes that come together, once, never inside a run).
    void follow();
    // The global shortcuts registered afresh, with the program's four commands.
    void sync();
    // Every shortcut's handler removed and its keys let go (the program is taken down).
    void stop();
    // The card menu's "Keyboard Shortcuts" entries for the app; "Change Keys…" opens its setup
    // sheet, which holds the rows.
    std::vector<AppMenuItem> menu(RunningApp& app);

private:
    Library& m_library;
    ShellOperations& m_shell;
    PopOutWindows& m_popOuts;
    ProgramWindows& m_windows;
    bool m_following = false;
    bool m_queued = false;
    bool m_signals = false;
};

} // namespace merrowby
