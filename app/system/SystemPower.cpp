#include "app/system/SystemPower.h"

#include "app/system/LinuxSystem.h"
#include "core/async/ActionErrors.h"
#include "core/system/SystemReadings.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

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

// A kernel attribute's whole number; none when the file is missing or holds no number.
std::optional<double> attribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const double value = QString::fromLatin1(file.read(64)).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString word(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)).trimmed() : QString();
}

} // namespace

QString thermal(const QString& sysfs)
{
    // The pressures in rising order, with the trip type that reaches each.
    static const std::pair<const char*, const char*> levels[] = {
        {"passive", "fair"}, {"hot", "serious"}, {"critical", "critical"}};
    int worst = -1;
    const QDir zones(sysfs + QStringLiteral("/class/thermal"));
    for (const QString& zone : zones.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = zones.filePath(zone) + u'/';
        const std::optional<double> temperature = attribute(folder + QStringLiteral("temp"));
        if (!temperature)
            continue;
        for (const QString& trip : QDir(folder).entryList({QStringLiteral("trip_point_*_type")}, QDir::Files)) {
            const QString type = word(folder + trip);
            // A trip point at 0 or below is one the driver leaves unset.
            const std::optional<double> at =
                attribute(folder + QString(trip).replace(QStringLiteral("_type"), QStringLiteral("_temp")));
            if (!at || *at <= 0 || *temperature < *at)
                continue;
            for (int level = 0; level < int(std::size(levels)); ++level)
                if (type == QLatin1String(levels[level].first))
                    worst = std::max(worst, level);
        }
    }
    return worst < 0 ? QStringLiteral("nominal") : QString::fromLatin1(levels[worst].second);
}

std::optional<double> adapterWatts(const QString& sysfs)
{
    const QDir supplies(sysfs + QStringLiteral("/class/power_supply"));
    std::optional<double> best;
    for (const QString& supply : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = supplies.filePath(supply) + u'/';
        const QString type = word(folder + QStringLiteral("type"));
        if ((type != u"Mains" && type != u"USB") || attribute(folder + QStringLiteral("online")) != 1.0)
            continue;
        // Microvolts and microamperes.
        const std::optional<double> volts = attribute(folder + QStringLiteral("voltage_max"));
        const std::optional<double> amperes = attribute(folder + QStringLiteral("current_max"));
        if (!volts || !amperes || *volts <= 0 || *amperes <= 0)
            continue;
        const double watts = std::round(*volts / 1e6 * (*amperes / 1e6));
        if (watts >= 1)
            best = std::max(best.value_or(0), watts);
    }
    return best;
}

Kernel kernel(const QString& sysfs)
{
    return Kernel{thermal(sysfs), adapterWatts(sysfs)};
}

JSONValue reading(const QList<QVariantMap>& devices, std::optional<bool> onBattery, bool lowPower, const Kernel& kernel)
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
    return JSONValue{
        {QStringLiteral("battery"), level},
        {QStringLiteral("charging"), isCharging},
        {QStringLiteral("on_ac"), onAC},
        {QStringLiteral("status"), SystemControls::powerStatus(isCharging, onAC)},
        {QStringLiteral("time_left"), timeLeft},
        {QStringLiteral("has_battery"), hasBattery},
        {QStringLiteral("low_power"), lowPower},
        {QStringLiteral("thermal"), kernel.thermal},
        {QStringLiteral("cycles"), cycles},
        {QStringLiteral("health"), health},
        // UPower has no service words for a battery.
        {QStringLiteral("condition"), JSONValue()},
        {QStringLiteral("temperature"), temperature},
        // Only an adapter that powers the machine.
        {QStringLiteral("adapter_watts"), onAC && kernel.adapterWatts ? JSONValue(*kernel.adapterWatts) : JSONValue()}};
}

QCoro::Task<JSONValue> read(QDBusConnection bus, bool lowPower, QString sysfs)
{
    const Kernel figures = kernel(sysfs);
    if (!bus.isConnected())
        co_return reading({}, std::nullopt, lowPower, figures);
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
    co_return reading(devices, onBattery, lowPower, figures);
}

namespace {

// Whether the server answered the request with an error.
bool refused(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    std::free(error);
    return error != nullptr;
}

} // namespace

DisplaySleep::DisplaySleep(QString display) : m_display(std::move(display))
{
    m_wake.setInterval(wakeCheckMs);
    QObject::connect(&m_wake, &QTimer::timeout, [this] { checkWake(); });
}

DisplaySleep::~DisplaySleep()
{
    // Turning DPMS off would wake a display still asleep, so a quit leaves it on.
    stopRestoring();
}

SystemControls::Change DisplaySleep::sleep()
{
    // A display already put to sleep with DPMS turned on for it goes on through the same
    // connection, which still knows DPMS was off before.
    xcb_connection_t* connection = m_restoring;
    if (connection && xcb_connection_has_error(connection)) {
        stopRestoring();
        connection = nullptr;
    }
    const bool fresh = connection == nullptr;
    if (fresh) {
        const QByteArray name = m_display.toLocal8Bit();
        if (name.isEmpty())
            throw ActionFailure(sleepUnavailable);
        connection = xcb_connect(name.constData(), nullptr);
    }
    // A fresh connection closes when this step is done with it, unless DPMS is to be put back.
    auto close = qScopeGuard([&] {
        if (fresh && connection != m_restoring)
            xcb_disconnect(connection);
    });
    if (xcb_connection_has_error(connection))
        throw ActionFailure(sleepUnavailable);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_dpms_id);
    if (!extension || !extension->present)
        throw ActionFailure(sleepUnavailable);
    xcb_dpms_capable_reply_t* capable = xcb_dpms_capable_reply(connection, xcb_dpms_capable(connection), nullptr);
    const bool canSleep = capable && capable->capable;
    std::free(capable);
    if (!canSleep)
        throw ActionFailure(sleepUnavailable);
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(connection, xcb_dpms_info(connection), nullptr);
    const bool enabled = info && info->state;
    std::free(info);
    const QString didntSleep = QStringLiteral("The display didn't go to sleep");
    if (!enabled && refused(connection, xcb_dpms_enable_checked(connection)))
        throw ActionFailure(didntSleep);
    if (refused(connection, xcb_dpms_force_level_checked(connection, XCB_DPMS_DPMS_MODE_OFF))) {
        // Still awake: a DPMS turned on for nothing goes back off at once.
        if (!enabled)
            refused(connection, xcb_dpms_disable_checked(connection));
        throw ActionFailure(didntSleep);
    }
    if (!enabled && fresh) {
        m_restoring = connection;
        m_wake.start();
    }
    return SystemControls::Change{QStringLiteral("display.sleep"), QStringLiteral("on"), QStringLiteral("asleep")};
}

void DisplaySleep::checkWake()
{
    if (!m_restoring)
        return;
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(m_restoring, xcb_dpms_info(m_restoring), nullptr);
    // A display that went away, or a DPMS someone else turned off meanwhile: nothing to put back.
    if (!info || !info->state) {
        std::free(info);
        stopRestoring();
        return;
    }
    const bool awake = info->power_level == XCB_DPMS_DPMS_MODE_ON;
    std::free(info);
    if (!awake)
        return;
    refused(m_restoring, xcb_dpms_disable_checked(m_restoring));
    stopRestoring();
}

void DisplaySleep::stopRestoring()
{
    m_wake.stop();
    if (m_restoring)
        xcb_disconnect(m_restoring);
    m_restoring = nullptr;
}

void add(LinuxSystem& system, QDBusConnection bus, std::function<bool()> lowPower, QString sysfs)
{
    system.setReading(QStringLiteral("power"), [bus, lowPower, sysfs] { return read(bus, lowPower(), sysfs); });
    auto displays = std::make_shared<DisplaySleep>(qEnvironmentVariable("DISPLAY"));
    system.setOperation(QStringLiteral("display.sleep"),
                        [displays](JSONValue) -> QCoro::Task<SystemControls::Change> { co_return displays->sleep(); });
}

} // namespace SystemPower
} // namespace merrowby
