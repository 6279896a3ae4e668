#include "core/fetch/RemoteImageLoads.h"

#include "core/async/ActionErrors.h"
#include "core/async/Cancellation.h"
#include "core/async/OffThread.h"
#include "core/grants/Grants.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/network/RemoteImages.h"
#include "core/pictures/Pictures.h"
#include "core/store/TempFiles.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QPromise>

#include <mutex>

namespace merrowby::RemoteImages {

namespace {

double systemNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

// Loads that failed lately, by load key; emptied whole before it would pass its size.
class Failures {
public:
    bool remembers(const QString& key, double now)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        const auto found = m_times.constFind(key);
        return found != m_times.cend() && now - *found < failureSeconds;
    }
    void note(const QString& key, double now)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        if (m_times.size() > rememberedFailures - 1)
            m_times.clear();
        m_times.insert(key, now);
    }

private:
    std::mutex m_lock;
    QHash<QString, double> m_times;
};

Failures& failures()
{
    static Failures shared;
    return shared;
}

// The loads running, by load key. Each runs as a task of its own that ends by fulfilling its
// promise; whoever asks for the key meanwhile waits for the same outcome.
class InFlight {
public:
    QFuture<QByteArray> join(const QString& key, std::function<QCoro::Task<QByteArray>()> start)
    {
        if (const auto found = m_loads.constFind(key); found != m_loads.cend())
            return *found;
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        QFuture<QByteArray> future = promise->future();
        m_loads.insert(key, future);
        // Dropped at once: the task finishes on its own.
        run(this, key, std::move(promise), std::move(start));
        return future;
    }

private:
    static QCoro::Task<void> run(InFlight* table, QString key, std::shared_ptr<QPromise<QByteArray>> promise,
                                 std::function<QCoro::Task<QByteArray>()> start)
    {
        std::exception_ptr error;
        QByteArray bytes;
        try {
            QCoro::Task<QByteArray> loading = start();
            bytes = co_await std::move(loading);
        } catch (...) {
            error = std::current_exception();
        }
        table->m_loads.remove(key);
        if (error)
            promise->setException(error);
        else
            promise->addResult(bytes);
        promise->finish();
    }

    QHash<QString, QFuture<QByteArray>> m_loads;
};

InFlight& inFlight()
{
    static InFlight* shared = new InFlight;
    return *shared;
}

// Bytes whose header reads as a picture of sane size; what is kept passed `Pictures::opens`.
bool isImage(const QByteArray& bytes)
{
    return Pictures::pixelSize(bytes).has_value();
}

// The cache's file name of an address.
QString cacheName(const QString& address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Writes the picture's file and keeps the newest `maxCached` entries. The app's own scripts may
// write the folder the cache lives in, so nothing here follows a link they could plant there.
// Nothing here fails a load.
void keep(const QString& cache, const QString& name, const QByteArray& bytes)
{
    if (TempFiles::writePrivate(cache, name, bytes))
        TempFiles::keepNewest(cache, maxCached);
}

} // namespace

std::shared_ptr<HTTPSession> session()
{
    static const std::shared_ptr<HTTPSession> shared = std::make_shared<HTTPSession>();
    return shared;
}

QString cacheFile(const QString& cache, const QString& address)
{
    return cache + u'/' + cacheName(address);
}

QCoro::Task<QByteArray> load(QString address, GrantSubject app, QString cache, std::shared_ptr<HTTPSession> session,
                             Clock now)
{
    if (!isRemote(address))
        throw Failure(QStringLiteral("Remote images must be https"));
    const QUrl url = Grants::checkFetch(app, address);

    const QString name = cacheName(address);
    std::optional<QByteArray> stale;
    if (std::optional<TempFiles::Kept> cached = TempFiles::read(cache, name, maxBytes);
        cached && isImage(cached->bytes)) {
        const double time = now ? now() : systemNow();
        if (time - double(cached->modified.toMSecsSinceEpoch()) / 1000 < freshSeconds)
            co_return std::move(cached->bytes);
        stale = std::move(cached->bytes);
    }

    // Each redirect target must be https and a host the app may fetch, like the address.
    RedirectGuard guard([app](const QUrl& target) {
        const QString text = target.toString(QUrl::FullyEncoded);
        if (!isRemote(text))
            return false;
        try {
            Grants::checkFetch(app, text);
            return true;
        } catch (const GrantDenied&) {
            return false;
        }
    });
    HTTPRequest request;
    request.url = url;
    request.timeoutSeconds = 15;
    request.totalSeconds = 60;
    request.maxBody = maxBytes;
    request.cookies = false;

    std::exception_ptr error;
    QByteArray body;
    try {
        const HTTPAnswer answer = co_await session->send(std::move(request), guard);
        if (const std::optional<QUrl> refused = guard.refused()) {
            const QString host = refused->host();
            throw Failure(QStringLiteral("Redirected to ") + (host.isEmpty() ? QStringLiteral("another host") : host)
                          + QStringLiteral(", which this app has no net: permission for"));
        }
        if (answer.status != 200)
            throw Failure(QStringLiteral("HTTP ") + QString::number(answer.status));
        if (answer.over || answer.body.size() > maxBytes)
            throw Failure(QStringLiteral("Over 5 MB"));
        // Read whole, not only its header, so a body cut short is never kept as fresh.
        bool whole = false;
        co_await offThread([&] { whole = Pictures::opens(answer.body); });
        if (!whole)
            throw Failure(QStringLiteral("Not an image"));
        body = answer.body;
    } catch (const TaskCancelled&) {
        // A cancelled load is no failure of the picture: the stale copy is kept for one.
        throw;
    } catch (const ActionCancelled&) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // A picture shown before beats a placeholder; its date stays as it was.
        if (stale)
            co_return *stale;
        std::rethrow_exception(error);
    }
    keep(cache, name, body);
    co_return body;
}

QCoro::Task<std::optional<Picture>> picture(QString address, GrantSubject app, QString cache, int maxPixels,
                                            std::shared_ptr<HTTPSession> session, Clock now)
{
    const Clock clock = now ? now : Clock(&systemNow);
    const QString key = app.app + u' ' + address;
    if (failures().remembers(key, clock()))
        co_return std::nullopt;

    QFuture<QByteArray> loading = inFlight().join(key, [=] { return load(address, app, cache, session, now); });
    std::optional<QByteArray> bytes;
    bool remember = false;
    try {
        bytes = co_await loading;
    } catch (const GrantDenied&) {
        // Denied again at once next time: the app's grants may change any moment.
    } catch (const TaskCancelled&) {
    } catch (const ActionCancelled&) {
    } catch (...) {
        remember = true;
    }
    if (remember)
        failures().note(key, clock());
    if (!bytes)
        co_return std::nullopt;
    // Decoding is the costly part of a picture: it never holds up the thread that asked.
    std::optional<Picture> picture;
    co_await offThread([&] { picture = Pictures::decode(*bytes, maxPixels); });
    co_return picture;
}

} // namespace merrowby::RemoteImages
