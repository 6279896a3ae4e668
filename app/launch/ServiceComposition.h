#pragma once

// The running program's services, composed in this one place: what every running app is given
// for its sources and steps (the one HTTP session, the Linux system backend, picked files, the
// sandbox chooser, the keyring, notifications, a run's confirmation, questions and alerts, source
// loops and clocks, pop-outs, inbox sends through `LocalSends`, the desktop opener, each app's
// keep-awake and owner check, sounds and speech, calendars, capture and location; each app's
// source services follow from it, app/runtime's `sourceServices`), what the windows' card views
// of every surface are given (setup, reviews, trust, senders, sync, sharing, export, the source
// viewer, shortcuts, the recording pills), filled into `cards` beside what the window context
// holds already, and what the program's services ask of its windows (the confirmation, the
// hand-back and floating panels; the area picker handed to each app's screen service), filled
// into the program's context. Every member is bound: where this desktop lacks a service on the day (no
// display, no notch), to the answer an absent service gives, so an unbound member is a fault of
// the build. Where a person can answer (a display, not the offscreen or minimal platform), a
// run's confirmation, the full-access question, the apps' alerts and ask steps open a question
// panel with "Cancel" and the accepting button, or "OK"; elsewhere every question is declined,
// ask and share steps fail with their sentences, the owner check can't ask, and alerts are
// logged. The library adds its start-or-stop and the launch the sandbox.

#include "core/base/Observers.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace merrowby {

class ClipboardWatch;
class DesktopFeedback;
class DesktopLocation;
class DesktopScreen;
class KeepAwake;
class Library;
class Notifier;
class RelayClient;
class RunningApp;
struct AppCardServices;
struct AppMenuItem;
struct Program;
struct RuntimeServices;
struct ShellOperations;
struct WindowContext;
namespace DirectoryCards {
struct Services;
}

class ServiceComposition {
public:
    // What the composition binds to: all of it outlives the composition but the library, which
    // is made after it from what it composes and is looked up when used, and the pop-outs and
    // shortcuts made with the library, which `popOut` and `shortcutsMenu` reach.
    struct Parts {
        Program& program;
        WindowContext& windows;
        ShellOperations& shell;
        RelayClient& relay;
        std::shared_ptr<const DirectoryCards::Services> directory;
        Notifier& notifier;
        ClipboardWatch* clipboard; // none without a display
        KeepAwake& keepAwake;
        std::shared_ptr<DesktopFeedback> feedback;
        std::function<Library*()> library;
        std::function<void(RunningApp& app, std::optional<bool> shown)> popOut;
        std::function<std::vector<AppMenuItem>(RunningApp& app)> shortcutsMenu;
    };

    explicit ServiceComposition(Parts parts);
    ~ServiceComposition();
    ServiceComposition(const ServiceComposition&) = delete;
    ServiceComposition& operator=(const ServiceComposition&) = delete;

    // The services of every running app, with the card views' into `cards` and the windows'
    // into the program's context. Called once, for the library.
    RuntimeServices compose(AppCardServices& cards);

private:
    // The app's own services: the session, the system, files, secrets, notifications, the
    // clipboard, its source loop and clock, sends and synced state, devices, the desktop opener,
    // calendars.
    void composeAppServices(RuntimeServices& services);
    // A run's confirmation, questions, alerts, ask and share steps and the owner check: a panel
    // where someone can answer, else the answers of nobody there.
    void composeQuestions(RuntimeServices& services);
    // The notch, keep-awake, feedback, the screen and area picker, location, the microphone and
    // camera, the local model and translator.
    void composeDevices(RuntimeServices& services);
    // What the card views' menus and notices do with the library, the relay and the windows.
    void composeCardActions(AppCardServices& cards);
    // The card headers' recording pills, redrawn whenever a recording starts or ends.
    void composeRecordingPills(AppCardServices& cards);
    // The confirmation, the keyboard's hand-back and the floating panels the program's services
    // ask of its windows.
    void composeWindowAsks();

    Parts m_parts;
    // Per app: screenshots, text and codes of pictures, the screen recording.
    std::map<QString, std::shared_ptr<DesktopScreen>> m_screens;
    std::shared_ptr<DesktopLocation> m_location; // where the device is
    Observers<> m_devicesChanged;                // the relay's list of the user's other devices changed
    Observers<> m_recordingsChanged;             // a microphone or screen recording started or ended
    std::unique_ptr<QObject> m_watch;            // the relay's and the recorders' notices, while this lives
};

} // namespace merrowby
