#include "core/fetch/MapTiles.h"

#include "core/async/Cancellation.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"
#include "core/network/RemoteImages.h"
#include "core/pictures/Pictures.h"

#include <QCache>
#include <QRegularExpression>

namespace merrowby::MapTiles {

namespace {

// Recent tiles by address. Touched only on the session's thread.
QCache<QString, QByteArray>& kept()
{
    static QCache<QString, QByteArray> tiles(keptBytes); // weighed by bytes
    return tiles;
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
    rest.remove(QStringLiteral("{z}")).remove(QStringLiteral("{x}")).remove(QStringLiteral("{y}"));
    if (rest.contains(u'{') || rest.contains(u'}'))
        return std::nullopt;
    const QUrl url(rest, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QUrl> address(const QString& server, int z, int x, int y)
{
    if (z < 0 || z > largestZoom)
        return std::nullopt;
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

QCoro::Task<std::optional<QByteArray>> tile(QString server, int z, int x, int y, std::shared_ptr<HTTPSession> session)
{
    const std::optional<QString> checked = MapTiles::server(server);
    if (!checked)
        co_return std::nullopt;
    const std::optional<QUrl> url = address(*checked, z, x, y);
    if (!url)
        co_return std::nullopt;
    const QString key = url->toString(QUrl::FullyEncoded);
    if (const QByteArray* found = kept().object(key))
        co_return *found;

    // Only the server's own origin, every redirect included.
    RedirectGuard guard = RedirectGuard::sameOrigin(*url);
    HTTPRequest request;
    request.url = *url;
    request.timeoutSeconds = 15;
    request.totalSeconds = 30;
    request.maxBody = maxBytes;
    request.cookies = false;
    HTTPAnswer answer;
    try {
        answer = co_await session->send(std::move(request), guard);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
    if (guard.refused() || answer.status != 200 || answer.over || answer.body.size() > maxBytes)
        co_return std::nullopt;
    const std::optional<QSize> size = Pictures::pixelSize(answer.body);
    if (!size || size->width() > largestSide || size->height() > largestSide)
        co_return std::nullopt;
    kept().insert(key, new QByteArray(answer.body), answer.body.size());
    co_return answer.body;
}

} // namespace merrowby::MapTiles
