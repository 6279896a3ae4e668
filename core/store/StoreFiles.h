#pragma once

// The on-disk store of every app: one root folder with a folder per app (kept under "apps",
// made by an agent and not yet kept under "scratch"), each holding the document, its numbered
// versions, the files it carries, its icon and preview and the side files of later layers.
// Every reader and writer of an app's files goes through this value; nothing else composes
// paths inside an app folder.
//
// An app id reaches a path only after Permission::isAppID accepts it, and nothing below the
// root follows a symbolic link. Reads never throw: a missing, unreadable or damaged file gives
// none, an empty list or an empty map. Installing and writing carried files throw StoreError.
//
// The implementation is split by concern: StoreFiles.cpp (folders, documents, versions,
// installs), StoreSettings.cpp (settings, approval record, state, shortcuts, connections),
// StoreIntegrity.cpp (files changed outside the program, the one-time signing of an older
// store), StoreArchive.cpp (scratch use, keeping, archiving, restoring, purging),
// StoreConfig.cpp, InboxTokens.cpp, PendingInboxEvents.cpp and StoreRoot.cpp. StoreRoot.cpp,
// StoreConfig.cpp and InboxTokenFile.cpp stay apart so the command-line tools link no more of
// the store than they read.

#include "core/base/Error.h"
#include "core/base/Result.h"
#include "core/grants/Integrity.h"
#include "core/json/JSONValue.h"
#include "core/store/AppFiles.h"
#include "core/store/MCPConfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

struct AwakeSession;
struct EventLog;
struct GrantRecord;
struct SourceMemory;

// A failure of the file system while installing or writing an app's files: one sentence.
class StoreError : public Error {
public:
    using Error::Error;
};

class StoreFiles {
public:
    // Copies share the same folder. Every call reads the disk afresh, but for the signed reads
    // of protected files, kept in memory while neither the file nor its side file changes.
    StoreFiles(const QString& root, Integrity integrity);

    // The store's root folder, absolute and clean.
    QString root;
    // Signs and checks the protected side files; the store only passes it on.
    Integrity integrity;

    // $XDG_DATA_HOME/Merrowby, or ~/.local/share/Merrowby when XDG_DATA_HOME is unset.
    static QString defaultRoot();
    // The same data folder with "Pellinor": read only by migrateLegacy.
    static QString legacyRoot();
    // The folders whose files are never taken as file input: this store's root, the legacy
    // store, the keyrings, ~/.ssh and ~/.gnupg. Built afresh at each call.
    QStringList protectedFolders() const;

    // Versions kept per app.
    static constexpr int keptVersions = 20;

    // MARK: Folders and paths

    // The app's folder: "scratch/<id>" when that holds an "app.json", else "apps/<id>"; none
    // when the id is not an app id.
    std::optional<QString> folder(const QString& id) const;
    QString appsFolder() const;
    QString scratchFolder() const;
    QString archivedFolder() const;
    QString eventsFolder() const;
    // Per-app work folders under "tmp", "received", "drawings" and "files"; none for a bad id.
    std::optional<QString> tmpFolder(const QString& id) const;
    std::optional<QString> receivedFolder(const QString& id) const;
    std::optional<QString> drawingsFolder(const QString& id) const;
    std::optional<QString> keptFolder(const QString& id) const;
    // "files/.leftover": kept files left behind by purged scratch apps.
    QString leftoverKeptFolder() const;
    // The activity log over eventsFolder().
    EventLog events() const;

    // MARK: Listing and reading

    // Ids of installed apps, kept then scratch, ordered by folder creation time (a folder
    // without one counts as the distant past), then by name.
    QStringList installedIDs() const;
    bool isScratch(const QString& id) const;
    bool isInstalled(const QString& id) const;

    // The bytes of "app.json", "icon.png" or "preview.png"; none when unreadable.
    std::optional<QByteArray> document(const QString& id) const;
    std::optional<QByteArray> icon(const QString& id) const;
    std::optional<QByteArray> preview(const QString& id) const;

    // The numbers of the files in "versions", ascending ("7.json" is 7; other names skipped).
    std::vector<int64_t> versionNumbers(const QString& id) const;
    std::optional<QByteArray> versionData(const QString& id, int64_t number) const;
    // The highest-numbered version parsed; none when there is none or it isn't JSON.
    std::optional<JSONValue> installedVersion(const QString& id) const;

    // The carried files under "scripts/" and "assets/".
    AppFiles::FileSet files(const QString& id) const;
    // The carried files without the document's inline scripts (handed to the validator, so
    // inline scripts are not counted twice).
    AppFiles::FileSet validationFiles(const QString& id, const JSONValue& document) const;
    // The files an update keeps when the caller sends none: the carried files without the
    // inline scripts of the stored document and of `newDocument`; empty when the stored
    // document can't be read.
    AppFiles::FileSet keptFiles(const QString& id, const JSONValue& newDocument) const;

    // The bytes of a regular file inside the store, never through a symbolic link below the
    // root; none for anything else. The reader behind every store file.
    std::optional<QByteArray> read(const QString& file) const;

    // MARK: Writing

    // Installs a new version: the document must be JSON, else nothing is written. A new app
    // with `scratch` lands under "scratch", any other under "apps"; an update stays where the
    // app is. Writes the version file, then stages the carried files (the document's inline
    // scripts merged in), replaces "app.json", swaps the staged files in and keeps the newest
    // keptVersions versions. With `approval`, its record is written with the new document,
    // before the files are swapped in, and a record that can't be written fails the install. On
    // a failure the previous version (and its record) is left whole. Returns the new version
    // number. The icon is saved separately (saveIcon).
    int64_t install(const QString& id, const QByteArray& data, const AppFiles::FileSet& files, bool scratch,
                    const GrantRecord* approval = nullptr);

    // Replaces the app's "scripts" and "assets" with the given set. "icon.png" and paths that
    // AppFiles::pathProblem refuses are skipped; scripts get mode 0755. The new set is written
    // in full before the old one goes, so a failure leaves the old files as they were.
    void writeFiles(const QString& id, const AppFiles::FileSet& files);

    // Write "icon.png" or "preview.png" only when the app is installed; failures are ignored.
    void saveIcon(const QString& id, const QByteArray& bytes) const;
    void savePreview(const QString& id, const QByteArray& bytes) const;

    // The common writer: creates missing parent folders and replaces the file atomically; a
    // failure is ignored (the previous file stays). Inside the root it never writes through a
    // symbolic link.
    void write(const QByteArray& bytes, const QString& file) const;

    // The JSON bytes of a value for a store file, with sorted keys: a non-finite number is
    // written as null where it stands instead of turning the whole value into null.
    static QByteArray encodeStored(const JSONValue& value, bool pretty);
    // The value with every non-finite number replaced by null, element by element.
    static JSONValue storable(const JSONValue& value);

    // MARK: Signed files

    // The signed read of a protected file through the store's own reader: Found with its
    // bytes, Missing when neither it nor its ".mac" side file exists, Unavailable otherwise.
    // `scope` is the app id, or Integrity::rootScope for a file in the root.
    Integrity::Lookup verifyMAC(const QString& file, const QString& scope) const;
    // Writes the file and its side file through the store's own writer; nothing happens when
    // the file's folder is reached through a symbolic link. True when the file itself was
    // written; when it wasn't, its side file stays as it was, so the former file still reads.
    bool writeSigned(const QByteArray& bytes, const QString& file, const QString& scope) const;

    // MARK: Settings, approval, state and enabled shortcuts of an app

    // "settings.json": none when the signed read is missing or refused or it holds no object.
    std::optional<JSONObject> settings(const QString& id) const;
    // Signed and indented; written whether or not the app is installed. False when the file
    // couldn't be written (the previous one stays).
    bool saveSettings(const QString& id, const JSONObject& settings) const;
    // Removes "settings.json" and its side file, and the app's folder when that leaves it empty.
    void removeSettings(const QString& id) const;

    // "grants.json": none when the signed read is missing or refused or it doesn't decode.
    std::optional<GrantRecord> grants(const QString& id) const;
    // Signed and compact; only when the app is installed.
    void saveGrants(const QString& id, const GrantRecord& record) const;
    // Pins the carried files of a record approved before files were pinned: when the record
    // pins none and the newest version has inline scripts, writes them as the app's carried
    // files and pins their hashes. True when the record changed.
    bool pinLegacyFiles(const QString& id);
    // Pins the behaviour of a record approved before behaviour was pinned: when the record
    // pins none, pins the fingerprint of the newest version. True when the record changed.
    bool pinLegacyBehaviour(const QString& id) const;
    // Replaces a pin of the older fingerprint form with the current fingerprint of the same
    // document (the newest version, else "app.json"), and moves a trust key made from the old
    // pin along with it. True when the record changed.
    bool repinBehaviour(const QString& id) const;

    // "state.json" (unsigned): none when missing, not JSON or not an object.
    std::optional<JSONObject> state(const QString& id) const;
    // The state file whole: the values, and the record kept with them of the accepted inbox
    // events whose effect they hold (by inbox name, a list of event ids, the oldest first),
    // under `appliedEventsMember`, which no state key can be named. One file, so an event's
    // effect and the mark that it is done land together.
    struct SavedState {
        JSONObject values;
        JSONObject applied;
    };
    static constexpr QLatin1StringView appliedEventsMember{"@applied_inbox_events"};
    std::optional<SavedState> savedState(const QString& id) const;
    // A "state.json" that is there but isn't a JSON object moves to the first free
    // "state.damaged[-n].json" of the app's folder, so the app's next write can't destroy what
    // it still holds. True when it was moved.
    bool keepDamagedState(const QString& id) const;
    // Indented, with the record of applied inbox events (none: an empty record); only when the
    // app is installed.
    void saveState(const QString& id, const JSONObject& state, const JSONObject& applied = {}) const;
    // The same write handed to the store's background writer: the call returns at once and
    // `state` reads the new state at once, while the file is replaced atomically (written,
    // synced, renamed) a moment later. A burst of saves costs one or two writes; the last one
    // always lands. `flushWrites` waits for it, and so do moves of the app's folder and the end
    // of the program's Qt application. `written` runs on the writer's thread once these values
    // (or newer ones) are on disk, never when the write failed.
    void saveStateSoon(const QString& id, const JSONObject& state, const JSONObject& applied = {},
                       std::function<void()> written = {}) const;
    // Returns once every write handed to the background writer has finished.
    static void flushWrites();

    // The texts of the signed "shortcuts.json" array in stored order; empty when the read is
    // missing or refused or it holds no array.
    QStringList enabledShortcuts(const QString& id) const;
    // Sorted by code point, signed and compact; written whether or not the app is installed.
    void saveEnabledShortcuts(const QString& id, QStringList names) const;

    // MARK: Connections (root file)

    struct ConnectionsState {
        JSONObject info;
        bool trusted = true; // false only when the signed read was refused
    };
    // "connections.json": connection name to its non-secret details and "saved_at". Empty when
    // the signed read is missing or refused or it holds no object.
    JSONObject connections() const;
    ConnectionsState connectionsState() const;
    // Merges `info` into the entry and stamps "saved_at" with the whole seconds of `now`.
    // Each of these three is false when "connections.json" wasn't written: it was changed
    // outside the program, can't be checked yet, or the disk refused it (the file stays as it was).
    bool saveConnection(const QString& name, const JSONObject& info, const QDateTime& now) const;
    // Replaces the entry with `info` without its null members, keeping its "saved_at".
    bool setConnectionInfo(const QString& name, const JSONObject& info) const;
    bool removeConnection(const QString& name) const;

    // MARK: Integrity review and migration

    // The connections file in the root, signed under Integrity::rootScope.
    static constexpr QLatin1StringView connectionsFileName{"connections.json"};
    // An app's approval record in its folder, signed under the app's id.
    static constexpr QLatin1StringView grantsFileName{"grants.json"};

    // The names among "grants.json" and "settings.json" (in that order) of the app's files that
    // were changed outside the program.
    QStringList changedOutside(const QString& id) const;
    // False only when "connections.json" was changed outside the program (a missing file is
    // trusted).
    bool connectionsTrusted() const;
    // The sentence the connection forms show while the connections can't be trusted.
    std::optional<QString> connectionsChangeProblem() const;
    // The entries of "connections.json" read without any check, for the user to review; empty
    // when the file is missing, unreadable, not JSON or not an object.
    JSONObject unverifiedConnections() const;
    // Signs "connections.json" again as it now is (the user reviewed it); removes its side file
    // when the file is gone. A file that is there but can't be read is left as it is, with its
    // side file, so nothing it holds is trusted unseen or overwritten later. True when the
    // connections are trusted afterwards.
    bool acceptConnections() const;
    // Removes the app's "settings.json" and its side file when they were changed outside the
    // program; leaves them alone otherwise.
    void clearChangedSettings(const QString& id) const;

    // A protected file and the scope it is signed under.
    struct ProtectedFile {
        QString file;
        QString scope;
        friend bool operator==(const ProtectedFile&, const ProtectedFile&) = default;
    };
    // "connections.json", then each app's "grants.json" and "settings.json" under "apps",
    // "scratch" and "archived" (an archived app by the id in its "app.json"), whether they
    // exist or not.
    std::vector<ProtectedFile> protectedFiles() const;
    // The side files of the protected files that exist, in the same order.
    QStringList existingMACs() const;
    // Makes the integrity key and signs an older store once (writing the marker
    // "integrity.json"); with `macsWithoutMarker`, side files without a marker also count as
    // codes made before, so a lost key is replaced rather than silently re-signing everything.
    IntegrityMigration migrateIntegrity(const QDateTime& now, bool macsWithoutMarker) const;
    // The migration once the key was asked for and that came to `obtained`.
    IntegrityMigration settleIntegrity(const QDateTime& now, bool macsWithoutMarker,
                                       Integrity::Obtained obtained) const;
    // What the library runs each time it loads its apps, before it loads them: the migration
    // with `macsWithoutMarker`, its outcome appended to the activity log ("integrity.migrated",
    // "integrity.key_replaced", "integrity.key_unavailable", "integrity.key_failed"; nothing
    // when there was nothing to do).
    // Over a keyring asked in the background that has given no key yet, it only starts the ask
    // and answers Waiting; `migrateIntegrityObtained` finishes it.
    IntegrityMigration migrateIntegrityOnLoad(const QDateTime& now) const;
    // The rest of a migration on load that waited, once the background ask came to `obtained`:
    // logged as `migrateIntegrityOnLoad` logs it, then the files written meanwhile are signed.
    IntegrityMigration migrateIntegrityObtained(const QDateTime& now, Integrity::Obtained obtained) const;
    // A key the migration makes to sign all is noted in the store, with the codes of what it
    // would sign, before the keyring saves it; a key found with that note and no marker is one
    // whose store was never signed. The codes of the note that verifies under the key in hand.
    void noteSigningAhead(bool macsWithoutMarker) const;
    std::optional<QSet<QByteArray>> signingInterrupted() const;

    // MARK: Loopback configuration and tokens

    // "config.json", created or repaired (port 47311 and a new token, mode 0600) when it is
    // missing, damaged or holds an empty token. Never fails: when the file can't be written
    // the new values are returned all the same.
    MCPConfig config() const;
    // 64 lower-case hexadecimal digits from 32 bytes of the secure random generator.
    static QString newToken();

    // "inbox-tokens.json": "<app>/<inbox>" to the inbox's token; empty when the file is
    // missing, unreadable or not an object. Members whose value isn't a text are skipped.
    QMap<QString, QString> inboxTokens() const;
    // The same for the store at `root`, without opening the store: what the hook forwarder
    // reads.
    static QMap<QString, QString> inboxTokensAt(const QString& root);
    // The inbox's token, made when missing or when `rotate` is set; the file is written whole
    // with mode 0600, the other entries as they were read. A file that was there but damaged is
    // first kept aside as "inbox-tokens.damaged.json" (or "-2", "-3"...), never lost. None,
    // and nothing written, when the app id or the inbox name is not a safe name; none when the
    // file couldn't be written.
    std::optional<QString> inboxToken(const QString& app, const QString& inbox, bool rotate) const;

    // MARK: Scratch use, keeping, archiving and restoring

    // An archived app: a folder directly under "archived" named by the id, "-" and the whole
    // unix seconds of archiving.
    struct ArchivedApp {
        QString folder;        // the archived folder's name
        QString id;            // "app" of its "app.json", else the folder name
        QString name;          // "name" of its "app.json", else the folder name
        QString kind;          // "kind" of its "archived.json" when a text, else "kept"
        double archivedAt = 0; // "archived_at" of its "archived.json" when a number, else 0
        friend bool operator==(const ArchivedApp&, const ArchivedApp&) = default;
    };

    // For a scratch app, writes "scratch.json" with "last_used" the whole seconds of `now`;
    // nothing for any other app.
    void touch(const QString& id, const QDateTime& now) const;
    // "last_used" of the scratch app's "scratch.json"; none when missing or not a number.
    std::optional<double> lastUsed(const QString& id) const;
    // Moves a scratch app to "apps" with everything it holds but "scratch.json"; nothing for an
    // app that isn't scratch. Throws StoreError when the move fails.
    void keep(const QString& id) const;
    // Moves the app's folder to "archived/<id>-<seconds>" with its drawings and kept files and
    // an "archived.json"; removes its received files. Throws StoreError when the app's folder
    // can't be moved (also when the target exists, or the folder is reached through a link); the
    // rest ignores failures, and work folders reached through a link stay where they are.
    void archive(const QString& id, const QDateTime& now) const;
    // Every archived folder whose "app.json" reads, newest first (equal times by name).
    std::vector<ArchivedApp> archivedApps() const;
    // Moves an archived app back under "apps", or "scratch" with `scratch` (touched so its idle
    // time starts again), with its drawings and kept files. Throws CapabilityFailure when an app
    // of that id is installed, StoreError when the record names no app id or archived folder or
    // the move fails.
    void restore(const ArchivedApp& app, bool scratch, const QDateTime& now) const;
    // Deletes the archived scratch apps archived more than `olderThan` seconds before `now`,
    // handing their kept files' sync debts to leftoverKeptFolder(); their ids, newest first.
    // Kept apps are never purged.
    QStringList purgeArchivedScratch(double olderThan, const QDateTime& now) const;

    // MARK: Inbox events accepted and not yet delivered

    // An inbox event a door accepts is written here (a whole file, synced and renamed into
    // place) before its poster is told so, and removed once the app holds it, so that an
    // event accepted while the program dies is delivered at its next start. The bytes are the
    // caller's encoding of the event. One file each under "inbox-pending/<app>/"; an entry's
    // name is also the event's id in the record of applied events.
    struct PendingInboxEvent {
        QString name;
        QByteArray bytes;
    };
    // Under a new name that sorts after every earlier one; the name, or why it couldn't be
    // written.
    Result<QString> savePendingInboxEvent(const QString& app, const QByteArray& bytes) const;
    // The app's entries, oldest first.
    QList<PendingInboxEvent> pendingInboxEvents(const QString& app) const;
    // The ids of the apps that have entries.
    QStringList appsWithPendingInboxEvents() const;
    void removePendingInboxEvent(const QString& app, const QString& name) const;
    // Every entry of the app (it is gone).
    void dropPendingInboxEvents(const QString& app) const;

    // MARK: Runtime memory

    // The app's "runtime.json"; the empty memory when it is missing or does not read.
    SourceMemory runtime(const QString& id) const;
    // Writes "runtime.json" only when the app is installed; failures are ignored. Handed to the
    // background writer like `saveStateSoon`: `runtime` reads the new memory at once, and the
    // file is replaced whole a moment later (`flushWrites` waits for it).
    void saveRuntime(const QString& id, const SourceMemory& memory) const;
    // The same write, returning once the file holds this memory: for what must be on disk before
    // the caller acts on it (a watched value, before its on-change action runs).
    void saveRuntimeNow(const QString& id, const SourceMemory& memory) const;

    // MARK: Keep-awake sessions

    // The sessions of the root's "awake.json"; none when it is missing or does not read.
    std::vector<AwakeSession> awakeSessions() const;
    // Writes "awake.json", or removes it for an empty list; failures are ignored.
    void saveAwakeSessions(const std::vector<AwakeSession>& sessions) const;

    // MARK: Moving the former product's store

    // Moves the folder `from` to `to` once and leaves "migrated-from-Pellinor.txt" there.
    // False when nothing is at `from`, something is already at `to`, or the move fails.
    static bool migrateLegacy(const QString& from, const QString& to, const QDateTime& now);

private:
    // Throws StoreError unless the text is an app id.
    static void requireAppID(const QString& id);
    std::optional<QString> workFolder(const char* top, const QString& id) const;
    std::optional<QString> appFile(const QString& id, const QString& name) const;
    // The same for an installed app only (its folder holds an "app.json"); none otherwise.
    std::optional<QString> installedFile(const QString& id, const QString& name) const;
    bool holdsDocument(const QString& folder) const;
    // writeSigned, saying why the file or, after it, its side file couldn't be written; whether
    // the file itself was goes to `fileWritten`.
    Result<> signedWrite(const QByteArray& bytes, const QString& file, const QString& scope,
                         bool* fileWritten = nullptr) const;
    // "grants.json" in the app's folder, signed and compact; the failure is a sentence about it.
    Result<> writeGrants(const QString& appFolder, const QString& id, const GrantRecord& record) const;
};
} // namespace merrowby
