/*
 * Writes a policy as a Seatbelt profile and wraps a request so that sandbox-exec runs it under
 * that profile. When several rules match, the last one wins, so the order in profile() carries the
 * meaning: broad rules first, then denials, their exceptions, and the startup paths after those.
 */
#include "core/process/Sandbox.h"

namespace merrowby {

namespace {

// A path as a subpath filter: backslashes doubled first, then quotes escaped.
QString subpath(const QString& path)
{
    QString escaped = path;
    // The other way round, a quote would become \" and then \\", which ends the string early.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral("(subpath \"") + escaped + QStringLiteral("\")");
}

QStringList filters(const QStringList& paths)
{
    QStringList out;
    out.reserve(paths.size());
    for (const QString& path : paths)
        out << subpath(path);
    return out;
}

// The opening brings its own unclosed parenthesis, closed here. Without filters a rule covers
// everything, as "(deny file-write*)" does, so profile() leaves out rules whose list may be empty.
QString rule(const QString& opening, const QStringList& filters)
{
    return opening + QLatin1Char(' ') + filters.join(QLatin1Char(' ')) + QLatin1Char(')');
}

const QStringList& deviceFilters()
{
    static const QStringList devices{
        QStringLiteral("(literal \"/dev/null\")"), QStringLiteral("(literal \"/dev/zero\")"),
        QStringLiteral("(literal \"/dev/dtracehelper\")"), QStringLiteral("(regex #\"^/dev/tty\")"),
        QStringLiteral("(regex #\"^/dev/fd/\")")};
    return devices;
}

} // namespace

namespace Sandbox {

QString sandboxExec()
{
    return QStringLiteral("/usr/bin/sandbox-exec");
}

QString profile(const SandboxPolicy& policy)
{
    QStringList rules{QStringLiteral("(version 1)"), QStringLiteral("(allow default)"),
                      QStringLiteral("(deny file-write*)")};
    rules << rule(QStringLiteral("(allow file-write*"),
                  filters(policy.writeAllowed) + filters(policy.scratch) + deviceFilters());
    // Comes after the writable folders, so a denied place inside one of them is closed again.
    if (!policy.readDenied.isEmpty())
        rules << rule(QStringLiteral("(deny file-read* file-write*"), filters(policy.readDenied));
    if (const QStringList readable = policy.exceptions(policy.readAllowed); !readable.isEmpty())
        rules << rule(QStringLiteral("(allow file-read*"), filters(readable));
    if (const QStringList writable = policy.exceptions(policy.writeAllowed); !writable.isEmpty())
        rules << rule(QStringLiteral("(allow file-read* file-write*"), filters(writable));
    // The last of the file rules, so no exception above can make a startup path writable.
    if (!policy.startup.isEmpty())
        rules << rule(QStringLiteral("(deny file-write*"), filters(policy.startup));
    if (policy.script) {
        rules << QStringLiteral("(deny mach-lookup (global-name \"com.apple.coreservices.launchservicesd\"))")
              << QStringLiteral("(deny appleevent-send)")
              << QStringLiteral("(deny process-exec (literal \"/bin/launchctl\") (literal \"/usr/bin/open\"))")
              << rule(QStringLiteral("(deny process-exec"), filters(policy.writeAllowed) + filters(policy.scratch));
    }
    // The network is wholly on or off here; the named hosts don't narrow it. Only IP traffic is
    // denied.
    if (!policy.network) {
        rules << QStringLiteral("(deny network-outbound (remote ip \"*:*\"))")
              << QStringLiteral("(deny network-inbound (local ip \"*:*\"))");
    }
    return rules.join(QLatin1Char('\n'));
}

ProcessRequest seatbelt(const ProcessRequest& request, const SandboxPolicy& policy)
{
    ProcessRequest wrapped = request;
    wrapped.executable = sandboxExec();
    // The profile travels as an argument, followed by the original program and its arguments; the
    // rest of the request is kept from the copy.
    wrapped.args = QStringList{QStringLiteral("-p"), profile(policy), request.executable} + request.args;
    return wrapped;
}

} // namespace Sandbox
} // namespace merrowby
