#pragma once

// The program's own windows that its menus, the Dock and the shortcuts open: System Access,
// Settings, the Apps window, the Dashboard (reopened at launch when the last run left it open),
// the Preview Harness and the chooser of a file to install. Nothing opens without a display.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class Library;
class PopOutWindows;
class PreviewWindow;
class RelayClient;
struct Program;
struct ShellOperations;
struct WindowContext;
namespace DirectoryCards {
struct Services;
}
namespace SettingsWindow {
enum class Tab;
}

class ProgramWindows {
public:
    // What the windows' buttons reach beyond them: the program's quit (a relaunch quits first)
    // and the welcome window (Settings › General's "Show Setup…").
    struct Hooks {
        std::function<void()> quit;
        std::function<void()> showWelcome;
    };
    struct Parts {
        Library& library;
        WindowContext& windows;
        Program& program;
        RelayClient& relay;
        std::shared_ptr<const DirectoryCards::Services> directory;
        ShellOperations& shell;
        PopOutWindows& popOuts;
        QString settingsPath; // the Dashboard's reopen flag, saved placements, the accesses
    };

    ProgramWindows(Parts parts, Hooks hooks);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Opens the System Access window for the app (none: all apps).
    void showSystemAccess(std::optional<QString> appName);
    // The Settings window, on a tab.
    void openSettings(SettingsWindow::Tab tab);
    // Opens the Apps window on the library, the desktop's applications and the install flow;
    // `atDock`: opened by the Dock panel's Apps button, so placed beside the panel.
    void showApps(bool atDock = false);
    // Opens the Dashboard over the library's home workspace; `activate` gives it the keyboard.
    void openDashboard(bool activate);
    // Closes the Dashboard when it has the keyboard, else opens it and gives it the keyboard.
    void toggleDashboard();
    // At launch, with a display: the Dashboard comes back, without the keyboard, when the last
    // run left it open.
    void reopenDashboard();
    // The preview harness's window, made on first use and kept for the run, shown in front with
    // the keyboard; nothing without a GUI application.
    void showPreview();
    PreviewWindow* preview() const { return m_preview.get(); }
    // Asks for a bundle file or an app folder's app.json and installs what was chosen.
    QCoro::Task<void> installFromChosenFile();

private:
    Parts m_parts;
    Hooks m_hooks;
    std::unique_ptr<PreviewWindow> m_preview;
    // The Apps window's menus follow the desktop applications' windows from its first show.
    bool m_appsFollowRunning = false;
};

} // namespace merrowby
