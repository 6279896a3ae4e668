#pragma once

// The toasts on screen: at most one note per app, each taken away again after its time. The
// desktop's windows host puts a toast step's note here; every card of the app that shows toasts
// draws it over its bottom edge, and its Undo button takes it away at once. Lives on the main
// thread, for the life of the program, and is never saved.

#include "core/base/Observers.h"
#include "core/services/WindowService.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace merrowby {

class Toasts {
public:
    // Starts a wait of `seconds` after which `done` runs; dropping the handle stops the wait.
    using Wait = std::function<std::shared_ptr<void>(double seconds, std::function<void()> done)>;

    // The one instance, made on first use and never replaced.
    static Toasts& shared();

    // Waits on boot time, so a note's time runs on while the machine sleeps; tests give their own.
    explicit Toasts(Wait wait = {});
    Toasts(const Toasts&) = delete;
    Toasts& operator=(const Toasts&) = delete;

    // Calls `changed` after every change of what is shown, while the subscription lives.
    Subscription subscribe(std::function<void()> changed);

    // Shows the note for the app, in place of any note it showed, for the note's seconds. When
    // no timer can be had, shows nothing and leaves the app's note as it was: a note nothing
    // takes away would stay for good. Tells the subscribers only of a change.
    void show(const ToastNote& note, const QString& app);
    // Takes the app's note away when it is still the note with this id, and says so; else
    // changes nothing, so the time of a replaced note never ends the note that replaced it.
    bool dismiss(const QUuid& id, const QString& app);

    const QHash<QString, ToastNote>& shown() const { return m_shown; }

private:
    Wait m_wait;
    QHash<QString, ToastNote> m_shown;
    QHash<QString, std::shared_ptr<void>> m_waits; // the wait of each app's newest note
    Observers<> m_subscribers;
};
} // namespace merrowby
