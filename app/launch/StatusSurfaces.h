#pragma once

// The program's surfaces outside its windows: the tray (its item with the status menu and an
// item per app shown in the tray), the recording indicator while anything records, and the notch
// on an X11 display, where each installed app's notch steps go (elsewhere they stay
// notifications). The status menu's header shows the relay's connection and follows it; its
// "Show Dock" switch is `DockSettings::setShown`.

#include <QString>

#include <functional>
#include <memory>

namespace merrowby {

class Greeter;
class Library;
class PopOutWindows;
class ProgramWindows;
class RecordingTray;
class RelayClient;
class Tray;
struct ShellOperations;
struct WindowContext;

class StatusSurfaces {
public:
    struct Parts {
        Library& library;
        WindowContext& windows;
        RelayClient& relay;
        ShellOperations& shell; // takes the tray's popover and status menu
        PopOutWindows& popOuts;
        ProgramWindows& programWindows;
        Greeter& greeter;
        QString settingsPath;       // the notch's saved place
        std::function<void()> quit; // the status menu's "Quit"
    };

    explicit StatusSurfaces(Parts parts);
    ~StatusSurfaces();
    StatusSurfaces(const StatusSurfaces&) = delete;
    StatusSurfaces& operator=(const StatusSurfaces&) = delete;

    // Shows the tray (once): the status menu and an item per app shown in the tray, the recording
    // indicator beside them, and the pills following the desktop's contrast. Nothing without a
    // display or a session bus.
    void startTray();
    // The notch, where this display has one.
    void startNotch();
    // None before startTray, and without a display or a session bus.
    Tray* tray() const { return m_tray.get(); }

private:
    Parts m_parts;
    std::unique_ptr<Tray> m_tray;
    // Its items hold apps of the library; it goes before the tray.
    std::unique_ptr<RecordingTray> m_recordingTray;
};

} // namespace merrowby
