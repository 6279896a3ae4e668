/*
 * Checks, fetches, saves and prunes files sent between the user's devices, and runs queued work in
 * order. fetch is the main path: it downloads through get, stores the bytes with save off the
 * calling thread, then reports back through post. What save returns is a "received/" reference,
 * which resolve later turns into a real path inside the folder. siteGet and sitePost supply the
 * network side as callables. Queue runs operations under one key in turn, each waiting on a slot
 * that the one before it finishes.
 */
#include "core/messaging/DeviceFiles.h"

#include "core/async/ActionErrors.h"
#include "core/async/OffThread.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/store/FileOps.h"
#include "core/text/Unicode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <limits>
#include <vector>

namespace merrowby {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QUrl siteURL(const QUrl& base, const QString& path)
{
    QString root = base.toString();
    if (!root.endsWith(u'/'))
        root += u'/';
    return QUrl(root + path);
}

HTTPRequest siteRequest(const QUrl& base, const QString& path, const QByteArray& method, const QString& token)
{
    HTTPRequest request;
    request.url = siteURL(base, path);
    request.method = method;
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

} // namespace

QString DeviceFiles::prefix()
{
    return QStringLiteral("received/");
}

bool DeviceFiles::isReceived(const QString& text)
{
    return text.startsWith(prefix());
}

std::optional<QString> DeviceFiles::safeName(const QString& name)
{
    // The one rule of plain file names, which also refuses control characters: a name from
    // another device must not carry a NUL that would cut it short on its way to the system.
    return FilesSave::safeName(name);
}

std::optional<QString> DeviceFiles::resolve(const QString& reference, const std::optional<QString>& folder)
{
    if (!isReceived(reference))
        return std::nullopt;
    return plainFile(reference.mid(prefix().size()), folder);
}

std::optional<QString> DeviceFiles::plainFile(const QString& name, const std::optional<QString>& folder)
{
    // Comparing an optional with a string makes a refused name unequal too, so this lets through
    // only names the rule leaves exactly as they are.
    if (!folder || safeName(name) != name)
        return std::nullopt;
    const std::optional<QString> base = FileOps::realPath(*folder);
    const std::optional<QString> candidate = FileOps::realPath(QDir::cleanPath(*folder) + u'/' + name);
    if (!base || !candidate)
        return std::nullopt;
    // The trailing slash keeps a sibling out: without it "/data/received-old/x" would count as
    // inside "/data/received". Both paths are resolved first, so a link in the folder that leads
    // outside fails the test.
    const QString bounded = base->endsWith(u'/') ? *base : *base + u'/';
    struct stat status {};
    if (!candidate->startsWith(bounded) || ::stat(QFile::encodeName(*candidate).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return std::nullopt;
    return candidate;
}

std::optional<DeviceFiles::File> DeviceFiles::file(const JSONValue* value)
{
    if (!value || !value->isObject())
        return std::nullopt;
    const JSONValue* id = value->member(QStringLiteral("id"));
    const JSONValue* name = value->member(QStringLiteral("name"));
    const JSONValue* size = value->member(QStringLiteral("size"));
    if (!id || !id->isString() || !name || !name->isString() || !size)
        return std::nullopt;
    const QString text = *id->stringValue();
    // The id becomes part of a request path and of a file name, so it must be exactly 26 ASCII
    // letters or digits; isLetterOrNumber alone would also take letters of other scripts.
    if (text.size() != 26
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); }))
        return std::nullopt;
    const std::optional<qint64> bytes = size->intValue();
    if (!bytes)
        return std::nullopt;
    const JSONValue* type = value->member(QStringLiteral("type"));
    return File{text, *name->stringValue(),
                type && type->isString() ? *type->stringValue() : QStringLiteral("application/octet-stream"), *bytes,
                std::nullopt};
}

QString DeviceFiles::uploadPath(const QString& app, const QString& name)
{
    // Every character but the unreserved ones is escaped, so a name can't add a query member.
    return QStringLiteral("devices/files?app_id=") + QString::fromLatin1(QUrl::toPercentEncoding(app))
           + QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString DeviceFiles::downloadPath(const File& file)
{
    return QStringLiteral("devices/files/") + file.id;
}

QString DeviceFiles::savedPath(const File& file)
{
    return downloadPath(file) + QStringLiteral("/saved");
}

QString DeviceFiles::uploadName(const QString& path)
{
    const QString name = safeName(path).value_or(QStringLiteral("file"));
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(name);
    // Cut between characters: a name of 121 keeps what lies before bounds[120], where the last one
    // starts.
    const QString cut = qsizetype(bounds.size()) - 1 > 120 ? name.left(bounds[120]) : name;
    if (std::any_of(cut.begin(), cut.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\\'; }))
        return QStringLiteral("file");
    return cut;
}

QString DeviceFiles::type(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot marks no extension, so ".profile" gets the general type, as do "notes" and
    // "notes.".
    if (dot <= 0 || dot == name.size() - 1)
        return QStringLiteral("application/octet-stream");
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return mime.isValid() ? mime.name() : QStringLiteral("application/octet-stream");
}

QString DeviceFiles::save(const QByteArray& bytes, const File& file, const QString& folder)
{
    if (bytes.size() > maxSize)
        throw ActionFailure(QStringLiteral("A received file is over 10 MB"));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Couldn't make the received folder: ") + systemError(errno));
    QString base = QStringLiteral("file");
    if (const std::optional<QString> safe = safeName(file.name)) {
        // The last 80 characters, so the extension survives.
        const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(*safe);
        const qsizetype count = qsizetype(bounds.size()) - 1;
        base = count > 80 ? safe->mid(bounds[count - 80]) : *safe;
    }
    // The id in front keeps equal names from different files apart, and the same file received
    // again replaces its earlier copy.
    const QString name = file.id.toLower() + u'-' + base;
    // A temporary file renamed over the name: a link planted at the name is replaced, never
    // written through.
    const QString target = QDir::cleanPath(folder) + u'/' + name;
    // Made in the target folder itself so that the rename stays within one file system, where it
    // puts the complete file in place in one step.
    QTemporaryFile out(QDir::cleanPath(folder) + QStringLiteral("/.receiving-XXXXXX"));
    const auto failure = [&](const QString& why) {
        return Error(QStringLiteral("Couldn't save '") + name + QStringLiteral("': ") + why);
    };
    if (!out.open() || out.write(bytes) != bytes.size() || !out.flush())
        throw failure(out.errorString());
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw failure(systemError(errno));
    // Until here a throw leaves auto-removal on, which clears away the unfinished file. After the
    // rename the temporary name is no longer this object's to delete.
    out.setAutoRemove(false);
    prune(folder, kept);
    return prefix() + name;
}

double DeviceFiles::modificationDate(const QString& path)
{
    struct stat status {};
    // lstat dates a link itself, not what it points to. An entry that can't be read counts as
    // infinitely old, so prune lets it go before any dated one.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -std::numeric_limits<double>::infinity();
    return double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
}

void DeviceFiles::prune(const QString& folder, int keep)
{
    const QString base = QDir::cleanPath(folder);
    DIR* dir = ::opendir(QFile::encodeName(base).constData());
    if (!dir)
        return;
    struct Entry {
        QString name;
        double date;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..")
            entries.push_back({name, modificationDate(base + u'/' + name)});
    }
    ::closedir(dir);
    // The dates were gathered beforehand, so the order can't shift during the sort. The name
    // settles equal dates: of "a" and "b" with the same time, "b" is kept longer.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.name > b.name;
    });
    // A negative keep counts as 0 and clears everything; cast directly to an unsigned index it
    // would turn huge and remove nothing. With keep at 2 and five entries, those at 2, 3 and 4 go.
    for (std::size_t i = std::size_t(std::max(keep, 0)); i < entries.size(); ++i) {
        const QString path = base + u'/' + entries[i].name;
        // A folder someone put here goes as a whole; a link goes, never its target.
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode))
            QDir(path).removeRecursively();
        else
            ::unlink(QFile::encodeName(path).constData());
    }
}

QCoro::Task<QByteArray> DeviceFiles::read(QString path)
{
    QByteArray bytes;
    std::optional<QString> failure;
    bool over = false;
    // The lambda can hold references because this coroutine stays suspended, with its locals
    // alive, until the work is done. Failures are noted there and thrown after the wait.
    co_await offThread([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            failure = file.errorString();
            return;
        }
        // One byte past the limit tells an oversized file without reading all of it.
        bytes = file.read(maxSize + 1);
        if (file.error() != QFileDevice::NoError)
            failure = file.errorString();
        over = bytes.size() > maxSize;
    });
    if (failure)
        throw Error(QStringLiteral("Couldn't read '") + path.mid(path.lastIndexOf(u'/') + 1) + QStringLiteral("': ")
                    + *failure);
    if (over)
        throw ActionFailure(QStringLiteral("The file is over 10 MB"));
    co_return bytes;
}

QCoro::Task<std::optional<QString>> DeviceFiles::fetch(File file, QString folder, Get get, Post post)
{
    if (file.size > maxSize)
        co_return std::nullopt;
    QByteArray bytes;
    try {
        bytes = co_await get(downloadPath(file));
    } catch (...) {
        co_return std::nullopt;
    }
    std::optional<QString> reference;
    co_await offThread([&] {
        // Caught inside the off-thread work, so a full disk or an unusable folder ends as no
        // reference instead of an exception out of fetch.
        try {
            reference = save(bytes, file, folder);
        } catch (...) {
            reference.reset();
        }
    });
    if (!reference)
        co_return std::nullopt;
    try {
        // Sent only once the file is in place, so the site isn't told of a file that couldn't be
        // saved.
        co_await post(savedPath(file));
    } catch (...) {
        // The file is saved; the site only misses the news.
    }
    co_return reference;
}

DeviceFiles::Get DeviceFiles::siteGet(std::shared_ptr<HTTPSession> session, QUrl base, QString token)
{
    return [session, base, token](QString path) -> QCoro::Task<QByteArray> {
        HTTPRequest request = siteRequest(base, path, "GET", token);
        request.maxBody = maxSize;
        RedirectGuard guard = RedirectGuard::sameOrigin(request.url);
        const HTTPAnswer answer = co_await session->send(request, guard);
        if (answer.status < 200 || answer.status > 299)
            throw Error(QStringLiteral("The site answered ") + QString::number(answer.status));
        if (answer.over || answer.body.size() > maxSize)
            throw ActionFailure(QStringLiteral("A received file is over 10 MB"));
        co_return answer.body;
    };
}

DeviceFiles::Post DeviceFiles::sitePost(std::shared_ptr<HTTPSession> session, QUrl base, QString token)
{
    return [session, base, token](QString path) -> QCoro::Task<void> {
        HTTPRequest request = siteRequest(base, path, "POST", token);
        request.body = QByteArray();
        // Only the answer's status is looked at and its body goes unread, so a small cap is
        // enough.
        request.maxBody = 4096;
        RedirectGuard guard = RedirectGuard::sameOrigin(request.url);
        const HTTPAnswer answer = co_await session->send(request, guard);
        if (answer.status < 200 || answer.status > 299)
            throw Error(QStringLiteral("The site answered ") + QString::number(answer.status));
    };
}

// One queued operation: whether it has finished, and who waits for that.
struct DeviceFiles::Queue::Slot {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        // Set before the waiters are taken, so a coroutine that awaits from now on passes straight
        // through await_ready instead of joining a list that won't be visited again. Nothing here
        // locks, so operations must finish on the thread that uses the queue.
        done = true;
        // Resumed from the event loop, not from inside the finishing operation.
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter {
        // Shared ownership keeps the slot alive during the wait, even after the queue has put a
        // newer one in its place. A null slot means there is nothing to wait for.
        std::shared_ptr<Slot> slot;
        bool await_ready() const noexcept { return !slot || slot->done; }
        void await_suspend(std::coroutine_handle<> handle) { slot->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
};

namespace {

QCoro::Task<void> runAfter(std::shared_ptr<DeviceFiles::Queue::Slot> previous,
                           std::shared_ptr<DeviceFiles::Queue::Slot> slot, DeviceFiles::Queue::Operation operation)
{
    // A named awaiter: GCC 12 destroys a temporary one in a co_await expression twice when the
    // coroutine suspends there, releasing the slot it holds one time too many.
    DeviceFiles::Queue::Slot::Awaiter afterPrevious{std::move(previous)};
    co_await afterPrevious;
    try {
        co_await operation();
    } catch (...) {
        // An operation that fails holds up nothing behind it.
    }
    // Reached after success and failure alike; without it the next operation under the key would
    // wait for good.
    slot->finish();
}

} // namespace

DeviceFiles::Queue::Queue() = default;
// Work already queued isn't cancelled: each runAfter frame owns its slots and its operation and
// doesn't touch the queue.
DeviceFiles::Queue::~Queue() = default;

void DeviceFiles::Queue::add(const QString& key, Operation operation)
{
    auto slot = std::make_shared<Slot>();
    std::shared_ptr<Slot> previous = m_last.value(key);
    // Stored before the operation starts, because with no unfinished predecessor it starts inside
    // this very call. If it adds another under the same key, that one then lines up behind it.
    // Other keys have their own chains and can overlap.
    m_last.insert(key, slot);
    // Runs on its own; the task frees itself when it ends.
    runAfter(std::move(previous), std::move(slot), std::move(operation));
}

QCoro::Task<void> DeviceFiles::Queue::idle()
{
    // A copy, since m_last can change while this is suspended. The newest slot of a key finishes
    // after the older ones, so it stands for them all: three operations under one key and one
    // under another take two waits. Operations added later aren't waited for.
    const QList<std::shared_ptr<Slot>> snapshot = m_last.values();
    for (const std::shared_ptr<Slot>& slot : snapshot) {
        Slot::Awaiter awaiter{slot}; // named, as in runAfter
        co_await awaiter;
    }
}

} // namespace merrowby
