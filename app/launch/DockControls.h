#pragma once

// The Dock panel's controls: what its bar's presses reach (pop-outs placed beside the bar by
// `Dock::popOutFrame`, a status button's card in a transient popover beside the bar on the side
// away from its edge, "Open in Window" opening the setup sheet or the pop-out, the Apps window,
// the Dashboard, kept applications started by `DesktopAppList::launch`, which asks first for an
// entry outside the application folders), its registration with `DockSettings` that lets the
// Dock show itself when something is kept while it is hidden, the desktop's own panels' auto-hide
// following it, and the panel shown at launch when it was shown at the last quit.

namespace merrowby {

class Library;
class PopOutWindows;
class ProgramWindows;
struct ShellOperations;
struct WindowContext;

class DockControls {
public:
    DockControls(Library& library, WindowContext& windows, ShellOperations& shell, PopOutWindows& popOuts,
                 ProgramWindows& programWindows);

    // Registers the Dock panel with its settings and shows it when it was shown last; nothing
    // without a GUI application.
    void start();

private:
    Library& m_library;
    WindowContext& m_windows;
    ShellOperations& m_shell;
    PopOutWindows& m_popOuts;
    ProgramWindows& m_programWindows;
};

} // namespace merrowby
