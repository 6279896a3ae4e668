#pragma once

// The one file a value sent to an app's copies on the user's other devices may carry. The
// sender uploads the bytes to the site first; the receiver reads the file's description from
// the event, downloads the bytes, saves them into the app's received folder under the file's
// id and a safe name, tells the site it has them, and hands the app "received/<saved name>".
// The transports are the caller's (the relay client's authenticated requests); `site` makes the
// plain one over an HTTP session. A received folder holds only what saving wrote, at most
// `kept` files.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class HTTPSession;

namespace DeviceFiles {

inline constexpr qint64 maxSize = 10485760; // "10 MB" in the messages
inline constexpr int kept = 50;
QString prefix(); // "received/"

struct File {
    QString id;   // the site's id of the upload
    QString name; // as the sender gave it, not yet made safe
    QString type; // MIME type as the sender gave it
    qint64 size = 0;
    std::optional<QByteArray> key; // set when a sealed event is opened; never read from JSON
    friend bool operator==(const File&, const File&) = default;
};

bool isReceived(const QString& text);
// The existing file a "received/<name>" reference names directly inside the folder, links
// resolved; none without a folder, for another prefix, a name that isn't its own safe name, a
// target outside the folder or one that is not a regular file.
std::optional<QString> resolve(const QString& reference, const std::optional<QString>& folder);
// The existing regular file that a name which is its own safe name names directly inside the
// folder, links resolved and strictly inside the folder; none otherwise. The rule of every
// folder of plain files an app reads by reference.
std::optional<QString> plainFile(const QString& name, const std::optional<QString>& folder);
// The file an event's "file" member describes: "id" of 26 ASCII letters and digits, "name" a
// text, "size" a whole number, "type" a text or "application/octet-stream".
std::optional<File> file(const JSONValue* value);

// Site paths: upload (with the query "app_id" and "name"), download and acknowledgement.
QString uploadPath(const QString& app, const QString& name);
QString downloadPath(const File& file);
QString savedPath(const File& file);

// The name a local file uploads under: its safe name cut to 120 characters, else "file"; also
// "file" when that holds a control character below U+0020 or a backslash.
QString uploadName(const QString& path);
// The MIME type of a local file by its extension; "application/octet-stream" when unknown.
QString type(const QString& path);

// The last path component trimmed of white space and line ends; none when empty, beginning
// with ".", or holding "/", "~" or a control character (FilesSave::safeName).
std::optional<QString> safeName(const QString& name);

// Stores the bytes in the folder (made when missing) as "<id lower-cased>-<safe name's last 80
// characters>", replacing that file atomically, prunes the folder to `kept` files and gives
// the reference. Throws ActionFailure "A received file is over 10 MB" past maxSize, and Error
// with the system's reason when the folder or the file can't be written.
QString save(const QByteArray& bytes, const File& file, const QString& folder);
// Deletes all but the `keep` newest entries of the folder (by modification time, then by name
// descending); failures are ignored.
void prune(const QString& folder, int keep);
// Seconds since 1970 of the file's content modification; a file that can't be read counts as
// older than any other.
double modificationDate(const QString& path);

// The bytes of a file a send step attaches, read off the calling thread. Throws ActionFailure
// "The file is over 10 MB" past maxSize, and Error with the system's reason when it can't be
// read.
QCoro::Task<QByteArray> read(QString path);

// A transport takes a site path. `get` gives the bytes (opening a sealed file is its business)
// and throws when they didn't come; `post` throws or not, it makes no difference.
using Get = std::function<QCoro::Task<QByteArray>(QString path)>;
using Post = std::function<QCoro::Task<void>(QString path)>;
// Downloads, saves and acknowledges the file; the reference, or none when the announced size is
// over maxSize (no request made), the download failed or saving failed (the site not told).
QCoro::Task<std::optional<QString>> fetch(File file, QString folder, Get get, Post post);

// The plain transports against the site at `base` with the device's bearer token: redirects
// only within the site's origin, a download stops reading once it passes maxSize, and any
// status but 2xx fails.
Get siteGet(std::shared_ptr<HTTPSession> session, QUrl base, QString token);
Post sitePost(std::shared_ptr<HTTPSession> session, QUrl base, QString token);

// Transfers one key at a time: an operation starts once the one added before it under the same
// key has finished; keys interleave. Used on the main thread only.
class Queue {
public:
    using Operation = std::function<QCoro::Task<void>()>;

    Queue();
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Queues the operation behind the key's earlier ones and returns at once.
    void add(const QString& key, Operation operation);
    // Finishes once every operation added before the call has finished.
    QCoro::Task<void> idle();

    struct Slot; // one queued operation (internal)

private:
    QHash<QString, std::shared_ptr<Slot>> m_last;
};

} // namespace DeviceFiles
} // namespace merrowby
