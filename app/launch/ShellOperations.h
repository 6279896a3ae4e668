#pragma once

// What opening links and quitting hand to the parts of the desktop that own the work: the
// shell's windows (an app's card or pop-out, its setup sheet), the card launchers, the install
// flows, the relay client and the recorders. The launch fills what exists; an empty member does
// nothing, answers no, or is not waited for, the way an absent service does.

#include <QCoroTask>
#include <QString>

#include <functional>

namespace merrowby {

class RunningApp;

struct ShellOperations {
    // ---- opening ----
    // Opens the app the way its document asks (card, pop-out or window).
    std::function<void(RunningApp& app)> openApp;
    std::function<void(RunningApp& app, bool activate)> openPopOut;
    // The popover of the app's own tray item; false when the app has no tray item.
    std::function<bool(RunningApp& app)> openStatusItemPopover;
    // The program's status menu, scrolled to the app.
    std::function<void(const QString& id)> openStatusMenu;
    // Opens the Dashboard, taking the keyboard (the Dock's button); none: nothing.
    std::function<void()> openDashboard;
    // The app's setup sheet, for settings or connections it still misses.
    std::function<void(RunningApp& app, bool activate)> showSetup;
    // Whether a stand-alone launcher made from the card with this id is installed.
    std::function<bool(const QString& id)> hasCardApp;
    // Asks whether to move the launcher of an app that is gone to the trash.
    std::function<void(const QString& id)> askToTrashCardApp;
    // Asks whether to turn the turned-off app on and open it; true for yes.
    std::function<QCoro::Task<bool>(QString id)> confirmTurnOn;
    // The relay's sign-in callback.
    std::function<QCoro::Task<void>(QString link)> finishRelaySignIn;
    // Checks an install link, downloads the app, asks for approval and installs it; reports its
    // own failures.
    std::function<QCoro::Task<void>(QString link)> installFromLink;
    // Reads a bundle or JSON file, asks for approval and installs it; reports its own failures.
    std::function<QCoro::Task<void>(QString path)> installFromFile;

    // ---- quitting ----
    // Whether a screen recording is being written.
    std::function<bool()> screenRecording;
    // Stops every screen recording with the reason, keeping the files.
    std::function<QCoro::Task<void>(QString reason)> stopScreenRecordings;
    // Records which pop-outs and whether the Dashboard come back at the next launch.
    std::function<void()> rememberOpenSurfaces;
    // Stops every microphone recording and deletes its partial file.
    std::function<void()> cancelMicRecordings;
    // Gives the desktop's own dock or panel its auto-hide setting back.
    std::function<void()> restoreDock;
};

} // namespace merrowby
