// Apps between the user's devices through the site: offers made and answered, the apps the
// other devices list, and the directory's submissions and relayed requests.

#include "app/relay/RelayClient.h"
#include "core/messaging/E2EBundles.h"
#include "core/messaging/E2EPickUp.h"
#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"

#include <QPointer>

namespace merrowby {

namespace {

// Moves apps between this device and the site: a method builds a path, sends it through
// relayRequest and reads the answer. A bundle offered to the other devices is put into text after
// pairedKeys has settled the keys and whether to seal. A bundle fetched from them comes through
// fetchBundle, which refreshes a stale profile before the keys to open it are picked. Directory
// submissions update the statuses the client holds and announce them.
const QString json = QStringLiteral("application/json");

} // namespace

QCoro::Task<std::int64_t> RelayClient::offerApp(QString app, QString name, QByteArray bundle)
{
    const QPointer<RelayClient> alive(this);
    const bool seal = co_await pairedKeys();
    // pairedKeys also answers false when the client has gone, so this test comes before seal is
    // used: otherwise that false would read as leave to send unsealed.
    if (!alive)
        throw Bundles::Failure(notConnectedText);
    // Taken over the bundle before any sealing and given both to bundleText and to the offer's
    // body, so the two carry the same hash.
    const QString hash = AppFiles::sha256(bundle);
    const QString text = E2ESync::bundleText(bundle, m_e2eKeys, seal, app, hash);
    const QByteArray answer = co_await relayRequest(QStringLiteral("devices/apps/offer"), QStringLiteral("POST"),
                                                    AppOffers::offerBody(app, name, text, hash), json, 60);
    co_return answerJSON(answer)["offered"].intValue().value_or(0);
}

// Throws once the client is gone, so fetchOffer and fetchElsewhere can read m_e2e and m_e2eKeys
// straight after it. The profile is refreshed after the download, which may take long, not before
// it.
QCoro::Task<QByteArray> RelayClient::fetchBundle(QString path)
{
    const QPointer<RelayClient> alive(this);
    const QByteArray answer = co_await relayRequest(std::move(path), QStringLiteral("GET"), std::nullopt, {}, 60);
    if (!alive)
        throw Bundles::Failure(notConnectedText);
    co_await refreshMeIfStale();
    if (!alive)
        throw Bundles::Failure(notConnectedText);
    co_return answer;
}

QCoro::Task<Bundles::Contents> RelayClient::fetchOffer(AppOffers::Offer offer)
{
    const QByteArray answer = co_await fetchBundle(QStringLiteral("devices/apps/offers/") + QString::number(offer.id));
    co_return AppOffers::bundle(answer, offer, E2ESync::receivingKeys(m_e2e, m_e2eKeys),
                                E2ESync::strict(m_e2e, m_e2eKeys));
}

QCoro::Task<void> RelayClient::answerOffer(AppOffers::Offer offer, AppOffers::Answer added, std::vector<Issue> issues)
{
    const QByteArray answer = co_await relayRequest(
        QStringLiteral("devices/apps/offers/") + QString::number(offer.id) + QStringLiteral("/done"),
        QStringLiteral("POST"), AppOffers::answerBody(added, issues), json, 20);
    answerJSON(answer);
}

QCoro::Task<std::vector<DeviceApps::Listing>> RelayClient::appsElsewhere()
{
    // An empty list also stands for no connection, a failed request or an unreadable answer, so a
    // caller can't take it as proof that the other devices have no apps.
    if (!isConnected())
        co_return {};
    try {
        const QByteArray answer = co_await relayRequest(QStringLiteral("devices/apps/elsewhere"), QStringLiteral("GET"),
                                                        std::nullopt, {}, 20);
        co_return DeviceApps::listings(answer);
    } catch (const std::exception&) {
        // A window shows an empty list rather than an error.
        co_return {};
    }
}

QCoro::Task<Bundles::Contents> RelayClient::fetchElsewhere(DeviceApps::Listing listing)
{
    const QByteArray answer =
        co_await fetchBundle(QStringLiteral("devices/apps/elsewhere/") + QString::number(listing.id));
    co_return DeviceApps::bundle(answer, listing, E2ESync::receivingKeys(m_e2e, m_e2eKeys),
                                 E2ESync::strict(m_e2e, m_e2eKeys));
}

QCoro::Task<void> RelayClient::markElsewhereAdded(DeviceApps::Listing listing)
{
    co_await relayRequest(QStringLiteral("devices/apps/elsewhere/") + QString::number(listing.id)
                              + QStringLiteral("/added"),
                          QStringLiteral("POST"), QByteArray("{}"), json, 20);
}

QCoro::Task<std::optional<DirectorySubmit::Status>> RelayClient::submit(QString app, QByteArray bundle,
                                                                        std::optional<QString> note)
{
    const QPointer<RelayClient> alive(this);
    const QByteArray answer = co_await relayRequest(
        QStringLiteral("devices/apps/library/") + app + QStringLiteral("/submit"), QStringLiteral("POST"),
        DirectorySubmit::body(bundle, note, QStringLiteral("mac")), json, 60);
    const std::optional<DirectorySubmit::Status> status = DirectorySubmit::submitted(answerJSON(answer));
    // The caller gets the status even when the client has gone; only the map and its signal need
    // it alive. One app's status is replaced here, where reportApps replaces them all.
    if (status && alive) {
        directory.insert(app, *status);
        Q_EMIT directoryChanged();
    }
    co_return status;
}

QCoro::Task<std::vector<DirectorySubmit::Request>> RelayClient::directoryRequests()
{
    if (!isConnected())
        co_return {};
    try {
        const QByteArray answer = co_await relayRequest(QStringLiteral("devices/directory/requests"),
                                                        QStringLiteral("GET"), std::nullopt, {}, 20);
        co_return DirectorySubmit::requests(answer);
    } catch (const std::exception&) {
        // checkOffers reads this list again before each question, so a failure there looks like a
        // request answered elsewhere: it is skipped this time but not added to asksLater, and a
        // later check can still ask.
        co_return {};
    }
}

QCoro::Task<void> RelayClient::answerDirectoryRequest(DirectorySubmit::Request request, bool submit)
{
    const QByteArray answer =
        co_await relayRequest(QStringLiteral("devices/directory/requests/") + QString::number(request.id),
                              QStringLiteral("POST"), DirectorySubmit::answerBody(submit), json, 20);
    answerJSON(answer);
}

} // namespace merrowby
