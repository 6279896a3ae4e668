#pragma once

// What the person allows an app besides installs and reviews: full access (Trusted), the apps
// whose messages it refuses, the apps that sent to it, one permission withdrawn and the
// permissions it declares but was never granted. Each reads the record from the store, changes
// it, saves it, logs it, and hands it to the live app or reloads the app.
//
// And the grants' verification. Each load signs the protected files once (the integrity
// migration) and pins approvals from before pins. Over a keyring asked in the background that
// hasn't given the integrity key yet, the apps load without it (`waitsForKeyring`): standard
// error hears once, when the wait lasts, "Merrowby: waiting for the keyring to be unlocked; apps
// start once it is", and when the keyring answers (on the main thread, queued from its worker)
// the migration is finished, the files written meanwhile are signed, the apps load again and
// `keyringAnswered` is emitted. Every request that reads an app's grants (an agent's tool call,
// the desktop's runs, a widget's click, a shortcut's press, an inbox post) first waits for that
// answer with `verified` and only then looks its app up, so right after a start nothing is
// refused as not approved or as waiting for an unlocked keyring.
//
// Main thread only.

#include "core/grants/Integrity.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace merrowby {

struct GrantRecord;
class Library;
class LibraryChanges;
class RunningApp;
class StoreFiles;

class LibraryGrants : public QObject {
    Q_OBJECT

public:
    // Takes the keyring's later answer to the library's thread.
    LibraryGrants(Library& library, StoreFiles& store, LibraryChanges& changes);

    // ---- verification ----
    // Whether the apps were last loaded without the integrity key, waiting for the keyring.
    bool waitsForKeyring() const { return m_waitsForKeyring; }
    // The one wait of every request about an app that reads its grants: right after a start
    // they are read without the key until the keyring answers, and an answer given meanwhile
    // would say the app isn't approved. Finishes true at once when the grants are verified, else
    // once they are or `wait` has passed, whichever is first; false when they still aren't or
    // the library went. The apps are loaded again when the key comes, so the caller looks its
    // app up afterwards.
    static QCoro::Task<bool> verified(QPointer<Library> library, std::chrono::milliseconds wait = callerGrantsWait);
    // How long such a request waits: an open keyring answers in a fraction of a second, a locked
    // one not before the person unlocks it, and then the refusal that says so is the true answer.
    static constexpr std::chrono::milliseconds callerGrantsWait{5000};
    // Signs the protected files once and pins the approvals from before pins, logging each
    // "app.pinned"; over a keyring that hasn't answered, the load that follows waits for it.
    void verifyOnLoad();

    // ---- full access, senders and permissions ----
    // Turns full access (Trusted) on, after the person agreed, pinned to the document and files
    // as they are (the trust key); or off. An app that never ran sandboxed is told to "Run …
    // once first". Reloads it.
    QCoro::Task<void> setTrusted(RunningApp& app, bool on);
    // Refuses or accepts the messages of `sender` to the app `id`; the live app takes the record
    // and keeps running.
    void setBlocked(const QString& id, const QString& sender, bool blocked);
    // Remembers that `sender` sent to the app `to`; saved only the first time.
    void noteAppSender(const QString& sender, const QString& to);
    // Withdraws one permission (a "connection:" one drops the connection) and reloads the app.
    void revokePermission(const QString& permission, RunningApp& app);
    // Asks on the approval sheet ("Settings") for the permissions and connections the document
    // declares and the record lacks, and grants them on Allow; programs pinned before keep
    // their pins.
    QCoro::Task<void> allowMissing(RunningApp& app);

Q_SIGNALS:
    // The keyring answered a background ask for the integrity key, with it or without.
    void keyringAnswered();

private:
    // On the library's thread: the keyring's answer to the background ask for the key.
    void keyringObtained(Integrity::Obtained obtained);
    // Hands a record just saved to the live app, unless it approves another behaviour.
    void handToLive(const QString& id, const GrantRecord& record);

    Library& m_library;
    StoreFiles& m_store;
    LibraryChanges& m_changes;
    // How long the keyring may take to answer before the wait is said in the log.
    static constexpr int keyringWaitWorthSaying = 1000; // ms
    bool m_saidKeyringWait = false;
    bool m_waitsForKeyring = false;
};

} // namespace merrowby
