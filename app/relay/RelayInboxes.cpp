// Inbox state kept at the site: the sync registrations of apps that sync to the user's other
// devices (a stop that doesn't arrive is remembered and sent again), and the public addresses
// of inboxes.

#include "app/relay/RelayClient.h"
#include "core/store/Bundles.h"
#include "core/store/SyncedState.h"

#include <QSettings>

namespace merrowby {

const QString RelayClient::noURLText = QStringLiteral("The site didn't return a URL");

namespace {

JSONValue route(const QString& app, const QString& inbox)
{
    return JSONValue{{QStringLiteral("app_id"), app}, {QStringLiteral("inbox"), inbox}};
}

// A request that only confirms: its answer must read as JSON, then it is dropped.
QCoro::Task<JSONValue> confirm(RelayClient& client, QString path, JSONValue body)
{
    const QByteArray answer = co_await client.relayRequest(std::move(path), QStringLiteral("POST"), body.encoded(false),
                                                           QStringLiteral("application/json"), 20);
    std::optional<JSONValue> value = JSONValue::parse(answer);
    if (!value)
        throw Bundles::Failure(QStringLiteral("The site's answer wasn't JSON"));
    co_return std::move(*value);
}

} // namespace

QCoro::Task<void> RelayClient::startInboxSync(QString app, QString inbox, bool history)
{
    JSONValue body = route(app, inbox);
    // A state inbox always asks for its history, so a device that joins gets the whole state.
    body = body.merging(JSONObject{{QStringLiteral("history"), JSONValue(history || SyncedState::isInbox(inbox))}});
    const QString site = host();
    const QPointer<RelayClient> alive(this);
    co_await confirm(*this, QStringLiteral("devices/sync/inboxes"), body);
    // The history the site replays is delivered again, so its ids mustn't count as seen.
    if (alive && history)
        E2ESync::forget(app, inbox, site, defaults());
}

QCoro::Task<void> RelayClient::stopInboxSync(QString app, QString inbox)
{
    const QString key = app + u'/' + inbox;
    const QPointer<RelayClient> alive(this);
    bool arrived = false;
    try {
        co_await confirm(*this, QStringLiteral("devices/sync/inboxes/remove"), route(app, inbox));
        arrived = true;
    } catch (const std::exception&) {
        // Owed to the site; sent again at the next start of the loop.
    }
    if (!alive)
        co_return;
    // Read and written with no wait between, so stops finishing in turn keep each other's change.
    QSet<QString> stops = pendingStops();
    if (arrived)
        stops.remove(key);
    else
        stops.insert(key);
    savePendingStops(stops);
}

QCoro::Task<void> RelayClient::retryPendingStops()
{
    const QSet<QString> pending = pendingStops();
    QStringList stops(pending.begin(), pending.end());
    stops.sort();
    const QPointer<RelayClient> alive(this);
    for (const QString& stop : stops) {
        const qsizetype slash = stop.indexOf(u'/');
        if (slash <= 0 || slash == stop.size() - 1)
            continue; // not a stop this client wrote; left as it is
        co_await stopInboxSync(stop.left(slash), stop.mid(slash + 1));
        if (!alive || !isConnected())
            co_return;
    }
}

QCoro::Task<RelayClient::InboxURL> RelayClient::inboxURL(QString app, QString inbox, bool rotate,
                                                         std::optional<QString> deliver)
{
    JSONValue body = route(app, inbox);
    if (!rotate && deliver)
        body = body.merging(JSONObject{{QStringLiteral("deliver"), JSONValue(*deliver)}});
    const JSONValue answer = co_await confirm(
        *this, rotate ? QStringLiteral("devices/inboxes/rotate") : QStringLiteral("devices/inboxes"), body);
    const std::optional<QString> url = answer["url"].stringValue();
    if (!url)
        throw Bundles::Failure(answer["message"].stringValue().value_or(noURLText));
    co_return InboxURL{*url, answer["deliver"].stringValue().value_or(QStringLiteral("here"))};
}

QCoro::Task<void> RelayClient::removeInboxURL(QString app, QString inbox)
{
    co_await confirm(*this, QStringLiteral("devices/inboxes/remove"), route(app, inbox));
}

} // namespace merrowby
