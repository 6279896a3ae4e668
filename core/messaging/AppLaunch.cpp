#include "core/messaging/AppLaunch.h"

#include "core/messaging/AppInstall.h"
#include "core/messaging/BuildStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <signal.h>
#include <sys/types.h>

namespace merrowby {

namespace AppLaunch {

namespace {

// The launches are started one at a time: this is the last one's process id.
qint64 lastLaunched = 0;

bool stillRunning(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

Result<QString> programPath()
{
    // Symbolic links resolved: a tool linked into PATH belongs to the install it links to.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // The program of the caller's own build, which can't be older than the caller.
    if (const QString beside = AppInstall::beside(self); isProgram(beside))
        return beside;
    const QString home = QDir::homePath();
    const std::optional<QString> found = AppInstall::installed(home, &isProgram);
    const AppInstall::Launch decision =
        AppInstall::launch(found.has_value(), found ? BuildStamp::read(*found) : std::nullopt, BuildStamp::read(self),
                           found ? AppInstall::shown(*found, home) : QString());
    if (decision.kind == AppInstall::Launch::Kind::refuse)
        return failed(decision.text);
    return *found;
}

QString backgroundLogPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory rules: a relative value is ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/merrowby/merrowby.log");
}

Result<> launchAppIfNeeded()
{
    const Result<QString> program = programPath();
    if (!program)
        return failed(program.error());
    if (stillRunning(lastLaunched))
        return {};

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const bool display = !environment.value(QStringLiteral("DISPLAY")).isEmpty()
                         || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (!display && !environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProgram(*program);
    process.setArguments({});
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::homePath());
    // The caller's standard output may be an agent's JSON-RPC channel: the program never writes there.
    process.setStandardInputFile(QProcess::nullDevice());
    // Its log goes to a file a person can find: nothing else reads what it writes.
    const QString log = backgroundLogPath();
    const bool logged = QDir().mkpath(QFileInfo(log).path());
    process.setStandardOutputFile(logged ? log : QProcess::nullDevice(), QIODevice::Append);
    process.setStandardErrorFile(logged ? log : QProcess::nullDevice(), QIODevice::Append);
    qint64 pid = 0;
    if (process.startDetached(&pid))
        lastLaunched = pid;
    return {};
}

} // namespace AppLaunch
} // namespace merrowby
