#include "app/watch/DesktopWatches.h"

#include "app/watch/CameraDevices.h"
#include "app/watch/PulseEvents.h"
#include "app/watch/X11Desktop.h"
#include "core/async/OffThread.h"
#include "ui/desktop/DBusSignal.h"

#include <QCoroDBusPendingCall>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

namespace merrowby {

namespace {

const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString networkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString login = QStringLiteral("org.freedesktop.login1");

// Whether a NetworkManager signal is about Wi-Fi: the radio switches, a wireless device or an
// access point.
bool aboutWiFi(const QDBusMessage& message)
{
    const QString interface = message.member() == u"PropertiesChanged" && message.interface() == properties
                                  ? DBusSignal::changedInterface(message)
                                  : message.interface();
    if (interface.startsWith(networkManager + QStringLiteral(".Device.Wireless"))
        || interface.startsWith(networkManager + QStringLiteral(".AccessPoint")))
        return true;
    for (const QString& name : DBusSignal::changedProperties(message))
        if (name.startsWith(u"Wireless") || name == u"ActiveAccessPoint")
            return true;
    return false;
}

// Listens for one signal and keeps the listener; whether the bus took it.
bool keepListening(std::vector<std::unique_ptr<DBusSignal>>& kept, QDBusConnection& bus, const QString& service,
                   const QString& path, const QString& interface, const QString& name, DBusSignal::Handler handler)
{
    std::unique_ptr<DBusSignal> signal = DBusSignal::listen(bus, service, path, interface, name, std::move(handler));
    if (!signal)
        return false;
    kept.push_back(std::move(signal));
    return true;
}

} // namespace

DesktopSystemObserver::DesktopSystemObserver(QDBusConnection system, QDBusConnection session)
    : m_system(std::move(system)),
      m_session(std::move(session))
{}

DesktopSystemObserver::~DesktopSystemObserver() = default;

bool DesktopSystemObserver::start(const QString& kind, SystemWatch::Report changed)
{
    bool listening = false;
    auto listen = [&](QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                      const QString& name, DBusSignal::Handler handler) {
        listening |= keepListening(m_signals, bus, service, path, interface, name, std::move(handler));
    };
    auto always = [changed](const QDBusMessage&) { changed(); };

    if (kind == u"audio") {
        PulseEvents::shared().listen(PulseEvents::Devices, [changed] { changed(); });
        return true;
    }
    if (kind == u"network" || kind == u"wifi") {
        // Every NetworkManager signal is a network change; the Wi-Fi ones also change "wifi".
        const bool wifi = kind == u"wifi";
        DBusSignal::Handler handler = [changed, wifi](const QDBusMessage& message) {
            if (!wifi || aboutWiFi(message))
                changed();
        };
        listen(m_system, networkManager, {}, properties, QStringLiteral("PropertiesChanged"), handler);
        // NetworkManager's own PropertiesChanged, on each of its interfaces, from older versions.
        for (const QString& interface :
             {networkManager, networkManager + ".Device", networkManager + ".Device.Wireless",
              networkManager + ".AccessPoint", networkManager + ".Connection.Active"})
            listen(m_system, networkManager, {}, interface, QStringLiteral("PropertiesChanged"), handler);
        if (wifi) {
            listen(m_system, networkManager, {}, networkManager + ".Device.Wireless",
                   QStringLiteral("AccessPointAdded"), always);
            listen(m_system, networkManager, {}, networkManager + ".Device.Wireless",
                   QStringLiteral("AccessPointRemoved"), always);
        } else {
            listen(m_system, networkManager, {}, networkManager, QStringLiteral("StateChanged"), always);
            listen(m_system, networkManager, {}, networkManager, QStringLiteral("DeviceAdded"), always);
            listen(m_system, networkManager, {}, networkManager, QStringLiteral("DeviceRemoved"), always);
            listen(m_system, networkManager, {}, networkManager + ".Device", QStringLiteral("StateChanged"), always);
        }
        return listening;
    }
    if (kind == u"power") {
        const QString upower = QStringLiteral("org.freedesktop.UPower");
        listen(m_system, upower, {}, properties, QStringLiteral("PropertiesChanged"), always);
        listen(m_system, upower, {}, upower, QStringLiteral("DeviceAdded"), always);
        listen(m_system, upower, {}, upower, QStringLiteral("DeviceRemoved"), always);
        for (const QString& profiles :
             {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("org.freedesktop.UPower.PowerProfiles")})
            listen(m_system, profiles, {}, properties, QStringLiteral("PropertiesChanged"), always);
        return listening;
    }
    if (kind == u"bluetooth") {
        const QString bluez = QStringLiteral("org.bluez");
        listen(m_system, bluez, {}, properties, QStringLiteral("PropertiesChanged"),
               [changed](const QDBusMessage& message) {
                   const QString interface = DBusSignal::changedInterface(message);
                   const QStringList names = DBusSignal::changedProperties(message);
                   if ((interface == u"org.bluez.Device1" && names.contains(QStringLiteral("Connected")))
                       || (interface == u"org.bluez.Adapter1" && names.contains(QStringLiteral("Powered"))))
                       changed();
               });
        listen(m_system, bluez, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
               QStringLiteral("InterfacesRemoved"), always);
        return listening;
    }
    if (kind == u"displays") {
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!gui)
            return false;
        // A screen's size, place, density or turn, and the part of it windows may use (a panel
        // or dock came, went or moved).
        auto watchScreen = [changed](QScreen* screen) {
            QObject::connect(screen, &QScreen::geometryChanged, [changed] { changed(); });
            QObject::connect(screen, &QScreen::availableGeometryChanged, [changed] { changed(); });
            QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, [changed] { changed(); });
            QObject::connect(screen, &QScreen::orientationChanged, [changed] { changed(); });
        };
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        QObject::connect(gui, &QGuiApplication::screenAdded, [changed, watchScreen](QScreen* screen) {
            watchScreen(screen);
            changed();
        });
        QObject::connect(gui, &QGuiApplication::screenRemoved, [changed] { changed(); });
        QObject::connect(gui, &QGuiApplication::primaryScreenChanged, [changed] { changed(); });
        return true;
    }
    if (kind == u"media") {
        // Players that start or quit, and what a player plays.
        listen(m_session, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
               [changed](const QDBusMessage& message) {
                   const QList<QVariant> arguments = message.arguments();
                   if (!arguments.isEmpty() && arguments[0].toString().startsWith(u"org.mpris.MediaPlayer2."))
                       changed();
               });
        listen(m_session, {}, QStringLiteral("/org/mpris/MediaPlayer2"), properties,
               QStringLiteral("PropertiesChanged"), [changed](const QDBusMessage& message) {
                   if (DBusSignal::changedInterface(message) == u"org.mpris.MediaPlayer2.Player")
                       changed();
               });
        listen(m_session, {}, QStringLiteral("/org/mpris/MediaPlayer2"),
               QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"), always);
        return listening;
    }
    return false;
}

DesktopActivityObserver::DesktopActivityObserver(QDBusConnection system, QDBusConnection session)
    : m_system(std::move(system)),
      m_session(std::move(session))
{}

DesktopActivityObserver::~DesktopActivityObserver() = default;

bool DesktopActivityObserver::start(const QString& item, ActivityWatch::Reports reports)
{
    bool listening = false;
    auto listen = [&](QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                      const QString& name, DBusSignal::Handler handler) {
        listening |= keepListening(m_signals, bus, service, path, interface, name, std::move(handler));
    };

    if (item == u"mic") {
        PulseEvents::shared().listen(PulseEvents::Recordings, [reports] { reports.changed(QStringLiteral("mic")); });
        return true;
    }
    if (item == u"camera") {
        CameraDevices* cameras = CameraDevices::shared();
        if (!cameras)
            return false;
        cameras->watch([reports] { reports.changed(QStringLiteral("camera")); });
        return true;
    }
    if (item == u"front_app" || item == u"running" || item == u"display_asleep") {
        // One X11 listener serves the three; a Wayland session has none (the items stay unknown,
        // but count as started so they aren't asked again).
        if (X11Desktop* desktop = X11Desktop::shared())
            desktop->watch([reports](const QString& changed) { reports.changed(changed); });
        return true;
    }
    if (item == u"locked") {
        auto report = [reports](const QDBusMessage&) { reports.changed(QStringLiteral("locked")); };
        const QString session = login + QStringLiteral(".Session");
        listen(m_system, login, {}, session, QStringLiteral("Lock"), report);
        listen(m_system, login, {}, session, QStringLiteral("Unlock"), report);
        listen(m_system, login, {}, properties, QStringLiteral("PropertiesChanged"),
               [reports](const QDBusMessage& message) {
                   if (DBusSignal::changedProperties(message).contains(QStringLiteral("LockedHint")))
                       reports.changed(QStringLiteral("locked"));
               });
        listen(m_session, {}, {}, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
               report);
        return listening;
    }
    if (item == u"woke") {
        std::shared_ptr<ActivityWatch::SleepTimes> sleep = m_sleep;
        listen(m_system, login, QStringLiteral("/org/freedesktop/login1"), login + QStringLiteral(".Manager"),
               QStringLiteral("PrepareForSleep"), [reports, sleep](const QDBusMessage& message) {
                   const QList<QVariant> arguments = message.arguments();
                   if (arguments.isEmpty() || arguments[0].typeId() != QMetaType::Bool)
                       return;
                   const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
                   if (arguments[0].toBool()) {
                       sleep->slept = now;
                   } else {
                       sleep->woke = now;
                       reports.woke();
                   }
               });
        return listening;
    }
    return false;
}

QCoro::Task<std::optional<bool>> DesktopActivityObserver::locked()
{
    // This session's lock, as logind keeps it; a missing, slow or odd answer is unknown.
    QDBusMessage call = QDBusMessage::createMethodCall(login, QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                       properties, QStringLiteral("Get"));
    call.setArguments({login + QStringLiteral(".Session"), QStringLiteral("LockedHint")});
    const QDBusMessage answer = co_await m_system.asyncCall(call, int(callTimeout * 1000));
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return std::nullopt;
    const QVariant value = answer.arguments()[0].value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return value.toBool();
}

QCoro::Task<Activity::Snapshot> DesktopActivityObserver::read(QStringList items)
{
    Activity::Snapshot snapshot;
    X11Desktop* desktop = X11Desktop::shared();
    for (const QString& item : items) {
        if (item == u"mic")
            snapshot.mic = co_await PulseEvents::shared().microphoneInUse();
        else if (item == u"camera") {
            // A walk through the open files of every process: not on the event loop's thread.
            bool inUse = false;
            co_await offThread([&inUse] { inUse = CameraDevices::inUse(); });
            snapshot.camera = inUse;
        } else if (item == u"running" && desktop)
            snapshot.running = desktop->running();
        else if (item == u"idle" && desktop)
            snapshot.idle = desktop->idle();
        else if (item == u"display_asleep" && desktop)
            snapshot.displayAsleep = desktop->displayAsleep();
        else if (item == u"locked")
            snapshot.locked = co_await locked();
    }
    co_return snapshot;
}

QCoro::Task<std::optional<ActivityWatch::Front>> DesktopActivityObserver::front()
{
    X11Desktop* desktop = X11Desktop::shared();
    co_return desktop ? desktop->front() : std::nullopt;
}

QCoro::Task<ActivityWatch::SleepTimes> DesktopActivityObserver::sleepTimes()
{
    co_return *m_sleep;
}

namespace DesktopWatches {

void install()
{
    SystemWatch::shared().setObserver(
        std::make_shared<DesktopSystemObserver>(QDBusConnection::systemBus(), QDBusConnection::sessionBus()));
    ActivityWatch::shared().setObserver(
        std::make_shared<DesktopActivityObserver>(QDBusConnection::systemBus(), QDBusConnection::sessionBus()));
}

} // namespace DesktopWatches
} // namespace merrowby
