#pragma once

// Software updates from inside the program: the thin layer over a software-update framework that
// starts the framework's standard updater once at launch, and only when the program's bundle
// information names the public key that signed updates are checked against, and that answers
// the framework's interface as its delegate (gentle reminders of scheduled checks; the program
// brought forward before a scheduled check shows what it found).
//
// Linux gives programs no such framework and its installs carry no such key: the running program
// starts no updater, reports nothing, and the status menu has no "Check for Updates…". Tests
// hand a key and a framework in.
//
// Main thread only. One shared instance, made on first use and never freed.
//
//   Updates::shared().start();
//   if (Updates::Controller* updater = Updates::shared().controller()) updater->checkForUpdates();

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class Updates {
public:
    // The framework's standard updater, as the program uses it.
    class Controller {
    public:
        virtual ~Controller() = default;
        // A check the user asked for (the status menu's command).
        virtual void checkForUpdates() = 0;
    };

    // The delegate of the framework's standard interface. Holds no state.
    class Reminders {
    public:
        // Gentle reminders of scheduled checks are supported, always.
        bool supportsGentleScheduledUpdateReminders() const { return true; }
        // Before the framework shows a found update: a scheduled check that the framework shows
        // itself brings the program forward first; a check from the menu already did.
        void willShowUpdate(bool handlesShowing, bool userInitiated) const;
        // Brings the program forward; none: nothing to bring.
        std::function<void()> activate;
    };

    // What makes the framework's standard updater: started at once when `startNow`, with no
    // updater delegate and `reminders` as its interface's delegate.
    using Framework = std::function<std::unique_ptr<Controller>(bool startNow, Reminders& reminders)>;

    static Updates& shared();

    // The updater, once started; none until then, and for good when the bundle isn't configured.
    Controller* controller() const { return m_controller.get(); }
    Reminders& reminders() { return m_reminders; }

    // Once, at launch: the running program's bundle information (which on Linux names no key)
    // and framework (which Linux lacks), so no updater starts.
    void start();
    // Starts the updater from `framework` when `publicKey` (the bundle information's entry of the
    // update signing key) is configured and none runs yet; later calls change nothing.
    void start(const std::optional<QVariant>& publicKey, const Framework& framework);

    // A key entry that is a text, not empty and not a build setting left unexpanded ("$(…").
    static bool configured(const std::optional<QVariant>& publicKey);

private:
    Reminders m_reminders;
    std::unique_ptr<Controller> m_controller;
};

} // namespace merrowby
