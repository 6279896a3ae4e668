/*
 * Reads BlueZ's objects and connects or disconnects paired devices. `bluetoothOf` makes one
 * `GetManagedObjects` call and gathers the adapter's power and the devices; `reading` renders that
 * as JSON, and `setConnected` searches it for the device a step names. Nothing is cached, so each
 * reading or step asks BlueZ again. A step reports failure by throwing, while a reading that fails
 * looks like Bluetooth switched off with no devices.
 */
#include "app/system/SystemBluetooth.h"

#include "app/system/LinuxSystem.h"
#include "app/system/SystemBus_p.h"
#include "core/async/ActionErrors.h"
#include "core/system/SystemReadings.h"
#include "core/text/Unicode.h"

#include <QDBusError>

#include <optional>
#include <vector>

namespace merrowby {

namespace {

const QString service = QStringLiteral("org.bluez");
const QString adapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString deviceInterface = QStringLiteral("org.bluez.Device1");
const QString batteryInterface = QStringLiteral("org.bluez.Battery1");

// What BlueZ says of one paired device.
struct Device {
    QString path;
    QString address;
    QString name; // empty when it has none
    bool connected = false;
    std::uint32_t classOfDevice = 0;
    // Unset when BlueZ tells no level, which keeps that apart from a real 0.
    std::optional<int> battery;

    QString shownName() const { return name.isEmpty() ? address : name; }
};

// What BlueZ says: whether an adapter is there and powered, and the paired devices in the order
// of their objects.
struct Bluetooth {
    bool on = false;
    std::vector<Device> devices;
};

QCoro::Task<Bluetooth> bluetoothOf(QDBusConnection bus)
{
    // Returned as it stands when BlueZ doesn't answer: off and without devices, which a step then
    // reports as Bluetooth being off.
    Bluetooth found;
    const QDBusMessage request =
        SystemBus::method(service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                          QStringLiteral("GetManagedObjects"));
    const QDBusMessage answer = co_await SystemBus::call(bus, request);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return found;
    const auto objects = SystemBus::managedObjects(answer.arguments().constFirst());
    // Kept apart from `found.on`, so that a first adapter that is off still counts as the one
    // found. With `hci0` off and `hci1` on, the result is off.
    bool adapter = false;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!adapter && it->contains(adapterInterface)) {
            adapter = true;
            found.on = it->value(adapterInterface).value(QStringLiteral("Powered")).toBool();
        }
        if (!it->contains(deviceInterface))
            continue;
        const QVariantMap properties = it->value(deviceInterface);
        if (!properties.value(QStringLiteral("Paired")).toBool())
            continue;
        Device device;
        // The object path is what `Connect` and `Disconnect` are later called on; the address is
        // only for people and JSON.
        device.path = it.key();
        device.address = properties.value(QStringLiteral("Address")).toString();
        device.name = properties.value(QStringLiteral("Name")).toString();
        device.connected = properties.value(QStringLiteral("Connected")).toBool();
        // A device without this property, as low-energy ones can be, gets 0, and `kind` calls that
        // "other".
        device.classOfDevice = properties.value(QStringLiteral("Class")).toUInt();
        // Without the battery interface this looks into an empty map and gives an invalid variant,
        // so the level stays unset instead of becoming 0.
        const QVariant percent = it->value(batteryInterface).value(QStringLiteral("Percentage"));
        if (percent.isValid())
            device.battery = int(percent.toUInt());
        found.devices.push_back(std::move(device));
    }
    co_return found;
}

JSONValue deviceInfo(const Device& device)
{
    // BlueZ gives one level per device; the earbuds' and case's own levels it doesn't have.
    JSONValue battery;
    // Otherwise the value stays null in the JSON.
    if (device.battery)
        battery = *device.battery;
    return JSONValue{{"id", device.address},
                     {"name", device.shownName()},
                     {"connected", device.connected},
                     {"kind", SystemBluetooth::kind(device.classOfDevice)},
                     {"battery", battery},
                     {"left", nullptr},
                     {"right", nullptr},
                     {"case", nullptr}};
}

JSONValue reading(const Bluetooth& bluetooth)
{
    // An array even without devices, so readers find an empty list and not null.
    JSONArray devices;
    for (const Device& device : bluetooth.devices)
        devices.push_back(deviceInfo(device));
    return JSONValue{{"on", bluetooth.on}, {"devices", JSONValue(std::move(devices))}};
}

QCoro::Task<JSONValue> readBluetooth(QDBusConnection bus)
{
    co_return reading(co_await bluetoothOf(bus));
}

// The paired device a text names: by address whatever its separators and case, then by address
// text exactly, then by the one name that matches in any letter case.
std::optional<Device> find(const std::vector<Device>& devices, const QString& wanted)
{
    const QString key = SystemControls::addressKey(wanted);
    // A whole Bluetooth address is 48 bits, 12 hex digits. A key of another length can't be one,
    // and the text goes on to the other comparisons.
    if (key.size() == 12)
        for (const Device& device : devices)
            if (SystemControls::addressKey(device.address) == key)
                return device;
    for (const Device& device : devices)
        if (device.address == wanted)
            return device;
    const QString lowered = Unicode::toLower(wanted);
    std::optional<Device> found;
    for (const Device& device : devices) {
        // Unnamed devices are passed over, or an empty text would match them.
        if (device.name.isEmpty() || Unicode::toLower(device.name) != lowered)
            continue;
        // Two devices share the name, so neither is chosen: with two called "Buds", "buds" finds
        // nothing and the address has to be given.
        if (found)
            return std::nullopt;
        found = device;
    }
    return found;
}

QCoro::Task<SystemControls::Change> setConnected(QDBusConnection bus, JSONValue value, bool connect)
{
    // Opens the message about a missing value and also names the step in the returned `Change`.
    const QString step = connect ? QStringLiteral("bluetooth.connect") : QStringLiteral("bluetooth.disconnect");
    const std::optional<QString> wanted = SystemControls::name(value);
    if (!wanted)
        throw ActionFailure(step + QStringLiteral(" takes a paired device's name or id"));
    const Bluetooth bluetooth = co_await bluetoothOf(bus);
    if (!bluetooth.on)
        throw ActionFailure(QStringLiteral("Bluetooth is off"));
    const std::optional<Device> device = find(bluetooth.devices, *wanted);
    if (!device) {
        // An ambiguous name ends here as well as an unknown one. The names of the paired devices
        // go along with the error.
        QStringList names;
        for (const Device& each : bluetooth.devices)
            if (!each.name.isEmpty())
                names << each.name;
        throw SystemControls::notFound(QStringLiteral("paired device"), *wanted, names);
    }
    const QString name = device->name.isEmpty() ? *wanted : device->name;
    bool now = device->connected;
    // A device already in the wanted state gets no call, and the change then shows the same state
    // before and after.
    if (now != connect) {
        const QDBusMessage request = SystemBus::method(
            service, device->path, deviceInterface, connect ? QStringLiteral("Connect") : QStringLiteral("Disconnect"));
        // Both directions get this longer wait in place of the 2000 ms default, since the device
        // itself has to respond over the air.
        const QDBusMessage answer = co_await SystemBus::call(bus, request, SystemBluetooth::connectWaitMs);
        if (answer.type() != QDBusMessage::ReplyMessage) {
            // The bus tells a missed deadline by either of two error names, and both become "timed
            // out". Other errors show their message, or their name when the message is empty.
            const QString error = answer.errorName();
            const QString reason =
                error == QDBusError::errorString(QDBusError::NoReply)
                        || error == QDBusError::errorString(QDBusError::Timeout)
                    ? QStringLiteral("timed out")
                    : QStringLiteral("error ") + (answer.errorMessage().isEmpty() ? error : answer.errorMessage());
            throw ActionFailure(name + QStringLiteral(" didn't ")
                                + (connect ? QStringLiteral("connect") : QStringLiteral("disconnect"))
                                + QStringLiteral(" (") + reason + QStringLiteral("). Is it nearby and switched on?"));
        }
        // The state is read back rather than assumed from the successful reply, so the change
        // reports what BlueZ says now.
        const QVariantMap after = co_await SystemBus::properties(bus, service, device->path, deviceInterface);
        now = after.value(QStringLiteral("Connected")).toBool();
    }
    const JSONValue before{{"device", name}, {"connected", device->connected}};
    const JSONValue afterState{{"device", name}, {"connected", now}};
    co_return SystemControls::Change(step, before, afterState);
}

} // namespace

namespace SystemBluetooth {

QString kind(std::uint32_t classOfDevice)
{
    // The major class is bits 8 to 12 and the minor class bits 2 to 7. For 0x240404 the major is
    // 0x2404 & 0x1f = 4 and the minor 0x90101 & 0x3f = 1, which gives "headphones".
    const std::uint32_t major = (classOfDevice >> 8) & 0x1f;
    const std::uint32_t minor = (classOfDevice >> 2) & 0x3f;
    switch (major) {
    case 1:
        return QStringLiteral("computer");
    case 2:
        return QStringLiteral("phone");
    case 4:
        // Every other minor of this major class, 0 included, counts as a speaker.
        return minor == 1 || minor == 2 || minor == 6 ? QStringLiteral("headphones") : QStringLiteral("speaker");
    case 5:
        // Keyboard and pointer are separate bits, and a combined device sets both. 0x5c0 has major
        // 5 and minor 0x30: the keyboard is tested first and wins.
        if (minor & 0x10)
            return QStringLiteral("keyboard");
        if (minor & 0x20)
            return QStringLiteral("mouse");
        return QStringLiteral("input");
    default:
        return QStringLiteral("other");
    }
}

void add(LinuxSystem& system, QDBusConnection bus)
{
    // These lambdas aren't coroutines themselves: each only starts one that takes `bus` by value,
    // so a suspended call doesn't refer back to the lambda.
    system.setReading(QStringLiteral("bluetooth"), [bus] { return readBluetooth(bus); });
    system.setOperation(QStringLiteral("bluetooth.connect"),
                        [bus](JSONValue value) { return setConnected(bus, std::move(value), true); });
    system.setOperation(QStringLiteral("bluetooth.disconnect"),
                        [bus](JSONValue value) { return setConnected(bus, std::move(value), false); });
}

} // namespace SystemBluetooth
} // namespace merrowby
