// The sign-in to the service, the device account and the profile reads that keep it current.

#include "app/relay/RelayClient.h"
#include "core/async/Cancellation.h"
#include "core/network/Relay.h"
#include "core/store/Bundles.h"

#include <QSettings>
#include <QUrlQuery>
#include <QUuid>

namespace merrowby {

// Shown by finishSignIn when the link has no code or state, or when its state isn't the one
// connect() last made.
const QString RelayClient::foreignLinkText =
    QStringLiteral("That sign-in link wasn't started from this computer. Press Connect to Merrowby again.");
const QString RelayClient::noTokenText = QStringLiteral("The site didn't return a device token");

namespace {

// The query items of a link as its own text holds them (the first of each name counts).
std::optional<QString> item(const QUrlQuery& query, const QString& name)
{
    // An absent item gives none while an empty one gives an empty string: "code=" counts as
    // present, and a link without "code" is refused in finishSignIn.
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

void RelayClient::connect()
{
    // Two UUIDs of 36 characters each make a state of 72. Calling this again replaces both the
    // state and the verifier, so only the callback of the latest page can pass finishSignIn.
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    pendingState = uuid() + uuid();
    pendingVerifier = Relay::newVerifier();

    QUrl page = Relay::appBase(site());
    if (!page.isValid())
        return;
    page.setPath(page.path() + QStringLiteral("devices/connect"));
    QUrlQuery query;
    const auto add = [&query](const QString& name, const QString& value) {
        // Encoded before it is added, because characters such as "&" and "+" would otherwise
        // change the query's meaning: "A+B & C" goes in as "A%2BB%20%26%20C".
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add(QStringLiteral("name"),
        m_services.computerName.isEmpty() ? QStringLiteral("Computer") : m_services.computerName);
    add(QStringLiteral("state"), *pendingState);
    add(QStringLiteral("challenge"), Relay::challenge(*pendingVerifier));
    // The id kept from the last sign-in goes along so that the site can take up that record again;
    // finishSignIn learns from the answer's `replaced` whether it did.
    const std::optional<QString> replaces =
        Relay::lastDevice(m_services.secrets.read(Relay::lastDeviceKey(host())), m_services.machine);
    if (replaces)
        add(QStringLiteral("replaces"), *replaces);
    // The query is already encoded. Strict mode makes a malformed one leave the URL invalid
    // instead of repairing it, which the next check catches.
    page.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!page.isValid())
        return;
    // A page in the clear leads nowhere: its token request would be refused.
    if (!secureOrLoopback(page)) {
        setProblem(insecureText);
        return;
    }
    m_services.openBrowser(page);
}

QCoro::Task<void> RelayClient::finishSignIn(QString link)
{
    // An invalid link yields an empty query, so it ends in the same refusal as a link without a
    // code.
    const QUrl url(link);
    const QUrlQuery query(url.isValid() ? url.query(QUrl::FullyEncoded) : QString());
    const std::optional<QString> code = item(query, QStringLiteral("code"));
    const std::optional<QString> signInState = item(query, QStringLiteral("state"));
    if (!code || !signInState || !pendingState || *pendingState != *signInState || !pendingVerifier) {
        // A sign-in under way stays so: its own callback can still come.
        setProblem(foreignLinkText);
        co_return;
    }
    // Both are taken and cleared before the first wait, so the same link arriving twice is
    // exchanged once and then refused.
    const QString verifier = *pendingVerifier;
    pendingState.reset();
    pendingVerifier.reset();

    // The client can be gone after a wait, hence the weak pointer. The host is read once here, so
    // the token and keys are stored under the host the exchange began with, even if the site
    // setting changes meanwhile.
    const QPointer<RelayClient> alive(this);
    const QString tokenHost = host();
    try {
        // The page was given only the verifier's challenge. Sending the verifier itself shows that
        // this exchange comes from where the sign-in started.
        const JSONValue body{{QStringLiteral("code"), JSONValue(*code)},
                             {QStringLiteral("state"), JSONValue(*signInState)},
                             {QStringLiteral("code_verifier"), JSONValue(verifier)}};
        const std::optional<QUrl> address = apiURL(QStringLiteral("devices/token"));
        if (!address)
            throw Bundles::Failure(badSiteText);
        HTTPRequest request;
        request.url = *address;
        request.method = "POST";
        request.timeoutSeconds = 20;
        request.totalSeconds = 20;
        request.setHeader("Accept", "application/json");
        request.setHeader("Content-Type", "application/json");
        request.body = body.encoded();
        const HTTPAnswer answer = co_await send(std::move(request));
        if (!alive)
            co_return;
        // A 401 here only refuses this code; it says nothing about a stored token.
        if (answer.status < 200 || answer.status > 299)
            throwStatus(answer.status, answer.body);
        JSONParseError parseError;
        const std::optional<JSONValue> reply = JSONValue::parse(answer.body, &parseError);
        if (!reply)
            throw Bundles::Failure(QStringLiteral("The site's answer to the sign-in isn't JSON: ")
                                   + parseError.message);
        const std::optional<QString> token = (*reply)["token"].stringValue();
        if (!token)
            throw Bundles::Failure(noTokenText);

        // The site replaced this device's earlier record: the same device of the same account
        // signs in again, typically after the site forgot its token (a 401). Its cursor, its
        // delivered table and the inbox-sync stops it still owes stay valid, and so do its
        // end-to-end keys and their seen ledger: they alone open what was sealed for them.
        const bool replaced = (*reply)["replaced"] == JSONValue(true);

        // Up to here a failure leaves the loop, the keys and the stored token as they were. The
        // loop stops first, so it doesn't run while they are exchanged.
        stopLoop();
        setE2E(std::nullopt);
        setPlan(std::nullopt);
        if (replaced) {
            setE2EKeys(E2ESync::load(m_services.secrets, tokenHost, std::nullopt));
        } else {
            // A new record can't use what belonged to the earlier one, so the stored keys, the
            // epochs given up on and the seen ledger go together.
            m_services.secrets.remove(E2ESync::keychainName(tokenHost));
            setE2EKeys(std::nullopt);
            gaveUpEpochs.clear();
            E2ESync::saveSeen({}, tokenHost, *m_defaults);
        }
        try {
            // A store that refuses the token ends the sign-in through the handler below, with the
            // store's own message as the problem.
            m_services.secrets.write(tokenHost, *token);
        } catch (const ConnectionFailure& failure) {
            throw Bundles::Failure(failure.message);
        }

        // An answer without a `device` still signs in; the last device is then saved as none and
        // the log entry carries no name.
        const JSONValue* deviceValue = reply->member(QStringLiteral("device"));
        const std::optional<Relay::Device> device =
            Relay::device(deviceValue ? std::optional<JSONValue>(*deviceValue) : std::nullopt);
        saveLastDevice(device ? device->id : std::nullopt);
        setConnected(true);
        // A new record starts at cursor 0 with nothing delivered and no stops owed. This has to be
        // in place before startLoop.
        if (!replaced) {
            saveCursor(tokenHost, 0, {});
            savePendingStops({});
        }
        logEvent(QStringLiteral("relay.connected"), deviceValue ? (*deviceValue)["name"].stringValue() : std::nullopt,
                 JSONValue(), QStringLiteral("user"));
        setProblem(std::nullopt);
        startLoop();
    } catch (const TaskCancelled&) {
        // A cancelled sign-in reports no problem. Its state and verifier are already spent, so
        // another try begins with connect().
        co_return;
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        // An earlier token may still be stored after a failed exchange, so the connected state
        // follows the store rather than simply turning false.
        setConnected(m_services.secrets.exists(tokenHost));
        reportProblem(error, false);
    }
}

// Leaves the end-to-end keys, the seen ledger and the stops still owed alone, so a later sign-in
// that the site answers with `replaced` can carry on with them.
void RelayClient::forgetToken()
{
    stopLoop();
    m_services.secrets.remove(host());
    setConnected(false);
    setDeviceName(std::nullopt);
    setDeviceID(std::nullopt);
    setOtherDevices({});
}

void RelayClient::disconnect()
{
    // Goes first because it stops the loop before the keys are taken away. The rest clears what
    // forgetToken keeps, ending this device's ability to open what was sealed for it.
    forgetToken();
    savePendingStops({});
    const QString tokenHost = host();
    m_services.secrets.remove(E2ESync::keychainName(tokenHost));
    setE2E(std::nullopt);
    setPlan(std::nullopt);
    setE2EKeys(std::nullopt);
    gaveUpEpochs.clear();
    E2ESync::saveSeen({}, tokenHost, *m_defaults);
}

namespace {

// The devices/me answer, or none on any failure: profile reads fail silently.
QCoro::Task<std::optional<JSONValue>> readProfile(RelayClient& client, double timeout)
{
    // The client is used only to start the request, not after the wait; callers check their own
    // weak pointer before they touch it again. An answer that isn't JSON gives none as well.
    try {
        const QByteArray bytes = co_await client.relayRequest(QStringLiteral("devices/me"), QStringLiteral("GET"),
                                                              std::nullopt, {}, timeout);
        co_return JSONValue::parse(bytes);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

// The time stamped here is what refreshMeIfStale measures from. The keys are loaded from the
// secret store each time, so those in memory follow what is stored.
void RelayClient::applyProfile(const JSONValue& answer)
{
    setE2E(E2ESync::me(answer));
    setPlan(Plan::parse(answer));
    meReadAt = now();
    setE2EKeys(E2ESync::load(m_services.secrets, host(), std::nullopt));
}

QCoro::Task<void> RelayClient::reloadProfile()
{
    if (!m_isConnected)
        co_return;
    const QPointer<RelayClient> alive(this);
    const std::optional<JSONValue> answer = co_await readProfile(*this, 5);
    if (!alive || !answer)
        co_return;
    // Reached only with an answer, so a failed read keeps the earlier profile, devices and name.
    // An answer without a readable device keeps the name and id too.
    applyProfile(*answer);
    setOtherDevices(Relay::others(*answer));
    const JSONValue* deviceValue = answer->member(QStringLiteral("device"));
    if (const std::optional<Relay::Device> device =
            Relay::device(deviceValue ? std::optional<JSONValue>(*deviceValue) : std::nullopt)) {
        setDeviceName(device->name);
        setDeviceID(device->id);
    }
}

QCoro::Task<void> RelayClient::refreshOtherDevices()
{
    if (!m_isConnected)
        co_return;
    const QPointer<RelayClient> alive(this);
    const std::optional<JSONValue> answer = co_await readProfile(*this, 3);
    if (!alive || !answer)
        co_return;
    // The devices, settings and keys of the answer are put in place first, so the key upkeep that
    // follows works from them.
    setOtherDevices(Relay::others(*answer));
    applyProfile(*answer);
    co_await maintainKeysIfNeeded();
}

QCoro::Task<std::vector<Relay::Device>> RelayClient::freshOtherDevices()
{
    const QPointer<RelayClient> alive(this);
    // A list read exactly 30000 ms ago is still used; at 30001 ms it is read again. If that read
    // fails, the older list is returned.
    if (othersReadAt.msecsTo(now()) > 30000)
        co_await refreshOtherDevices();
    // Checked after the refresh, since the connection can end during it; the list is then empty.
    if (!alive || !m_isConnected)
        co_return std::vector<Relay::Device>();
    // A copy: the task's result is moved out of what it returns.
    std::vector<Relay::Device> devices = m_otherDevices;
    co_return devices;
}

QCoro::Task<void> RelayClient::refreshMeIfStale()
{
    // Age counts only while end-to-end settings are known. With none, as after a sign-in clears
    // them, the profile is read however recent the last read was.
    if (m_e2e && meReadAt.msecsTo(now()) <= 60000)
        co_return;
    const QPointer<RelayClient> alive(this);
    const std::optional<JSONValue> answer = co_await readProfile(*this, 5);
    if (alive && answer)
        applyProfile(*answer);
}

} // namespace merrowby
