#include "app/system/SystemPower.h"

#include "app/system/LinuxSystem.h"
#include "core/system/SystemReadings.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <QCoroDBusPendingCall>

#include <cmath>

namespace merrowby {

namespace SystemPower {

namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

// UPower's device types and battery states.
constexpr unsigned linePower = 1;
constexpr unsigned battery = 2;
constexpr unsigned charging = 1;

std::optional<double> number(const QVariantMap& device, const char* key)
{
    const QVariant value = device.value(QString::fromLatin1(key));
    bool ok = false;
    const double figure = value.toDouble(&ok);
    if (!value.isValid() || !ok || !std::isfinite(figure) || value.typeId() == QMetaType::QString
        || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return figure;
}

bool flag(const QVariantMap& device, const char* key, bool otherwise)
{
    const QVariant value = device.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::Bool ? value.toBool() : otherwise;
}

// A device powers the machine unless UPower says it belongs to a mouse, a phone or the like.
bool powersMachine(const QVariantMap& device)
{
    return flag(device, "PowerSupply", false);
}

std::optional<unsigned> type(const QVariantMap& device)
{
    const std::optional<double> kind = number(device, "Type");
    return kind ? std::optional<unsigned>(unsigned(*kind)) : std::nullopt;
}

// The answer of a Properties.GetAll; empty for an error or an odd answer.
QVariantMap propertiesOf(const QDBusMessage& answer)
{
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()
        || !answer.arguments().constFirst().canConvert<QDBusArgument>())
        return {};
    return qdbus_cast<QVariantMap>(answer.arguments().constFirst().value<QDBusArgument>());
}

QCoro::Task<QVariantMap> getAll(QDBusConnection bus, QString path, QString interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(upower, path, properties, QStringLiteral("GetAll"));
    call.setArguments({interface});
    co_return propertiesOf(co_await bus.asyncCall(call, callTimeoutMs));
}

} // namespace

JSONValue reading(const QList<QVariantMap>& devices, std::optional<bool> onBattery, bool lowPower)
{
    std::optional<bool> adapterOnline;
    for (const QVariantMap& device : devices) {
        // The mocked and some real adapters carry no type, only whether they are online.
        const std::optional<unsigned> kind = type(device);
        if (powersMachine(device) && (kind == linePower || (!kind && device.contains(QStringLiteral("Online")))))
            adapterOnline = adapterOnline.value_or(false) || flag(device, "Online", false);
    }
    // An adapter UPower lists says it itself; without one, UPower's own summary.
    const bool onAC = adapterOnline ? *adapterOnline : !onBattery.value_or(false);

    JSONValue level;
    JSONValue cycles;
    JSONValue health;
    JSONValue temperature;
    JSONValue timeLeft;
    bool isCharging = false;
    bool hasBattery = false;
    for (const QVariantMap& device : devices) {
        if (!powersMachine(device) || type(device) != battery || !flag(device, "IsPresent", true))
            continue;
        // A second battery overwrites what the first one set, as each is read in turn.
        hasBattery = true;
        level = JSONValue();
        if (const std::optional<double> percent = number(device, "Percentage"))
            level = std::round(std::clamp(*percent, 0.0, 100.0));
        isCharging = number(device, "State") == double(charging);
        const std::optional<double> seconds = number(device, isCharging ? "TimeToFull" : "TimeToEmpty");
        // UPower writes 0 for a time it can't estimate. It counts seconds, so its figure stands as it
        // is wherever the shared rule lets a time count (whole minutes would lose up to 30 s).
        const bool counts = seconds && *seconds > 0 && !SystemControls::timeLeft(0, isCharging, onAC).isNull();
        timeLeft = counts ? JSONValue(std::round(*seconds)) : JSONValue();
        cycles = JSONValue();
        if (const std::optional<double> count = number(device, "ChargeCycles"); count && *count >= 0)
            cycles = *count;
        // Energies in watt-hours, compared in milliwatt-hours as whole numbers.
        QMap<QString, std::int64_t> capacities;
        if (const std::optional<double> full = number(device, "EnergyFull"))
            capacities.insert(SystemControls::healthKeys()[1], std::llround(*full * 1000));
        if (const std::optional<double> design = number(device, "EnergyFullDesign"))
            capacities.insert(SystemControls::healthKeys()[3], std::llround(*design * 1000));
        const std::optional<int> percentOfDesign = SystemControls::batteryHealth(capacities);
        health = percentOfDesign ? JSONValue(double(*percentOfDesign)) : JSONValue();
        const std::optional<double> degrees = number(device, "Temperature");
        const std::optional<double> kept = SystemControls::batteryTemperature(
            degrees ? std::optional<std::int64_t>(std::llround(*degrees * 100)) : std::nullopt);
        temperature = kept ? JSONValue(*kept) : JSONValue();
    }
    return JSONValue{{QStringLiteral("battery"), level},
                     {QStringLiteral("charging"), isCharging},
                     {QStringLiteral("on_ac"), onAC},
                     {QStringLiteral("status"), SystemControls::powerStatus(isCharging, onAC)},
                     {QStringLiteral("time_left"), timeLeft},
                     {QStringLiteral("has_battery"), hasBattery},
                     {QStringLiteral("low_power"), lowPower},
                     // The desktop publishes no thermal pressure of its own.
                     {QStringLiteral("thermal"), QStringLiteral("nominal")},
                     {QStringLiteral("cycles"), cycles},
                     {QStringLiteral("health"), health},
                     // UPower has no service words for a battery.
                     {QStringLiteral("condition"), JSONValue()},
                     {QStringLiteral("temperature"), temperature},
                     // Nor does it know an adapter's rating.
                     {QStringLiteral("adapter_watts"), JSONValue()}};
}

QCoro::Task<JSONValue> read(QDBusConnection bus, bool lowPower)
{
    if (!bus.isConnected())
        co_return reading({}, std::nullopt, lowPower);
    const QDBusMessage listed = co_await bus.asyncCall(
        QDBusMessage::createMethodCall(upower, upowerPath, upower, QStringLiteral("EnumerateDevices")), callTimeoutMs);
    QList<QVariantMap> devices;
    if (listed.type() == QDBusMessage::ReplyMessage && !listed.arguments().isEmpty()
        && listed.arguments().constFirst().canConvert<QDBusArgument>()) {
        for (const QDBusObjectPath& path :
             qdbus_cast<QList<QDBusObjectPath>>(listed.arguments().constFirst().value<QDBusArgument>()))
            devices << co_await getAll(bus, path.path(), deviceInterface);
    }
    std::optional<bool> onBattery;
    // No devices read means UPower didn't answer in time: its summary won't either.
    if (listed.type() == QDBusMessage::ReplyMessage) {
        const QVariant value = (co_await getAll(bus, upowerPath, upower)).value(QStringLiteral("OnBattery"));
        if (value.typeId() == QMetaType::Bool)
            onBattery = value.toBool();
    }
    co_return reading(devices, onBattery, lowPower);
}

void add(LinuxSystem& system, QDBusConnection bus, std::function<bool()> lowPower)
{
    system.setReading(QStringLiteral("power"), [bus, lowPower] { return read(bus, lowPower()); });
}

} // namespace SystemPower
} // namespace merrowby
