/*
 * Turns NetworkManager's properties into the network reading. The registered callback awaits
 * `pathOf`, which reads the manager and then its active connections one after another, and
 * `reading` turns the resulting `Path` into JSON. No state is kept between readings: each starts
 * from a `Path` whose flags are all false, so what can't be read stays false.
 */
#include "app/system/NetworkPath.h"

#include "app/system/LinuxSystem.h"
#include "app/system/SystemBus_p.h"

#include <QElapsedTimer>

namespace merrowby::NetworkPath {

namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString activeInterface = service + QStringLiteral(".Connection.Active");

// NetworkManager's states with a usable route: NM_STATE_CONNECTED_SITE and _GLOBAL.
constexpr uint connectedSite = 60;
constexpr uint connectedGlobal = 70;
constexpr uint activated = 2; // NM_ACTIVE_CONNECTION_STATE_ACTIVATED
// NM_METERED_YES and NM_METERED_GUESS_YES.
constexpr uint meteredYes = 1;
constexpr uint meteredGuessYes = 3;

QCoro::Task<Path> pathOf(QDBusConnection bus)
{
    // Started before the first call, so the manager's own answer counts against the limit too. The
    // limit is tested only between calls: one begun at 4900 ms may still use its own 2000 ms wait.
    QElapsedTimer took;
    took.start();
    Path path;
    const QVariantMap manager = co_await SystemBus::properties(bus, service, managerPath, service);
    // After a failed read the map is empty and this gives 0, which matches neither state: the path
    // is offline.
    const uint state = manager.value(QStringLiteral("State")).toUInt();
    path.satisfied = state == connectedSite || state == connectedGlobal;
    const uint metered = manager.value(QStringLiteral("Metered")).toUInt();
    path.expensive = metered == meteredYes || metered == meteredGuessYes;
    // Linux has no low-data mode: a path is never constrained.
    for (const QDBusObjectPath& active : SystemBus::paths(manager.value(QStringLiteral("ActiveConnections")))) {
        // What a slow manager hasn't told within the limit is left out rather than waited for.
        if (took.elapsed() >= readLimitMs)
            break;
        const QVariantMap connection = co_await SystemBus::properties(bus, service, active.path(), activeInterface);
        // A connection whose properties couldn't be had has state 0 and is skipped here as well.
        if (connection.value(QStringLiteral("State")).toUInt() != activated)
            continue;
        const QString type = connection.value(QStringLiteral("Type")).toString();
        // The flags add up over the connections: with cable and Wi-Fi both active both are set,
        // and `reading` picks one.
        path.wifi |= type == u"802-11-wireless";
        path.ethernet |= type == u"802-3-ethernet";
        path.cellular |= type == u"gsm" || type == u"cdma";
    }
    co_return path;
}

} // namespace

JSONValue reading(const Path& path)
{
    JSONValue interface;
    if (path.satisfied)
        interface = path.wifi       ? QStringLiteral("wifi")
                    : path.ethernet ? QStringLiteral("ethernet")
                    : path.cellular ? QStringLiteral("cellular")
                                    : QStringLiteral("other");
    return JSONValue{{"online", path.satisfied},
                     {"interface", interface},
                     {"expensive", path.expensive},
                     {"constrained", path.constrained}};
}

void add(LinuxSystem& system, QDBusConnection bus)
{
    system.setReading(QStringLiteral("network"),
                      [bus]() -> QCoro::Task<JSONValue> { co_return reading(co_await pathOf(bus)); });
}

} // namespace merrowby::NetworkPath
