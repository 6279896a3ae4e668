#include "app/system/LinuxSystem.h"

#include "core/async/ActionErrors.h"

#include <QProcessEnvironment>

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

// The name of the active Wi-Fi connection in nmcli's terse listing ("name:type" per line, with
// ':' and '\' escaped by a backslash); none when no Wi-Fi connection is active.
JSONValue activeWifi(const QByteArray& listing)
{
    for (const QByteArray& line : listing.split('\n')) {
        QString name;
        QString type;
        QString* field = &name;
        const QString text = QString::fromUtf8(line);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\\' && i + 1 < text.size()) {
                *field += text[++i];
            } else if (text[i] == u':' && field == &name) {
                field = &type;
            } else {
                *field += text[i];
            }
        }
        if (type == QLatin1String("802-11-wireless") && !name.isEmpty())
            return JSONValue(name);
    }
    return JSONValue();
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
    setOperation(QStringLiteral("wifi.join"), [t](JSONValue value) -> QCoro::Task<SystemControls::Change> {
        const std::optional<QString> network = SystemControls::name(value);
        if (!network)
            throw ActionFailure(QStringLiteral("wifi.join needs the name of a Wi-Fi network"));
        JSONValue before;
        try {
            before = activeWifi((co_await ProcessRunner::run(activeConnectionsRequest(t))).out);
        } catch (const ProcessFailure&) {
            // The former network is only reported; joining goes on without it.
        }
        co_await ProcessRunner::run(joinRequest(t, *network));
        co_return SystemControls::Change{QStringLiteral("wifi.join"), before, *network};
    });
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
        throw ActionFailure(QStringLiteral("Unknown system step '") + step + u'\'');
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

ProcessRequest LinuxSystem::activeConnectionsRequest(const Tools& tools)
{
    return ProcessRequest{tools.nmcli,
                          {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE"),
                           QStringLiteral("connection"), QStringLiteral("show"), QStringLiteral("--active")},
                          std::nullopt,
                          toolEnvironment(),
                          readTimeout};
}

ProcessRequest LinuxSystem::joinRequest(const Tools& tools, const QString& network)
{
    // "connection up id" only brings up a saved connection, and after "id" the next argument is
    // the name whatever it holds.
    return ProcessRequest{tools.nmcli,
                          {QStringLiteral("--wait"), QString::number(int(joinTimeout)), QStringLiteral("connection"),
                           QStringLiteral("up"), QStringLiteral("id"), network},
                          std::nullopt,
                          toolEnvironment(),
                          joinTimeout + 5};
}

} // namespace merrowby
