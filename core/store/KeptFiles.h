#pragma once

// The files a card keeps on the device, one folder per app (StoreFiles::keptFolder): each under
// a random id ("f_" and 20 lower-case base32 characters) with its extension, referred to from
// the app's state as "files/<stored name>". Files no state value refers to go to ".trash" at a
// sweep and are deleted after 30 days there, unless a reference comes back. Nothing is held
// in memory; every call reads the folder. Links in a kept folder are never followed.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrowby {

class StoreFiles;

namespace KeptFiles {

// Ids, stored names and references.
QString prefix(); // "files/"
bool isKept(const QString& text);
bool isID(const QString& text);
// The stem of the last path component (up to its first dot) when it is an id.
std::optional<QString> id(const QString& nameOrPath);
// The "path" string of a file value; else the value's plain text.
QString path(const JSONValue& value);
// A new id from the system's secure random source.
QString newID();

inline constexpr QLatin1StringView trashName{".trash"};
inline constexpr qint64 maxFileBytes = 25 * 1024 * 1024;
inline constexpr int maxFiles = 2000;
inline constexpr qint64 maxBytes = qint64(2) * 1024 * 1024 * 1024;
inline constexpr qint64 trashAge = 30 * 24 * 60 * 60;

struct Usage {
    qsizetype files = 0;
    qint64 bytes = 0;
    friend bool operator==(const Usage&, const Usage&) = default;
};
// The kept files directly in the folder (regular files named by an id, hidden ones aside).
Usage usage(const QString& folder);
Usage trashUsage(const QString& folder);

// Every id mentioned in a string anywhere in the state's values (keys aside).
QSet<QString> referenced(const JSONObject& state);

// Copies the source into the folder under a new id and gives its kept-file value (with a
// 32-byte base64url "key" when `withKey`). A file already kept in this folder gives its value
// again. Throws CapabilityFailure when the source is no file, empty, over 25 MB, or the card
// already keeps 2000 files or 2 GB.
JSONValue keep(const QString& source, const QString& folder, bool withKey);

// The file a "files/<stored name>" reference names, strictly inside the folder after links are
// resolved, when it exists; none otherwise.
std::optional<QString> resolve(const QString& reference, const std::optional<QString>& folder);

struct Sweep {
    int trashed = 0;
    int restored = 0;
    int deleted = 0;
    friend bool operator==(const Sweep&, const Sweep&) = default;
};
// Trashes what isn't referenced, restores what is again, deletes what has lain in the trash
// more than trashAge, and records the deletions in the sync ledger. Never throws.
Sweep sweep(const QString& folder, const QSet<QString>& referenced, const QDateTime& now);
// The sweep of one app of the store against its saved state; none, with nothing touched, when
// the id is no app id or the state can't be read, so an unreadable state never trashes files.
std::optional<Sweep> sweepApp(const StoreFiles& store, const QString& app, const QDateTime& now);
// Deletes the trash; the ids deleted.
QStringList emptyTrash(const QString& folder);
// Deletes the whole folder, keeping the deletions the ledger owes; the ids deleted.
QStringList deleteAll(const QString& folder);

} // namespace KeptFiles

// References with sync keys, and the ledger of what the site holds.
namespace KeptSync {

inline constexpr qint64 chunkSize = 4 * 1024 * 1024;
inline constexpr int maxChunks = 7;

struct Ref {
    QString id;
    QString name;   // the stored name
    QByteArray key; // 32 bytes
    friend bool operator==(const Ref&, const Ref&) = default;
};

struct Ledger {
    QStringList uploaded; // lies complete on the site
    QStringList deletes;  // site copies this device still has to delete
    QStringList dropped;  // deleted here for good
    bool isEmpty() const { return uploaded.isEmpty() && deletes.isEmpty() && dropped.isEmpty(); }
    friend bool operator==(const Ledger&, const Ledger&) = default;
};

// 32 random bytes as base64url text without padding (43 characters).
QString newKey();
// The 32 bytes of a key text; none for any other length, padding or the standard alphabet.
std::optional<QByteArray> keyBytes(const QString& text);
// The kept-file values with a valid key in the value, one per id (the first met), in order.
QList<Ref> refs(const JSONValue& value);
// The value with "key" taken from every object whose "id" is a kept-file id.
JSONValue withoutKeys(const JSONValue& value);
// The value with missing keys of kept-file values put back from the current state.
JSONValue keepingKeys(const JSONValue& value, const JSONObject& state);

// The folder's ".sync.json"; the empty ledger when missing or unreadable.
Ledger ledger(const QString& folder);
// Writes the ledger whole (each id once, sorted), or removes the file when it is empty.
void save(const Ledger& ledger, const QString& folder);
// Moves the deleted ids that were uploaded to `deletes`; with `dropped`, notes them all there.
void applyForget(Ledger& ledger, const QStringList& ids, bool dropped);
void forget(const QStringList& ids, const QString& folder, bool dropped);
// Hands the debts of a folder that goes away (its deletes and uploads) to another folder.
void leave(const QString& folder, const QString& to);
bool owesDeletes(const QString& folder);
// Chunks for a byte count: 1 below one chunk, else rounded up.
qint64 chunks(qint64 bytes);

// The ids one check asks the site about.
inline constexpr int maxCheckIDs = 2000;

// The site's storage of kept files as the relay client reaches it, with paths relative to its
// device interface ("devices/kept/<id>", "devices/kept/<id>/<index>?count=<n>",
// "devices/kept/check"). Every member may throw; its error's text becomes the failure line.
struct Transport {
    std::function<QCoro::Task<void>(QString path, QByteArray body)> put;
    std::function<QCoro::Task<QByteArray>(QString path)> get;
    std::function<QCoro::Task<void>(QString path)> remove; // an HTTP DELETE
    std::function<QCoro::Task<QByteArray>(QString path, QByteArray body)> post;
};

// What one pass did: its counts, and one line per failed item in the order they failed
// ("delete: ", "check: ", "upload: " or "download: " and the error's text).
struct Pass {
    qint64 uploaded = 0;   // sent whole, or found whole on the site already
    qint64 downloaded = 0; // fetched and placed, or found placed meanwhile
    qint64 restored = 0;   // referenced files moved back from the trash
    qint64 deleted = 0;    // owed deletions the site accepted
    QStringList failures;
    friend bool operator==(const Pass&, const Pass&) = default;
};

// Brings one kept folder in line with the site, each file in chunks of chunkSize sealed under
// its own key with its id, index and count: first the deletions the ledger owes, then (with
// both directions on) a check of which uploaded files the site lost, then per reference in the
// values a restore from the trash, an upload of a file the ledger doesn't list, or a download of
// one missing here. One transport call at a time; never throws: a failed item is a line in the
// result and the pass goes on. At most one pass per folder may run at a time. An upload
// resumes: the chunks the site says it holds already are not sent again.
QCoro::Task<Pass> pass(QList<JSONValue> values, QString folder, bool upload, bool download, Transport transport);

} // namespace KeptSync
} // namespace merrowby
