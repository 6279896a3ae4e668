#pragma once

// The welcome window as the launch hands it the program: the install flow an agent's create_app
// takes, never replacing an app and on behalf of a `ClientName` fixed to the starter's source,
// with no starter copy, so every starter is asked for on the approval sheet; the open approvals
// as the installs under way; the card source list's starter files; the relay's sign-in; the
// Settings window and the status menu. The status menu's "Welcome…" and Settings › General's
// "Show Setup…" open it too.

#include <QString>

namespace merrowby {

class CardSourceList;
class Library;
class ProgramWindows;
class RelayClient;
struct Program;
struct ShellOperations;
struct WindowContext;
namespace WelcomeWindow {
struct Services;
}

class Greeter {
public:
    struct Parts {
        Library& library;
        WindowContext& windows;
        Program& program;
        RelayClient& relay;
        ShellOperations& shell;
        ProgramWindows& programWindows;
        QString settingsPath; // where "welcomeShown" is kept
    };

    explicit Greeter(Parts parts);

    // The welcome window in front, made with its model on first use; nothing without a display.
    void show();
    // After the launch and the windows it brings back: the welcome window when `asked`
    // ("-welcome"), else only on the first run with nothing installed where a person sees
    // windows, and never by itself in a sandbox run (MERROWBY_SANDBOX).
    void greet(bool asked);
    // Where the welcome window reads fresh starters: the shared card source list unless a test
    // gives one (before the first showing).
    void setCardSources(CardSourceList* list) { m_cardSources = list; }

private:
    // What the welcome window is handed of the program.
    WelcomeWindow::Services services();

    Parts m_parts;
    CardSourceList* m_cardSources = nullptr;
};

} // namespace merrowby
