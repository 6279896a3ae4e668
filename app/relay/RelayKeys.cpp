// This device's end-to-end keys as the relay client keeps them: the user's actions of the
// encryption settings, the keys a send is sealed with, and key maintenance after profile reads.

#include "app/relay/RelayClient.h"
#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/messaging/E2EMaintenance.h"
#include "core/messaging/E2EReset.h"
#include "core/messaging/E2ETurnOn.h"
#include "core/network/Secrets.h"
#include "core/store/Bundles.h"

#include <QPointer>

#include <limits>

namespace merrowby {

const QString RelayClient::turningOnText =
    QStringLiteral("Encryption is already being turned on. Try again in a moment.");
const QString RelayClient::pairedNowText =
    QStringLiteral("This computer is paired now: add your other devices from here instead of resetting.");
const QString RelayClient::noIdentityText =
    QStringLiteral("The site didn't say this computer's id yet. Try again in a moment");

namespace {

// Clears a flag on every way out of the scope that set it.
struct FlagGuard {
    bool& flag;
    QPointer<RelayClient> alive;
    ~FlagGuard()
    {
        if (alive)
            flag = false;
    }
};

QString reasonOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// A keyring that refuses a write throws ConnectionFailure, which isn't one of the program's
// exceptions: the turn-on's retries of its save and maintenance's log of a failure catch those,
// so the refusal is handed on as one, with the keyring's sentence.
template <typename Call>
auto keyringWrite(Call&& call)
{
    try {
        return call();
    } catch (const ConnectionFailure& failure) {
        throw Bundles::Failure(failure.message);
    }
}

// The `save` of the core's flows: the keys into the keyring under the host the flow started
// with, whatever the site setting says by the time they arrive.
E2ESync::SaveKeys saverFor(Secrets secrets, QString host)
{
    return [secrets = std::move(secrets), host = std::move(host)](const E2ESync::Keys& keys) {
        keyringWrite([&] { E2ESync::save(keys, secrets, host); });
    };
}

// The given wait, or a sleep on the continuous clock.
E2ESync::Wait waitOr(const E2ESync::Wait& given)
{
    if (given)
        return given;
    return [](double seconds) { return BootClock::sleep(seconds, CancelToken()); };
}

} // namespace

bool RelayClient::encrypted() const
{
    const std::optional<E2ESync::Keys> keys = currentKeys();
    return keys && keys->paired() && m_e2e && m_e2e->paired;
}

E2ESync::SiteCaller RelayClient::e2eAPI()
{
    if (!e2eSession)
        e2eSession = std::make_shared<HTTPSession>();
    const std::optional<QString> token = m_services.secrets.read(host());
    return E2ESync::httpAPI(e2eSession, Relay::apiBase(site()),
                            token && !token->isEmpty() ? token : std::optional<QString>());
}

std::pair<E2ESync::Me, E2ESync::Keys> RelayClient::identityAndKeys()
{
    if (!m_e2e)
        throw Bundles::Failure(noIdentityText);
    return {*m_e2e, keyringWrite([&] { return E2ESync::deviceKeys(m_services.secrets, host(), m_e2e->publicID); })};
}

void RelayClient::saveKeys(const E2ESync::Keys& keys, const QString& host)
{
    saverFor(m_services.secrets, host)(keys);
}

QCoro::Task<void> RelayClient::turnOnEncryption()
{
    if (turningOn)
        throw E2ESync::Failure(turningOnText, std::nullopt);
    turningOn = true;
    const QPointer<RelayClient> alive(this);
    const FlagGuard guard{turningOn, alive};
    co_await reloadProfile();
    if (!alive)
        throw TaskCancelled();
    auto [me, keys] = identityAndKeys();
    co_await E2ESync::turnOn(e2eAPI(), me, keys, now(), saverFor(m_services.secrets, host()));
    if (!alive)
        throw TaskCancelled();
    logEvent(QStringLiteral("e2e.turned_on"), std::nullopt, JSONValue(), QStringLiteral("user"));
    co_await reloadProfile();
}

QCoro::Task<void> RelayClient::resetEncryption()
{
    const QPointer<RelayClient> alive(this);
    co_await reloadProfile();
    if (!alive)
        throw TaskCancelled();
    if (!m_e2e || !m_e2e->on || encrypted())
        throw E2ESync::Failure(pairedNowText, std::nullopt);
    auto [me, keys] = identityAndKeys();
    co_await E2ESync::reset(e2eAPI(), me, keys, now(), saverFor(m_services.secrets, host()));
    if (!alive)
        throw TaskCancelled();
    // The epochs given up on belonged to the account's old keys.
    gaveUpEpochs.clear();
    logEvent(QStringLiteral("e2e.reset"), std::nullopt, JSONValue(), QStringLiteral("user"));
    co_await reloadProfile();
}

QCoro::Task<void> RelayClient::pair(QString code)
{
    const QPointer<RelayClient> alive(this);
    co_await reloadProfile();
    if (!alive)
        throw TaskCancelled();
    auto [me, keys] = identityAndKeys();
    co_await E2ESync::join(e2eAPI(), me, keys, code, waitOr(keyWait), now(), saverFor(m_services.secrets, host()));
    if (!alive)
        throw TaskCancelled();
    logEvent(QStringLiteral("e2e.paired"), std::nullopt, JSONValue(), QStringLiteral("user"));
    co_await reloadProfile();
}

QCoro::Task<E2ESync::Showing> RelayClient::showPairingCode()
{
    const std::optional<E2ESync::Keys> keys = currentKeys();
    if (!keys)
        throw E2ESync::Failure::notPaired();
    co_return co_await E2ESync::show(e2eAPI(), *keys);
}

QCoro::Task<void> RelayClient::addDevice(E2ESync::Showing showing, E2ESync::PairRequest request)
{
    const std::optional<E2ESync::Keys> keys = currentKeys();
    if (!m_e2e || !keys)
        throw E2ESync::Failure::notPaired();
    const QPointer<RelayClient> alive(this);
    const QString added = request.publicID;
    co_await E2ESync::answer(e2eAPI(), std::move(showing), std::move(request), *m_e2e, *keys, now());
    if (!alive)
        throw TaskCancelled();
    logEvent(QStringLiteral("e2e.device_added"), added, JSONValue(), QStringLiteral("user"));
}

QCoro::Task<bool> RelayClient::pairedKeys()
{
    const QPointer<RelayClient> alive(this);
    co_await refreshMeIfStale();
    if (!alive)
        co_return false;
    if (!m_e2eKeys)
        setE2EKeys(E2ESync::load(m_services.secrets, host(), std::nullopt));
    E2ESync::checkPaired(m_e2e, m_e2eKeys);
    // A running maintenance may be about to bring the epoch this send should be sealed under;
    // the wait is bounded, and the send goes on after it either way.
    for (int pause = 0; maintainingKeys && pause < maintenancePauses; ++pause) {
        try {
            co_await waitOr(keyWait)(maintenancePause);
        } catch (const std::exception&) {
            // An interrupted pause counts as one.
        }
        if (!alive)
            co_return false;
    }
    co_await maintainKeysIfNeeded();
    if (!alive)
        co_return false;
    co_return E2ESync::strict(m_e2e, m_e2eKeys);
}

QCoro::Task<bool> RelayClient::maintainKeysIfNeeded()
{
    if (!m_e2e || !m_e2eKeys || !E2ESync::needsMaintaining(m_e2e, m_e2eKeys))
        co_return true;
    co_return co_await maintainKeys(*m_e2e, *m_e2eKeys);
}

QCoro::Task<bool> RelayClient::maintainKeys(E2ESync::Me me, E2ESync::Keys keys)
{
    // Tested and set with no suspension between: two runs never start together.
    if (maintainingKeys)
        co_return false;
    maintainingKeys = true;
    const QPointer<RelayClient> alive(this);
    const FlagGuard guard{maintainingKeys, alive};

    const QString keysHost = host();
    const std::optional<QString> token = m_services.secrets.read(keysHost);
    std::optional<E2ESync::Maintained> done;
    try {
        done = co_await E2ESync::maintain(e2eAPI(), me, keys, now());
    } catch (const std::exception& error) {
        if (!alive)
            co_return false;
        // Nothing is deleted here, a 401 included: the keys stay for when the device is back.
        logEvent(QStringLiteral("e2e.keys_failed"), std::nullopt,
                 JSONValue{{QStringLiteral("reason"), reasonOf(error)}}, QStringLiteral("relay"));
        co_return false;
    }
    if (!alive)
        co_return false;
    // A disconnect, a new sign-in or another site while it ran: the result belongs to an
    // account this device no longer speaks for.
    if (host() != keysHost || m_services.secrets.read(keysHost) != token)
        co_return false;

    if (!(done->keys == keys)) {
        try {
            saveKeys(done->keys, keysHost);
        } catch (const std::exception& error) {
            logEvent(QStringLiteral("e2e.keys_failed"), std::nullopt,
                     JSONValue{{QStringLiteral("reason"), reasonOf(error)}}, QStringLiteral("relay"));
            co_return false;
        }
        setE2EKeys(done->keys);
    }
    const bool forced = me.epoch == std::numeric_limits<std::int64_t>::max();
    if (!forced && !(done->me == me))
        setE2E(done->me);
    if (done->newEpoch)
        logEvent(QStringLiteral("e2e.new_key"), std::nullopt,
                 JSONValue{{QStringLiteral("epoch"), JSONValue(static_cast<long long>(*done->newEpoch))}},
                 QStringLiteral("relay"));
    if (done->leftOut && !forced)
        logEvent(QStringLiteral("e2e.keys_failed"), std::nullopt, JSONValue(JSONObject()), QStringLiteral("relay"));
    co_return true;
}

} // namespace merrowby
