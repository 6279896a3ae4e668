#pragma once

// Sync to My Devices for one app, and the relay work the library's other operations share: the
// flag in the app's approval, the registrations of its sync inboxes, catching up with the relay
// and publishing an app's synced state. Everything goes through `LibraryServices::relay`; without
// one nothing is asked. Main thread only.

#include <QCoroTask>
#include <QSet>
#include <QString>

namespace merrowby {

class Library;
class RunningApp;
class StoreFiles;

class LibrarySync {
public:
    LibrarySync(Library& library, StoreFiles& store);

    // Turns Sync to My Devices on or off for the app: asks first (through the services' sync
    // alerts; turning on unless `confirmed`, turning off always), saves the flag before the relay
    // is asked, registers or removes each sync inbox at the relay (none asked for when
    // `registered`: the site holds them already) and logs "sync.on" or "sync.off"; then the
    // device library's pass, a catch-up and the state published. A registration refused halfway
    // stops, in order, the ones this call started, puts the flag back, logs "relay.failed" and
    // shows "Couldn't turn on sync. " and the relay's sentence. One call per app at a time:
    // another for the same app while one runs does nothing.
    QCoro::Task<void> setSync(RunningApp& app, bool on, bool confirmed = false, bool history = false,
                              bool registered = false);
    // The notice of turning on while not connected.
    static const QString connectFirstText;

    // Saves the sync flag into the app's approval and hands it to the live app; nothing for an
    // app without one.
    void saveSync(const QString& id, bool on);
    // Removes the registrations of `stop`, then makes those of `start`, one request at a time and
    // each in order; a refusal is logged and the rest go on.
    QCoro::Task<void> updateInboxSync(QString id, QSet<QString> start, QSet<QString> stop);
    // Catches up with a connected relay; however many ask while one runs, exactly one more
    // follows it.
    QCoro::Task<void> catchUpRelay();
    // Publishes the app's synced state on the next turn of the event loop, once the caller's
    // own change is whole.
    void publishInBackground(RunningApp& app);

private:
    Library& m_library;
    StoreFiles& m_store;
    // Apps with a setSync under way.
    QSet<QString> m_settingSync;
};

} // namespace merrowby
