#include "app/system/SystemWifi.h"

#include "app/system/LinuxSystem.h"
#include "app/system/SystemBus_p.h"
#include "core/async/ActionErrors.h"
#include "core/text/Unicode.h"

#include <QCoroTimer>
#include <QDBusVariant>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace merrowby {

namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString managerInterface = service;
const QString deviceInterface = service + QStringLiteral(".Device");
const QString wirelessInterface = service + QStringLiteral(".Device.Wireless");
const QString accessPointInterface = service + QStringLiteral(".AccessPoint");
const QString connectionInterface = service + QStringLiteral(".Settings.Connection");
const QString activeInterface = service + QStringLiteral(".Connection.Active");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr uint wifiDeviceType = 2;     // NM_DEVICE_TYPE_WIFI
constexpr uint activated = 2;          // NM_ACTIVE_CONNECTION_STATE_ACTIVATED
constexpr uint deactivated = 4;        // NM_ACTIVE_CONNECTION_STATE_DEACTIVATED
constexpr int activationPollMs = 200;  // how often a join looks at the connection coming up
constexpr int shownNameLength = 60;    // characters of a network name a failure shows
constexpr int shownValueLength = 40;   // characters of a refused value a failure shows
constexpr int shownReasonLength = 200; // characters of NetworkManager's reason a failure shows

// The first `count` characters of a text.
QString leading(const QString& text, int count)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    return qsizetype(bounds.size()) > count ? text.left(bounds[size_t(count)]) : text;
}

// "Couldn't join" a network and why; the settings path is the Linux one.
ActionFailure couldNotJoin(const QString& network, const QString& why)
{
    return ActionFailure(QStringLiteral("Couldn't join \"") + leading(network, shownNameLength) + QStringLiteral("\": ")
                         + why.left(shownReasonLength)
                         + QStringLiteral(". Join it once in Settings › Wi-Fi so this computer knows its password"));
}

ActionFailure noWifi()
{
    return ActionFailure(QStringLiteral("This computer has no Wi-Fi"));
}

// What NetworkManager says of the Wi-Fi: its first wireless device and that device's radio.
struct Wifi {
    QString device;      // the device's object path; empty when there is none
    QString interface;   // its interface name ("wlan0")
    bool on = false;     // the radio is switched on (both the software and the hardware switch)
    QString accessPoint; // the access point it is associated with; empty when none
};

QCoro::Task<Wifi> wifiOf(QDBusConnection bus)
{
    Wifi wifi;
    const QDBusMessage devices = co_await SystemBus::call(
        bus, SystemBus::method(service, managerPath, managerInterface, QStringLiteral("GetDevices")));
    if (devices.type() != QDBusMessage::ReplyMessage || devices.arguments().isEmpty())
        co_return wifi;
    for (const QDBusObjectPath& path : SystemBus::paths(devices.arguments().constFirst())) {
        const QVariantMap device = co_await SystemBus::properties(bus, service, path.path(), deviceInterface);
        if (device.value(QStringLiteral("DeviceType")).toUInt() != wifiDeviceType)
            continue;
        wifi.device = path.path();
        wifi.interface = device.value(QStringLiteral("Interface")).toString();
        break;
    }
    if (wifi.device.isEmpty())
        co_return wifi;
    const QVariantMap manager = co_await SystemBus::properties(bus, service, managerPath, managerInterface);
    wifi.on = manager.value(QStringLiteral("WirelessEnabled")).toBool()
              && manager.value(QStringLiteral("WirelessHardwareEnabled"), true).toBool();
    const QVariantMap wireless = co_await SystemBus::properties(bus, service, wifi.device, wirelessInterface);
    const QString accessPoint = wireless.value(QStringLiteral("ActiveAccessPoint")).value<QDBusObjectPath>().path();
    if (accessPoint != u"/")
        wifi.accessPoint = accessPoint;
    co_return wifi;
}

// The name of the network an access point broadcasts; none when it withholds it.
std::optional<QString> networkName(const QByteArray& ssid)
{
    if (ssid.isEmpty() || ssid.count('\0') == ssid.size())
        return std::nullopt;
    return QString::fromUtf8(ssid);
}

// The reading of a computer without a wireless device.
JSONValue noInterface()
{
    return JSONValue{{"available", false}, {"on", false},        {"connected", false},  {"network", nullptr},
                     {"signal", nullptr},  {"quality", nullptr}, {"name_hidden", false}};
}

// The reading of a wireless device, with the signal (0 for none) and network name of the access
// point it is associated with.
JSONValue reading(const Wifi& wifi, int signal, const std::optional<QString>& network)
{
    const bool connected = wifi.on && (signal != 0 || network);
    JSONValue strength, quality, name, interface;
    if (wifi.on && signal != 0) {
        strength = signal;
        quality = SystemWifi::quality(signal);
    }
    if (network)
        name = *network;
    if (!wifi.interface.isEmpty())
        interface = wifi.interface;
    return JSONValue{{"available", true},
                     {"on", wifi.on},
                     {"connected", connected},
                     {"network", name},
                     {"name_hidden", connected && !network},
                     {"signal", strength},
                     {"quality", quality},
                     {"interface", interface}};
}

QCoro::Task<JSONValue> readWifi(QDBusConnection bus)
{
    const Wifi wifi = co_await wifiOf(bus);
    if (wifi.device.isEmpty())
        co_return noInterface();
    int signal = 0;
    std::optional<QString> network;
    if (wifi.on && !wifi.accessPoint.isEmpty()) {
        const QVariantMap point = co_await SystemBus::properties(bus, service, wifi.accessPoint, accessPointInterface);
        signal = SystemWifi::signalOf(int(point.value(QStringLiteral("Strength")).toUInt()));
        network = networkName(point.value(QStringLiteral("Ssid")).toByteArray());
    }
    co_return reading(wifi, signal, network);
}

QCoro::Task<SystemControls::Change> setPower(QDBusConnection bus, JSONValue value)
{
    const Wifi wifi = co_await wifiOf(bus);
    if (wifi.device.isEmpty())
        throw noWifi();
    const std::optional<bool> wanted = SystemControls::onOff(value, wifi.on);
    if (!wanted)
        throw ActionFailure(QStringLiteral("wifi.power takes true, false or \"toggle\", not ")
                            + leading(value.plainText(), shownValueLength));
    if (*wanted != wifi.on) {
        const QVariantList arguments{managerInterface, QStringLiteral("WirelessEnabled"),
                                     QVariant::fromValue(QDBusVariant(*wanted))};
        const QDBusMessage request =
            SystemBus::method(service, managerPath, propertiesInterface, QStringLiteral("Set"), arguments);
        const QDBusMessage answer = co_await SystemBus::call(bus, request);
        if (answer.type() != QDBusMessage::ReplyMessage)
            throw ActionFailure(QStringLiteral("NetworkManager didn't turn Wi-Fi ")
                                + (*wanted ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(": ")
                                + answer.errorMessage());
    }
    const Wifi after = co_await wifiOf(bus);
    co_return SystemControls::Change(QStringLiteral("wifi.power"), wifi.on, after.on);
}

// The saved Wi-Fi connection for a network name: the first whose network (SSID) is that name,
// else the first whose own name is. Wired, VPN and other connections are never taken, so a Wi-Fi
// step can't bring up a link that happens to carry the name.
QCoro::Task<std::optional<QString>> savedConnection(QDBusConnection bus, QString network)
{
    const QDBusMessage listed =
        co_await SystemBus::call(bus, SystemBus::method(service, settingsPath, service + QStringLiteral(".Settings"),
                                                        QStringLiteral("ListConnections")));
    if (listed.type() != QDBusMessage::ReplyMessage || listed.arguments().isEmpty())
        co_return std::nullopt;
    std::optional<QString> byName;
    for (const QDBusObjectPath& path : SystemBus::paths(listed.arguments().constFirst())) {
        const QDBusMessage answer = co_await SystemBus::call(
            bus, SystemBus::method(service, path.path(), connectionInterface, QStringLiteral("GetSettings")));
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            continue;
        const QMap<QString, QVariantMap> settings = SystemBus::settings(answer.arguments().constFirst());
        const QVariantMap connection = settings.value(QStringLiteral("connection"));
        if (connection.value(QStringLiteral("type")).toString() != u"802-11-wireless")
            continue;
        const QByteArray ssid =
            settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray();
        if (networkName(ssid) == network)
            co_return path.path();
        if (!byName && connection.value(QStringLiteral("id")).toString() == network)
            byName = path.path();
    }
    co_return byName;
}

QCoro::Task<SystemControls::Change> join(QDBusConnection bus, JSONValue value)
{
    const std::optional<QString> network = SystemControls::name(value);
    if (!network)
        throw ActionFailure(QStringLiteral("wifi.join takes a network name"));
    const Wifi wifi = co_await wifiOf(bus);
    if (wifi.device.isEmpty() || wifi.interface.isEmpty())
        throw noWifi();
    if (!wifi.on)
        throw ActionFailure(QStringLiteral("Wi-Fi is off. Turn it on first (wifi.power)"));
    JSONValue before;
    if (!wifi.accessPoint.isEmpty()) {
        const QVariantMap point = co_await SystemBus::properties(bus, service, wifi.accessPoint, accessPointInterface);
        if (const std::optional<QString> name = networkName(point.value(QStringLiteral("Ssid")).toByteArray()))
            before = *name;
    }
    const std::optional<QString> saved = co_await savedConnection(bus, *network);
    if (!saved)
        throw couldNotJoin(*network, QStringLiteral("no saved Wi-Fi connection has that name"));

    const auto started = std::chrono::steady_clock::now();
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(*saved)),
                                 QVariant::fromValue(QDBusObjectPath(wifi.device)),
                                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))};
    const QDBusMessage request =
        SystemBus::method(service, managerPath, managerInterface, QStringLiteral("ActivateConnection"), arguments);
    const QDBusMessage answer = co_await SystemBus::call(bus, request, SystemWifi::joinWaitMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        throw couldNotJoin(*network, answer.errorMessage());
    const QString active = answer.arguments().constFirst().value<QDBusObjectPath>().path();
    // NetworkManager answers once it has started; the join is done when the connection is up.
    while (true) {
        const QVariantMap state = co_await SystemBus::properties(bus, service, active, activeInterface);
        const uint now = state.value(QStringLiteral("State")).toUInt();
        if (now == activated)
            break;
        if (now == deactivated || state.isEmpty())
            throw couldNotJoin(*network, QStringLiteral("NetworkManager couldn't bring the connection up"));
        if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(SystemWifi::joinWaitMs))
            throw couldNotJoin(
                *network, QStringLiteral("it didn't come up within %1 seconds").arg(SystemWifi::joinWaitMs / 1000));
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(activationPollMs);
        co_await pause;
    }
    co_return SystemControls::Change(QStringLiteral("wifi.join"), before, *network);
}

} // namespace

namespace SystemWifi {

int signalOf(int strength)
{
    // NetworkManager makes its percent from dBm over -100 ... -40 (cut toward zero); this reads
    // it back to the level it came from. 0 % is no strength at all.
    if (strength <= 0)
        return 0;
    return int(std::lround(-100 + std::min(strength, 100) * 0.6));
}

int quality(int signal)
{
    return std::clamp(2 * (signal + 100), 0, 100);
}

void add(LinuxSystem& system, QDBusConnection bus)
{
    system.setReading(QStringLiteral("wifi"), [bus] { return readWifi(bus); });
    system.setOperation(QStringLiteral("wifi.power"),
                        [bus](JSONValue value) { return setPower(bus, std::move(value)); });
    // Joins a network only through a connection the person already saved: an app's network name
    // never makes a new connection.
    system.setOperation(QStringLiteral("wifi.join"), [bus](JSONValue value) { return join(bus, std::move(value)); });
}

} // namespace SystemWifi
} // namespace merrowby
