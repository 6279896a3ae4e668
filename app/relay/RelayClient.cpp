/*
 * Sends authenticated requests to the configured site and keeps the client's stored and observable
 * state. Requests take their path from the address through the stored token to one bounded send,
 * and the answer's status then decides between a body, a forgotten token and a thrown failure. The
 * settings and the keyring are both keyed by the site's host, which is worked out again from the
 * settings when needed, so a value that must outlast a suspension is taken before it. State
 * changes pass through setters that signal only real changes, and the constructor fills its first
 * values without signalling.
 */
#include "app/relay/RelayClient.h"

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/grants/EventLog.h"
#include "core/messaging/RelayProblems.h"
#include "core/network/RedirectGuard.h"
#include "core/store/Bundles.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTimeZone>
#include <QVariantMap>

#include <cmath>

namespace merrowby {

const QString RelayClient::badSiteText = QStringLiteral("Bad site address");
// The sentences name this computer where they were written for another system's "this Mac".
const QString RelayClient::notConnectedText = QStringLiteral("This computer isn't connected to the Merrowby site");
const QString RelayClient::revokedText =
    QStringLiteral("The site no longer knows this computer (revoked?). Connect again in Settings › General");
const QString RelayClient::insecureText =
    QStringLiteral("The Merrowby site must be reached over https. Check the site address in the settings");
const QString RelayClient::tooLargeText = QStringLiteral("The site's answer was too large to read");

namespace {

// Plain http and ws are allowed only to this machine itself.
bool loopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int seconds(double timeout)
{
    // Rounds up so that a fraction never shortens the wait, and keeps at least one second: 0.2
    // gives 1, 1.5 gives 2, 20 stays 20.
    return std::max(1, static_cast<int>(std::ceil(timeout)));
}

} // namespace

// The settings are opened from m_services, not from the parameter that was moved away; this works
// because m_services is declared before m_defaults in the class, and members are initialised in
// that order.
RelayClient::RelayClient(Services services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_defaults(std::make_unique<QSettings>(m_services.settingsPath, QSettings::IniFormat)),
      m_session(std::make_unique<HTTPSession>())
{
    if (!m_services.clock)
        m_services.clock = [] { return BootClock::now(); };
    // The first freshness test always fetches.
    othersReadAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    meReadAt = othersReadAt;
    filesCheckedAt = othersReadAt;

    // The cursor kept before hosts were part of its keys goes to the host of the configured
    // site, else to the test origin's: the built-in origin's catch-up starts afresh.
    const QString configured = m_defaults->value(QString::fromLatin1(siteKey)).toString();
    const QUrl legacy(configured.isEmpty() ? QString::fromLatin1(testSite) : configured);
    // Runs before anything here reads a cursor, so that the first catch-up already finds the moved
    // value under its host's key.
    Relay::moveLegacyCursor(legacy.isValid() ? hostOf(legacy) : QStringLiteral("site"), *m_defaults);

    // Having a token is what counts as connected. The members are set directly, not through the
    // setters, as nothing can be listening during construction. Keys kept without a token aren't
    // loaded here.
    m_isConnected = m_services.secrets.exists(host());
    if (m_isConnected)
        m_e2eKeys = E2ESync::load(m_services.secrets, host(), std::nullopt);
}

// Defined here because the header only forward-declares QSettings, and destroying the unique_ptr
// needs the complete type.
RelayClient::~RelayClient() = default;

// ---- Site ------------------------------------------------------------------------------------

QUrl RelayClient::site() const
{
    // Picks up what another process has written to the settings file, so a changed address counts
    // from the next call.
    m_defaults->sync();
    const QString text = m_defaults->value(QString::fromLatin1(siteKey)).toString();
    if (!text.isEmpty()) {
        const QUrl url(text, QUrl::StrictMode);
        // Text without a scheme, such as "example.org", still parses as a valid relative URL, so
        // the scheme is tested too; such text falls through to the built-in site.
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return QUrl(QString::fromLatin1(builtInSite));
}

QString RelayClient::hostOf(const QUrl& site)
{
    // The port isn't part of the host: two sites that differ only in their port share one token,
    // cursor and set of keys.
    const QString host = site.host();
    return host.isEmpty() ? QStringLiteral("site") : host;
}

QString RelayClient::host() const
{
    return hostOf(site());
}

// ---- Requests --------------------------------------------------------------------------------

void RelayClient::throwStatus(int status, const QByteArray& body)
{
    // The site's own sentence wins when the body is JSON with a text "message"; otherwise a 404,
    // for example, reads "HTTP 404". From 500 on the exception has its own type, so a caller can
    // tell the site's failure from a refusal.
    const std::optional<JSONValue> json = JSONValue::parse(body);
    const std::optional<QString> said = json ? (*json)["message"].stringValue() : std::nullopt;
    const QString message = said ? *said : QStringLiteral("HTTP ") + QString::number(status);
    if (status >= 500)
        throw Relay::ServerFailure(status, message);
    throw Bundles::Failure(message);
}

std::optional<QUrl> RelayClient::apiURL(const QString& path) const
{
    const QUrl base = Relay::apiBase(site());
    const QUrl relative(path, QUrl::StrictMode);
    if (!base.isValid() || !relative.isValid())
        return std::nullopt;
    const QUrl url = base.resolved(relative);
    // A URL can be valid and still name no server, which the empty host catches; relayRequest
    // turns the missing result into badSiteText.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool RelayClient::secureOrLoopback(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return !url.host().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) && loopback(url);
}

QCoro::Task<HTTPAnswer> RelayClient::send(HTTPRequest request)
{
    // Narrower than secureOrLoopback: the socket schemes are refused here. The test comes before
    // the request leaves, so no token goes out over plain http to another machine.
    if (request.url.scheme() != QLatin1String("https")
        && !(request.url.scheme() == QLatin1String("http") && loopback(request.url)))
        throw Bundles::Failure(insecureText);
    request.maxBody = maxAnswer;
    request.cookies = false;
    // A redirect is never followed: it would carry the device token somewhere else.
    RedirectGuard guard([](const QUrl&) { return false; });
    // The request and the guard live in the coroutine's frame and so outlast the suspension. No
    // member is touched after it, since the client may be gone by then; relayRequest tests for
    // that itself.
    HTTPAnswer answer = co_await m_session->send(std::move(request), guard);
    // A body past maxAnswer (32 MiB) is refused whole, so a truncated one never reaches a parser.
    if (answer.over)
        throw Bundles::Failure(tooLargeText);
    co_return answer;
}

JSONValue RelayClient::answerJSON(const QByteArray& bytes)
{
    JSONParseError error;
    std::optional<JSONValue> value = JSONValue::parse(bytes, &error);
    if (!value)
        throw Bundles::Failure(QStringLiteral("The site's answer isn't JSON: ") + error.message);
    return std::move(*value);
}

QCoro::Task<QByteArray> RelayClient::relayRequest(QString path, QString method, std::optional<QByteArray> body,
                                                  QString contentType, double timeout)
{
    const std::optional<QUrl> url = apiURL(path);
    if (!url)
        throw Bundles::Failure(badSiteText);
    HTTPRequest request;
    request.url = *url;
    request.method = method.toLatin1();
    request.timeoutSeconds = seconds(timeout);
    request.totalSeconds = seconds(timeout);
    request.setHeader("Accept", "application/json");
    if (body) {
        request.body = std::move(body);
        request.setHeader("Content-Type", contentType.toLatin1());
    }
    // Taken once, before the suspension: the site setting may change while the request is in
    // flight, and the 401 branch must look at the host whose token was sent.
    const QString tokenHost = host();
    const std::optional<QString> token = m_services.secrets.read(tokenHost);
    // An empty stored token counts as none, so no request goes out with a bare "Bearer ".
    if (!token || token->isEmpty())
        throw Bundles::Failure(notConnectedText);
    request.setHeader("Authorization", "Bearer " + token->toUtf8());

    const QPointer<RelayClient> alive(this);
    const HTTPAnswer answer = co_await send(std::move(request));
    // Must come before any use of a member below. Thrown as a cancellation, which reportProblem
    // ignores, so a client that has gone shows no problem.
    if (!alive)
        throw TaskCancelled();
    if (answer.status == 401) {
        // Only the token this request carried is forgotten: a sign-in that replaced it while
        // the request was in flight stays.
        if (m_services.secrets.read(tokenHost) == token)
            forgetToken();
        throw Bundles::Failure(revokedText);
    }
    if (answer.status >= 200 && answer.status <= 299)
        co_return answer.body;
    // Never returns, which is why the coroutine may end here without a co_return.
    throwStatus(answer.status, answer.body);
}

QCoro::Task<void> RelayClient::post(QString path)
{
    co_await relayRequest(std::move(path), QStringLiteral("POST"), std::nullopt, QStringLiteral("application/json"),
                          20);
}

// ---- Problems and the activity log -----------------------------------------------------------

void RelayClient::reportProblem(const std::exception& error, bool retrying)
{
    if (dynamic_cast<const TaskCancelled*>(&error))
        return;
    const QString text = Relay::problemText(error, host(), QStringLiteral("computer"), retrying);
    // Compared before setProblem replaces the old sentence. A failure that repeats with the same
    // sentence is logged once; after a successful catch-up clears the problem, the same failure is
    // logged again.
    if (m_problem != text)
        logFailure(error);
    setProblem(text);
}

void RelayClient::logFailure(const std::exception& error)
{
    logEvent(QStringLiteral("relay.failed"), std::nullopt,
             JSONValue{{QStringLiteral("reason"), JSONValue(QString::fromUtf8(error.what()))}},
             QStringLiteral("relay"));
}

void RelayClient::logEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data,
                           const QString& via)
{
    const std::optional<QString> folder = m_services.eventsFolder();
    if (!folder)
        return;
    EventLog(*folder).append(type, std::nullopt, name, data, via, now());
}

// ---- Stored settings -------------------------------------------------------------------------

void RelayClient::saveCursor(const QString& host, std::int64_t cursor, const Relay::Delivered& delivered)
{
    QVariantMap map;
    // Stored as qlonglong, one of the integer types deliveredIDs accepts when it reads the map
    // back.
    for (auto it = delivered.begin(); it != delivered.end(); ++it)
        map.insert(it.key(), QVariant::fromValue<qlonglong>(it.value()));
    m_defaults->setValue(Relay::cursorKey(QString::fromLatin1(Relay::cursorName), host),
                         QVariant::fromValue<qlonglong>(cursor));
    m_defaults->setValue(Relay::cursorKey(QString::fromLatin1(Relay::deliveredName), host), map);
    // Written out before returning: catch-up deletes its journal right after this call, and until
    // then the journal is the only other record of what was delivered.
    m_defaults->sync();
}

std::int64_t RelayClient::cursor(const QString& host) const
{
    bool ok = false;
    const qlonglong value =
        m_defaults->value(Relay::cursorKey(QString::fromLatin1(Relay::cursorName), host)).toLongLong(&ok);
    // A missing or unreadable cursor becomes 0, so the next catch-up asks for the events after 0.
    return ok ? value : 0;
}

Relay::Delivered RelayClient::deliveredIDs(const QString& host) const
{
    const QVariant stored = m_defaults->value(Relay::cursorKey(QString::fromLatin1(Relay::deliveredName), host));
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return {};
    Relay::Delivered delivered;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const int type = it.value().metaType().id();
        // One value that isn't an integer discards the whole map: with one route at 12 and another
        // holding text, the result is empty, not the single good route.
        if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt
            && type != QMetaType::ULongLong)
            return {};
        delivered.insert(it.key(), it.value().toLongLong());
    }
    return delivered;
}

void RelayClient::savePendingStops(const QSet<QString>& stops)
{
    QStringList sorted(stops.begin(), stops.end());
    // A set has no fixed order; sorting makes equal sets store equal lists.
    sorted.sort();
    m_defaults->setValue(QString::fromLatin1(pendingStopsKey), sorted);
    m_defaults->sync();
}

QSet<QString> RelayClient::pendingStops() const
{
    const QStringList list = m_defaults->value(QString::fromLatin1(pendingStopsKey)).toStringList();
    return QSet<QString>(list.begin(), list.end());
}

void RelayClient::saveLastDevice(const std::optional<QString>& id)
{
    const QString account = Relay::lastDeviceKey(host());
    if (!id) {
        m_services.secrets.remove(account);
        return;
    }
    const QString value = Relay::lastDeviceValue(*id, m_services.machine);
    // An unchanged value isn't written again, which spares the keyring a write.
    if (m_services.secrets.read(account) == value)
        return;
    try {
        m_services.secrets.write(account, value);
    } catch (const ConnectionFailure&) {
        // Only the next sign-in's offer to replace the old record is lost.
    }
}

std::optional<QString> RelayClient::hardwareUUID()
{
    // Worked out at the first call and kept for the process, a missing identity included: a file
    // that appears later is noticed only after a restart.
    static const std::optional<QString> identity = []() -> std::optional<QString> {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile file(QString::fromLatin1(path));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // A machine id is 32 hex digits and a newline, so 64 bytes are enough. A file with
            // only white space counts as empty and the next path is tried.
            const QString text = QString::fromLatin1(file.read(64)).trimmed();
            if (!text.isEmpty())
                return text;
        }
        return std::nullopt;
    }();
    return identity;
}

// ---- Observable state ------------------------------------------------------------------------

QStringList RelayClient::otherDeviceNames() const
{
    QStringList names;
    for (const Relay::Device& device : m_otherDevices)
        names.append(device.name);
    return names;
}

std::optional<E2ESync::Keys> RelayClient::currentKeys() const
{
    // The identity and the keys are set by separate setters, so they can disagree for a while;
    // until their public ids match, no keys are given out.
    if (!m_e2e || !m_e2eKeys || m_e2e->publicID != m_e2eKeys->publicID)
        return std::nullopt;
    return m_e2eKeys;
}

namespace {

// Whether the member took a new value: observers hear only of changes.
template <typename T>
bool change(T& member, T value)
{
    if (member == value)
        return false;
    // Assigned before the caller emits, so a slot that reads the getter already sees the new
    // value.
    member = std::move(value);
    return true;
}

} // namespace

void RelayClient::setDeviceName(std::optional<QString> value)
{
    if (change(m_deviceName, std::move(value)))
        Q_EMIT deviceNameChanged();
}

void RelayClient::setDeviceID(std::optional<QString> value)
{
    if (change(m_deviceID, std::move(value)))
        Q_EMIT deviceIDChanged();
}

void RelayClient::setRealtime(bool value)
{
    if (change(m_realtime, std::move(value)))
        Q_EMIT realtimeChanged();
}

void RelayClient::setProblem(std::optional<QString> value)
{
    if (change(m_problem, std::move(value)))
        Q_EMIT problemChanged();
}

void RelayClient::setConnected(bool value)
{
    if (change(m_isConnected, std::move(value)))
        Q_EMIT connectedChanged();
}

void RelayClient::setE2E(std::optional<E2ESync::Me> value)
{
    if (change(m_e2e, std::move(value)))
        Q_EMIT e2eChanged();
}

void RelayClient::setE2EKeys(std::optional<E2ESync::Keys> value)
{
    // Changes only the keys in memory; writing them to the keyring is not done here.
    if (change(m_e2eKeys, std::move(value)))
        Q_EMIT e2eKeysChanged();
}

void RelayClient::setPlan(std::optional<Plan> value)
{
    if (change(m_plan, std::move(value)))
        Q_EMIT planChanged();
}

void RelayClient::setOtherDevices(std::vector<Relay::Device> value)
{
    // Stamped before the comparison, so an unchanged list still counts as freshly read. The
    // comparison heeds order: the same devices in another order are a change.
    othersReadAt = now();
    if (m_otherDevices == value)
        return;
    m_otherDevices = std::move(value);
    Q_EMIT otherDevicesChanged();
    Q_EMIT devicesChanged();
}

} // namespace merrowby
