#include "core/process/Sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include <algorithm>

namespace merrowby {

namespace {

bool exists(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList sortedUnique(QStringList paths)
{
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return QStringView(a).compare(b) < 0; });
    return paths;
}

} // namespace

namespace Sandbox {

QString bwrap()
{
    return QStringLiteral("/usr/bin/bwrap");
}

QString prlimit()
{
    return QStringLiteral("/usr/bin/prlimit");
}

ProcessRequest bubblewrap(const ProcessRequest& request, const SandboxPolicy& policy, const QString& home)
{
    // Every run has a network namespace of its own: the host's carries its loopback services and
    // every abstract socket (the display's, the session bus's). A run with the network is
    // connected through a user-mode stack that attaches to the namespace while the run waits.
    QStringList args{"--die-with-parent", "--new-session", "--unshare-pid",       "--unshare-ipc",
                     "--unshare-uts",     "--unshare-net", "--unshare-cgroup-try"};
    if (policy.network)
        args << QStringLiteral("--info-fd") << QString::number(infoFd) << QStringLiteral("--block-fd")
             << QString::number(blockFd);
    // Root inside the container gets no capabilities either.
    args << QStringLiteral("--cap-drop") << QStringLiteral("ALL");
    // A /dev of the plain devices, built rather than bubblewrap's own: for that one's terminal
    // devices an unprivileged bubblewrap nests a second user namespace, and the network stack
    // can't enter a namespace owned by the outer one. No terminal is needed: a run has none.
    args << QStringList{"--ro-bind", "/", "/", "--tmpfs", "/dev"};
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom", "/dev/tty"})
        args << QStringLiteral("--dev-bind") << QString::fromLatin1(device) << QString::fromLatin1(device);
    args << QStringList{"--symlink",       "/proc/self/fd", "/dev/fd",         "--symlink",   "/proc/self/fd/0",
                        "/dev/stdin",      "--symlink",     "/proc/self/fd/1", "/dev/stdout", "--symlink",
                        "/proc/self/fd/2", "/dev/stderr",   "--tmpfs",         "/dev/shm"};
    args << QStringList{"--proc", "/proc", "--tmpfs", "/tmp"};
    // A home inside /tmp shows through the container's own, read-only as the root shows any other
    // home: the runs' working folder and startup files are there. Bound before the runtime folder
    // is hidden, which may lie inside it.
    const QString realHome = SandboxPolicy::real(home);
    const bool homeInTmp = SandboxPolicy::isInside(realHome, QStringLiteral("/tmp"))
                           && realHome != QLatin1String("/tmp") && isDirectory(realHome);
    if (homeInTmp)
        args << QStringLiteral("--ro-bind") << realHome << realHome;
    args << QStringLiteral("--tmpfs") << QStringLiteral("/run");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !runtime.startsWith(QLatin1String("/run/")) && isDirectory(runtime))
        args << QStringLiteral("--tmpfs") << runtime;
    const QString resolvConf = SandboxPolicy::real(QStringLiteral("/etc/resolv.conf"));
    const QStringList resolvers = sortedUnique(
        {QStringLiteral("/run/systemd/resolve"), resolvConf.left(resolvConf.lastIndexOf(QLatin1Char('/')))});
    for (const QString& folder : resolvers)
        if (folder.startsWith(QLatin1String("/run/")) && isDirectory(folder))
            args << QStringLiteral("--ro-bind") << folder << folder;
    const QString bus = QStringLiteral("/run/dbus/system_bus_socket");
    if (!policy.script && exists(bus))
        args << QStringLiteral("--ro-bind") << bus << bus;
    // A picked place that holds one the container hides or replaces (/tmp, /run, the runtime
    // folder, /dev, /proc) is never bound: that would bring back the session's sockets (its bus,
    // agents, display) and the host's processes, a way out of the sandbox that no folder grants.
    QStringList hidden{QStringLiteral("/dev"), QStringLiteral("/proc"), QStringLiteral("/tmp"), QStringLiteral("/run")};
    if (!runtime.isEmpty())
        hidden << SandboxPolicy::real(runtime);
    const auto bindable = [&](const QString& path) {
        return exists(path) && std::none_of(hidden.begin(), hidden.end(), [&](const QString& place) {
                   return SandboxPolicy::isInside(place, path);
               });
    };
    // Picked folders and files show through the scratch tmpfs too, read-only (everywhere else the
    // root shows them already); the scratch and writable places bound after them stay writable
    // inside them.
    for (const QString& path : policy.readFolders)
        if (bindable(path))
            args << QStringLiteral("--ro-bind") << path << path;
    // The run starts in its working folder, so that folder must exist inside even where it lies
    // in a place the container replaces (a folder under /tmp outside the home shown above): it is
    // shown read-only, like the root.
    // One that holds such a place is the place itself or above it, and the container has it.
    if (request.cwd) {
        const QString cwd = SandboxPolicy::real(*request.cwd);
        const bool shown = policy.readFolders.contains(cwd) || (homeInTmp && SandboxPolicy::isInside(cwd, realHome));
        if (SandboxPolicy::isInsideAny(cwd, hidden) && bindable(cwd) && !shown)
            args << QStringLiteral("--ro-bind") << cwd << cwd;
    }
    for (const QString& path : policy.scratch)
        if (isDirectory(path))
            args << QStringLiteral("--bind") << path << path;
    for (const QString& path : policy.writeAllowed)
        if (bindable(path))
            args << QStringLiteral("--bind") << path << path;
    for (const QString& path : sortedUnique(policy.startup + startupPaths(home)))
        if (exists(path))
            args << QStringLiteral("--ro-bind") << path << path;
    for (const QString& path : policy.readDenied) {
        if (isDirectory(path))
            args << QStringLiteral("--tmpfs") << path;
        else if (exists(path))
            args << QStringLiteral("--ro-bind") << QStringLiteral("/dev/null") << path;
    }
    for (const QString& path : policy.exceptions(policy.readAllowed))
        if (exists(path))
            args << QStringLiteral("--ro-bind") << path << path;
    for (const QString& path : policy.exceptions(policy.writeAllowed))
        if (exists(path))
            args << QStringLiteral("--bind") << path << path;
    if (request.cwd)
        args << QStringLiteral("--chdir") << *request.cwd;
    // The bounds are set inside, once the run's user namespace exists, so that its process count
    // starts from the run's own processes rather than all of the user's.
    args << QStringLiteral("--") << prlimit() << QStringLiteral("--nproc=%1").arg(maxProcesses)
         << QStringLiteral("--as=%1").arg(maxMemory) << QStringLiteral("--") << request.executable << request.args;

    ProcessRequest wrapped = request;
    wrapped.executable = bwrap();
    wrapped.args = args;
    wrapped.cwd.reset();
    return wrapped;
}

void removeBlockedWrites(const QStringList& paths, const GrantSubject& app, SandboxBackend backend)
{
    for (const QString& path : paths) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        if (app.log)
            app.log->append(QStringLiteral("sandbox.denied"), app.app, QStringLiteral("writing ") + path,
                            JSONValue{{QStringLiteral("backend"), SandboxBackends::rawValue(backend)}},
                            Origin::textOf(app.via), QDateTime::currentDateTime());
    }
}

} // namespace Sandbox
} // namespace merrowby
