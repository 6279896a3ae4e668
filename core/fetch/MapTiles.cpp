/*
 * Fetches map tiles through two caches and a limit on simultaneous requests. tile() checks the
 * server text, builds the tile's address and looks in memory, then on disk; only then does it wait
 * for a turn, look in memory again and send. An answer that passes the checks goes into both
 * caches. The memory cache, the turns and the count of disk bytes are shared by all calls and have
 * no lock, so everything has to run on one thread.
 */
#include "core/fetch/MapTiles.h"

#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/network/RemoteImages.h"
#include "core/pictures/Pictures.h"

#include <QCache>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <deque>

namespace merrowby::MapTiles {

namespace {

// Recent tiles by address. Touched only on the session's thread.
QCache<QString, QByteArray>& kept()
{
    // The cache owns its entries and may delete them on any insert, so a pointer from object() has
    // to be copied from at once, as tile() does.
    static QCache<QString, QByteArray> tiles(keptBytes); // weighed by bytes
    return tiles;
}

// The turns of the requests to tile servers: `running` of them hold one, the rest wait in order.
// A waiter handed a turn owns it; one whose map gave up on it is passed over.
struct Waiter {
    Wakeup woken;
    bool handed = false;
    bool gone = false;
};

struct Turns {
    int running = 0;
    std::deque<std::shared_ptr<Waiter>> waiting;

    // Hands the turn straight to the first waiter still interested, leaving `running` as it is:
    // with 2 running and 1 waiting it stays 2. The count drops only when nobody is left to take
    // over.
    void release()
    {
        while (!waiting.empty()) {
            const std::shared_ptr<Waiter> next = waiting.front();
            waiting.pop_front();
            if (next->gone)
                continue;
            // Set before the wakeup, so the waiter finds it true however soon it resumes.
            next->handed = true;
            next->woken.fire();
            return;
        }
        --running;
    }
};

Turns& turns()
{
    static Turns shared;
    return shared;
}

// Waits for a turn; false when `cancel` came first, holding none then.
QCoro::Task<bool> takeTurn(CancelToken cancel)
{
    Turns& all = turns();
    if (cancel.isCancelled())
        co_return false;
    if (all.running < atOnce) {
        ++all.running;
        co_return true;
    }
    const auto waiter = std::make_shared<Waiter>();
    all.waiting.push_back(waiter);
    {
        // Cancelling also fires the wakeup, otherwise the waiter would sleep until its place came
        // up. Its entry stays in the queue until release() skips it, and the shared pointer keeps
        // it alive until then.
        const CancelToken::Registration given = cancel.onCancel([waiter] {
            waiter->gone = true;
            waiter->woken.fire();
        });
        co_await waiter->woken;
    }
    // The turn may be handed over and the wait cancelled before this resumes. The turn is then
    // owned and has to be passed on, or that place would be lost for good.
    if (waiter->handed && cancel.isCancelled()) {
        all.release();
        co_return false;
    }
    co_return waiter->handed;
}

// The turn taken, given back however the request ends.
struct Turn {
    // Must not be copied once held, as each copy would give the turn back.
    bool held = false;
    ~Turn()
    {
        if (held)
            turns().release();
    }
};

// Judges by the pixel size read from the bytes, not by a content type: 256 by 256 passes, 1024 by
// 1024 doesn't. Bytes with no readable size fail as well.
bool isTile(const QByteArray& bytes)
{
    const std::optional<QSize> size = Pictures::pixelSize(bytes);
    return size && size->width() <= largestSide && size->height() <= largestSide;
}

// Hashing turns an address of any length into 64 hex digits without slashes. keepDisk() finds the
// files by the ".tile" ending, so the two must change together.
QString diskName(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex())
           + QStringLiteral(".tile");
}

// A tile kept on disk less than a week ago.
std::optional<QByteArray> fromDisk(const QString& key)
{
    const QString path = QDir(cacheFolder()).filePath(diskName(key));
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    if (info.size() > maxBytes || info.lastModified().secsTo(QDateTime::currentDateTimeUtc()) > keptDays * 86400) {
        QFile::remove(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Checked again on reading, since the file may have been damaged or replaced. A bad one counts
    // as missing, and the next successful download writes over it.
    if (!isTile(bytes))
        return std::nullopt;
    return bytes;
}

// Bytes the folder holds, as far as this process knows; -1 until it was first measured.
qint64& diskHeld()
{
    static qint64 held = -1;
    return held;
}

void toDisk(const QString& key, const QByteArray& bytes)
{
    const QString folder = cacheFolder();
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write never
    // leaves half a tile under the final name.
    QSaveFile file(QDir(folder).filePath(diskName(key)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    // Measured on the first write, then counted.
    qint64& held = diskHeld();
    // The first write measures the whole folder, new file included. Later ones only add their
    // size, so the folder is listed again only when the count passes diskBytes.
    if (held < 0 || (held += bytes.size()) > diskBytes)
        held = keepDisk(folder, diskBytes);
}

} // namespace

std::optional<QString> server(const QString& setting)
{
    const QString text = setting.trimmed();
    if (!RemoteImages::isRemote(text) || !RemoteImages::hostOfPrefix(text))
        return std::nullopt;
    for (const char* word : {"{z}", "{x}", "{y}"})
        if (!text.contains(QLatin1String(word)))
            return std::nullopt;
    QString rest = text;
    // With the three placeholders gone no brace may remain, so an address that also holds {s} is
    // refused. What is left is then parsed to check the host and to refuse user info.
    rest.remove(QStringLiteral("{z}")).remove(QStringLiteral("{x}")).remove(QStringLiteral("{y}"));
    if (rest.contains(u'{') || rest.contains(u'}'))
        return std::nullopt;
    const QUrl url(rest, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> chosen(const QSettings& settings)
{
    const QVariant value = settings.value(settingKey);
    if (!value.isValid())
        return defaultServer;
    // A stored value that isn't text gives no server, not the default one.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return server(value.toString());
}

std::optional<QUrl> address(const QString& server, int z, int x, int y)
{
    if (z < 0 || z > largestZoom)
        return std::nullopt;
    // The grid has 2^z tiles a side: zoom 3 gives 8, so x and y run from 0 to 7. The zoom is
    // checked first because shifting by a negative or too large number is undefined.
    const int count = 1 << z;
    if (x < 0 || y < 0 || x >= count || y >= count)
        return std::nullopt;
    QString text = server;
    text.replace(QStringLiteral("{z}"), QString::number(z))
        .replace(QStringLiteral("{x}"), QString::number(x))
        .replace(QStringLiteral("{y}"), QString::number(y));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

QString cacheFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative path is ignored like an empty one, so the cache never depends on the working
    // directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(base).filePath(QStringLiteral("Merrowby/map-tiles"));
}

qint64 keepDisk(const QString& folder, qint64 bound)
{
    // Time alone sorts newest first; Reversed puts the oldest first, so those go first below.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.tile")}, QDir::Files | QDir::NoSymLinks,
                                                           QDir::Time | QDir::Reversed);
    qint64 held = 0;
    for (const QFileInfo& file : files)
        held += file.size();
    const QDateTime stale = QDateTime::currentDateTimeUtc().addDays(-keptDays);
    for (const QFileInfo& file : files) {
        // With diskBytes as the bound, the oldest files go until 100,663,296 bytes or fewer are
        // left. The free quarter keeps the next writes from trimming again at once. Past that
        // point only stale files are removed.
        if (held <= bound / 4 * 3 && file.lastModified() >= stale)
            continue;
        // A file that can't be removed stays in the sum, so the result still counts it.
        if (QFile::remove(file.absoluteFilePath()))
            held -= file.size();
    }
    return held;
}

QCoro::Task<std::optional<QByteArray>> tile(QString server, int z, int x, int y, std::shared_ptr<HTTPSession> session,
                                            CancelToken cancel)
{
    // Qualified because the parameter hides the function of the same name.
    const std::optional<QString> checked = MapTiles::server(server);
    if (!checked)
        co_return std::nullopt;
    const std::optional<QUrl> url = address(*checked, z, x, y);
    if (!url)
        co_return std::nullopt;
    // The whole address is the key, so tiles of different servers never mix.
    const QString key = url->toString(QUrl::FullyEncoded);
    if (const QByteArray* found = kept().object(key))
        co_return *found;
    if (std::optional<QByteArray> stored = fromDisk(key)) {
        kept().insert(key, new QByteArray(*stored), stored->size());
        co_return stored;
    }

    // Declared before the wait so that every return below gives the turn back through its
    // destructor.
    Turn turn;
    turn.held = co_await takeTurn(cancel);
    if (!turn.held)
        co_return std::nullopt;
    // Another request may have brought it while this one waited.
    if (const QByteArray* found = kept().object(key))
        co_return *found;

    // Only the server's own origin, every redirect included.
    RedirectGuard guard = RedirectGuard::sameOrigin(*url);
    HTTPRequest request;
    request.url = *url;
    request.setHeader("User-Agent", HTTPSession::userAgent());
    request.timeoutSeconds = 15;
    request.totalSeconds = 30;
    request.maxBody = maxBytes;
    request.cookies = false;
    request.cancel = cancel;
    HTTPAnswer answer;
    try {
        // Any exception becomes "no tile" here, which keeps the promise that tile() never throws
        // for a failed request.
        answer = co_await session->send(std::move(request), guard);
    } catch (...) {
        co_return std::nullopt;
    }
    if (guard.refused() || answer.status != 200 || answer.over || answer.body.size() > maxBytes)
        co_return std::nullopt;
    if (!isTile(answer.body))
        co_return std::nullopt;
    // Reached only by bytes that passed isTile(), so neither cache is given anything else. A
    // failed disk write is ignored, and the tile is still returned.
    kept().insert(key, new QByteArray(answer.body), answer.body.size());
    toDisk(key, answer.body);
    co_return answer.body;
}

} // namespace merrowby::MapTiles
