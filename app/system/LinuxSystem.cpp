#include "app/system/LinuxSystem.h"

#include "app/system/LowPower.h"
#include "app/system/SystemMedia.h"
#include "app/system/SystemPower.h"
#include "app/system/SystemSound.h"
#include "app/system/SystemUsage.h"

#include "core/async/ActionErrors.h"
#include "core/text/Unicode.h"

#include <QProcessEnvironment>

#include <optional>

namespace merrowby {

namespace {

// The whole environment of a system tool: a fixed search path and nothing of ours.
QMap<QString, QString> toolEnvironment()
{
    return {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin")}};
}

// The display a tool that talks to the X server needs, and nothing else of ours.
QMap<QString, QString> displayEnvironment()
{
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> env;
    for (const char* name : {"DISPLAY", "XAUTHORITY"})
        if (own.contains(QString::fromLatin1(name)))
            env.insert(QString::fromLatin1(name), own.value(QString::fromLatin1(name)));
    return env;
}

ActionFailure notHere(const QString& what)
{
    return ActionFailure(u'\'' + what + QStringLiteral("' isn't available here"));
}

// The fields of one line of nmcli's terse output: separated by ':', with ':' and '\' inside a
// field escaped by a backslash.
QStringList terseFields(const QString& line)
{
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size())
            fields.last() += line[++i];
        else if (line[i] == u':')
            fields << QString();
        else
            fields.last() += line[i];
    }
    return fields;
}

// What the Wi-Fi devices of a "TYPE,STATE,CONNECTION" listing tell: whether there is one, and
// the connection the first connected one is on (null when none is).
struct WifiDevices {
    bool any = false;
    JSONValue network;
};

WifiDevices wifiDevices(const QByteArray& listing)
{
    WifiDevices found;
    for (const QString& line : QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = terseFields(line);
        if (fields.size() < 3 || fields[0] != QLatin1String("wifi"))
            continue;
        found.any = true;
        if (found.network.isNull() && fields[1] == QLatin1String("connected") && !fields[2].isEmpty())
            found.network = fields[2];
    }
    return found;
}

// nmcli's exit status when the connection, device or access point named does not exist.
constexpr int unknownConnection = 10;

// The id of the first saved Wi-Fi connection called `network` in a "UUID,TYPE,NAME" listing; none
// when only a wired, VPN or other connection has that name.
std::optional<QString> savedWifi(const QByteArray& listing, const QString& network)
{
    for (const QString& line : QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = terseFields(line);
        if (fields.size() >= 3 && !fields[0].isEmpty()
            && (fields[1] == QLatin1String("802-11-wireless") || fields[1] == QLatin1String("wifi"))
            && fields.mid(2).join(u':') == network)
            return fields[0];
    }
    return std::nullopt;
}

// "Couldn't join" a network, the first 60 characters of its name and why; the settings path is
// the Linux one.
ActionFailure couldNotJoin(const QString& network, const QString& why)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(network);
    const QString shown = bounds.size() > 60 ? network.left(bounds[60]) : network;
    return ActionFailure(QStringLiteral("Couldn't join \"") + shown + QStringLiteral("\": ") + why.left(200)
                         + QStringLiteral(". Join it once in Settings › Wi-Fi so this computer knows its password"));
}

QCoro::Task<SystemControls::Change> joinWifi(LinuxSystem::Tools tools, JSONValue value)
{
    const std::optional<QString> network = SystemControls::name(value);
    if (!network)
        throw ActionFailure(QStringLiteral("wifi.join takes a network name"));
    const WifiDevices devices = wifiDevices((co_await ProcessRunner::run(LinuxSystem::wifiDevicesRequest(tools))).out);
    if (!devices.any)
        throw ActionFailure(QStringLiteral("This computer has no Wi-Fi"));
    const QByteArray radio = (co_await ProcessRunner::run(LinuxSystem::wifiRadioRequest(tools))).out.trimmed();
    if (radio != "enabled")
        throw ActionFailure(QStringLiteral("Wi-Fi is off. Turn it on first (wifi.power)"));
    // Only a Wi-Fi connection the person saved is brought up, so its password is already known and
    // a Wi-Fi step never starts a VPN or a wired link that happens to carry the name.
    const std::optional<QString> saved =
        savedWifi((co_await ProcessRunner::run(LinuxSystem::savedConnectionsRequest(tools))).out, *network);
    if (!saved)
        throw couldNotJoin(*network, QStringLiteral("no saved Wi-Fi connection has that name"));
    const ProcessOutput joined = co_await ProcessRunner::launch(LinuxSystem::joinRequest(tools, *saved));
    if (joined.status == unknownConnection)
        throw couldNotJoin(*network, joined.stderrTail.trimmed());
    if (joined.status != 0)
        throw ProcessRunner::failure(joined, ProcessRunner::programName(tools.nmcli));
    co_return SystemControls::Change(QStringLiteral("wifi.join"), devices.network, *network);
}

} // namespace

LinuxSystem::LinuxSystem() : LinuxSystem(Tools()) {}

LinuxSystem::LinuxSystem(Tools tools) : m_tools(std::move(tools))
{
    const Tools& t = m_tools;
    setOperation(QStringLiteral("display.sleep"), [t](JSONValue) -> QCoro::Task<SystemControls::Change> {
        co_await ProcessRunner::run(displaySleepRequest(t, displayEnvironment()));
        co_return SystemControls::Change{QStringLiteral("display.sleep"), QStringLiteral("on"),
                                         QStringLiteral("asleep")};
    });
    // Joins a network only through a connection the person already saved: an app's network name
    // never makes a new connection.
    setOperation(QStringLiteral("wifi.join"), [t](JSONValue value) { return joinWifi(t, std::move(value)); });
    SystemPower::install(*this, QDBusConnection::systemBus(), [] { return LowPower::shared().isOn(); });
    SystemSound::install(*this, t.pactl);
    SystemMedia::install(*this, QDBusConnection::sessionBus());
    SystemUsage::install(*this);
}

const std::shared_ptr<LinuxSystem>& LinuxSystem::live()
{
    static const std::shared_ptr<LinuxSystem> backend = std::make_shared<LinuxSystem>();
    return backend;
}

void LinuxSystem::setReading(const QString& word, Reading reading)
{
    m_readings.insert(word, std::move(reading));
}

void LinuxSystem::setOperation(const QString& step, Operation operation)
{
    m_operations.insert(step, std::move(operation));
}

void LinuxSystem::onChanged(std::function<void(const SystemControls::Change&)> listener)
{
    m_changed = std::move(listener);
}

QCoro::Task<JSONValue> LinuxSystem::read(QString word)
{
    const QStringList& words = SystemControls::sources();
    if (!words.contains(word))
        throw ActionFailure(u'\'' + word + QStringLiteral("' isn't a system source (")
                            + words.join(QStringLiteral(", ")) + u')');
    // A copy: the table may change while the reading waits.
    const Reading reading = m_readings.value(word);
    if (!reading)
        throw notHere(word);
    co_return co_await reading();
}

QCoro::Task<SystemControls::Change> LinuxSystem::apply(QString step, JSONValue value)
{
    if (!SystemControls::steps().contains(step))
        throw SystemControls::unknownStep(step);
    const Operation operation = m_operations.value(step);
    if (!operation)
        throw notHere(step);
    co_return co_await operation(std::move(value));
}

QCoro::Task<void> LinuxSystem::changed(SystemControls::Change change)
{
    if (m_changed)
        m_changed(change);
    co_return;
}

ProcessRequest LinuxSystem::displaySleepRequest(const Tools& tools, const QMap<QString, QString>& display)
{
    ProcessRequest request{tools.xset,
                           {QStringLiteral("dpms"), QStringLiteral("force"), QStringLiteral("off")},
                           std::nullopt,
                           toolEnvironment(),
                           displaySleepTimeout};
    for (auto it = display.cbegin(); it != display.cend(); ++it)
        request.env.insert(it.key(), it.value());
    return request;
}

ProcessRequest LinuxSystem::wifiDevicesRequest(const Tools& tools)
{
    return ProcessRequest{tools.nmcli,
                          {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("TYPE,STATE,CONNECTION"),
                           QStringLiteral("device"), QStringLiteral("status")},
                          std::nullopt,
                          toolEnvironment(),
                          readTimeout};
}

ProcessRequest LinuxSystem::wifiRadioRequest(const Tools& tools)
{
    return ProcessRequest{tools.nmcli,
                          {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("WIFI"), QStringLiteral("radio")},
                          std::nullopt,
                          toolEnvironment(),
                          readTimeout};
}

ProcessRequest LinuxSystem::savedConnectionsRequest(const Tools& tools)
{
    return ProcessRequest{tools.nmcli,
                          {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("UUID,TYPE,NAME"),
                           QStringLiteral("connection"), QStringLiteral("show")},
                          std::nullopt,
                          toolEnvironment(),
                          readTimeout};
}

ProcessRequest LinuxSystem::joinRequest(const Tools& tools, const QString& uuid)
{
    // "connection up uuid" only brings up a saved connection, the one of that id exactly. nmcli
    // gives up a little before the runner would stop it, so its own reason is what the person reads.
    return ProcessRequest{tools.nmcli,
                          {QStringLiteral("--wait"), QString::number(int(joinTimeout) - 2),
                           QStringLiteral("connection"), QStringLiteral("up"), QStringLiteral("uuid"), uuid},
                          std::nullopt,
                          toolEnvironment(),
                          joinTimeout};
}

} // namespace merrowby
