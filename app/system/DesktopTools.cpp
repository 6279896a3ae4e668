#include "app/system/DesktopTools_p.h"
#include "core/process/ProcessRunner.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace merrowby::DesktopTools {

// The environment a desktop tool is run with: what finds the session's settings and display.
QMap<QString, QString> toolEnvironment()
{
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    QMap<QString, QString> env{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
    for (const char* name : {"HOME", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                             "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "GSETTINGS_BACKEND", "GSETTINGS_SCHEMA_DIR"})
        if (ours.contains(QLatin1String(name)))
            env.insert(QLatin1String(name), ours.value(QLatin1String(name)));
    return env;
}

QCoro::Task<std::optional<QString>> runTool(QString program, QStringList arguments)
{
    // The request is made before the suspension: GCC 12 destroys a braced temporary in a
    // co_await expression twice.
    ProcessRequest request;
    request.executable = program;
    request.args = arguments;
    request.env = toolEnvironment();
    request.timeout = toolTimeout;
    try {
        const ProcessOutput output = co_await ProcessRunner::launch(std::move(request));
        if (output.status != 0)
            co_return std::nullopt;
        co_return QString::fromUtf8(output.out).trimmed();
    } catch (const ProcessFailure&) {
        co_return std::nullopt;
    }
}

// A settings value's text without the quotes gsettings prints around a string.
QString unquoted(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(QStringLiteral("\\'"), QStringLiteral("'"));
    return text;
}

// A string as gsettings reads one.
QString quoted(QString text)
{
    return u'\'' + text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")) + u'\'';
}

QStringList strings(const QString& printed)
{
    static const QRegularExpression item(QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'"));
    QStringList found;
    for (const QRegularExpressionMatch& match : item.globalMatch(printed))
        found << unquoted(match.captured(0));
    return found;
}

QString stringList(const QStringList& items)
{
    QStringList each;
    for (const QString& item : items)
        each << quoted(item);
    return u'[' + each.join(QStringLiteral(", ")) + u']';
}

// A text as a script's string: JSON's quoting, and the two line ends that JSON leaves alone.
QString scriptString(const QString& text)
{
    QString quotedText = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    quotedText = quotedText.mid(1, quotedText.size() - 2);
    return quotedText.replace(QChar(0x2028), QStringLiteral("\\u2028"))
        .replace(QChar(0x2029), QStringLiteral("\\u2029"));
}

QCoro::Task<QStringList> busNames(QDBusConnection bus)
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage answer = co_await bus.asyncCall(call, int(toolTimeout * 1000));
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return QStringList();
    co_return answer.arguments().constFirst().toStringList();
}

// The script's printed text; none when the shell isn't there or refused.
QCoro::Task<std::optional<QString>> plasmaScript(QDBusConnection bus, QString script)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                       QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call.setArguments({script});
    const QDBusMessage answer = co_await bus.asyncCall(call, int(toolTimeout * 1000));
    if (answer.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return answer.arguments().isEmpty() ? QString() : answer.arguments().constFirst().toString();
}

} // namespace merrowby::DesktopTools
