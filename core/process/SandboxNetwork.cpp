#include "core/process/Sandbox.h"

#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace merrowby {

namespace Sandbox {

namespace {

// How long bubblewrap may take to report the run's namespaces.
constexpr int reportWaitMs = 10000;
// How long the network stack may take to attach.
constexpr double attachTimeout = 10;

QString networkFailure(const QString& reason)
{
    return QStringLiteral("Merrowby couldn't connect the sandbox to the network: ") + reason;
}

// The child's process id from bubblewrap's report, read until the report is whole or its end;
// none when bubblewrap ended or said nothing in time.
std::optional<qint64> reportedPid(int fd)
{
    static const QRegularExpression childPid(QStringLiteral("\"child-pid\"\\s*:\\s*([0-9]+)"));
    QByteArray report;
    while (!report.contains('}')) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, reportWaitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(buffer, n);
    }
    const QRegularExpressionMatch match = childPid.match(QString::fromUtf8(report));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

// Bubblewrap reports the child as soon as it exists, before the child has set itself up (while
// it can't yet be entered); it is ready when it waits on blockFd. Polled, as it takes a few
// milliseconds. False when it ended or didn't get there in time.
bool waitsForTheStack(qint64 pid)
{
    const QByteArray waiting = QByteArray::number(SYS_read) + " 0x" + QByteArray::number(blockFd, 16) + ' ';
    QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
    for (int waited = 0; waited < reportWaitMs; ++waited) {
        if (!syscall.open(QIODevice::ReadOnly))
            return false;
        const QByteArray now = syscall.readAll();
        syscall.close();
        if (now.startsWith(waiting))
            return true;
        ::usleep(1000);
    }
    return false;
}

bool sameUserNamespace(qint64 pid)
{
    struct stat own {};
    struct stat theirs {};
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/ns/user";
    return ::stat("/proc/self/ns/user", &own) == 0 && ::stat(path.constData(), &theirs) == 0
           && own.st_ino == theirs.st_ino && own.st_dev == theirs.st_dev;
}

// The stack runs on in the background once attached; its process id is in its file. A pidfd
// holds it, so the stop reaches that process even if the id were reused.
int openStack(const QString& pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pid = file.readAll().trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return -1;
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

void stopStack(int pidfd)
{
    if (pidfd < 0)
        return;
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    ::close(pidfd);
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    bool ok() const { return read >= 0; }
    void closeRead()
    {
        if (read >= 0)
            ::close(read);
        read = -1;
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(write);
        write = -1;
    }
};

} // namespace

QString pasta()
{
    return QStringLiteral("/usr/bin/pasta");
}

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    static const QRegularExpression loopback(QStringLiteral("\\A127(\\.[0-9]{1,3}){3}\\z"));
    return loopback.match(host).hasMatch();
}

QStringList pastaArgs(const SandboxPolicy& policy, qint64 pid, bool joinUserNamespace, uint uid, const QString& pidFile)
{
    const bool loopback = std::any_of(policy.hosts.begin(), policy.hosts.end(), isLoopbackHost);
    // Connections the run makes to its own loopback reach the host's only when a loopback host
    // is named; nothing of the host reaches into the run; the gateway's address stays the
    // gateway's rather than standing for the host.
    const QString toHost = loopback ? QStringLiteral("auto") : QStringLiteral("none");
    QStringList args{"--quiet", "--config-net", "--no-map-gw", "--tcp-ports", "none", "--udp-ports",
                     "none",    "--tcp-ns",     toHost,        "--udp-ns",    toHost};
    // It stays this user (as the superuser it would otherwise turn into nobody and lose the
    // namespaces), and joins the run's user namespace when the run has one of its own.
    args << QStringLiteral("--runas") << QString::number(uid) << QStringLiteral("--pid") << pidFile;
    const QString ns = QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/ns/");
    if (joinUserNamespace)
        args << QStringLiteral("--userns") << ns + QStringLiteral("user");
    args << QStringLiteral("--netns") << ns + QStringLiteral("net");
    return args;
}

QCoro::Task<ProcessOutput> launchConnected(ProcessRequest wrapped, SandboxPolicy policy, QString runFolder,
                                           CancelToken cancel)
{
    if (::access(QFile::encodeName(pasta()).constData(), X_OK) != 0)
        throw ProcessFailure(networkFailure(QStringLiteral("pasta isn't installed (Debian's passt package)")));
    Pipe report;
    Pipe block;
    if (!report.ok() || !block.ok())
        throw ProcessFailure(networkFailure(QString::fromLocal8Bit(std::strerror(errno))));
    wrapped.fds = {report.write, block.read};
    // The run stops if the stack can't attach; bubblewrap's child dies with it before it starts.
    const CancelToken stop = cancel.child();
    // The launch starts the child at once and waits at its end.
    QCoro::Task<ProcessOutput> running = ProcessRunner::launch(wrapped, stop);
    report.closeWrite();
    block.closeRead();

    std::optional<QString> failure;
    int stack = -1;
    const std::optional<qint64> pid = reportedPid(report.read);
    if (pid && !waitsForTheStack(*pid))
        failure = networkFailure(QStringLiteral("the sandbox didn't get ready in time"));
    else if (pid) {
        const QString pidFile = runFolder + QStringLiteral("/network.pid");
        const ProcessRequest attach{pasta(),
                                    pastaArgs(policy, *pid, !sameUserNamespace(*pid), ::getuid(), pidFile),
                                    std::nullopt,
                                    {},
                                    attachTimeout};
        try {
            co_await ProcessRunner::run(attach);
            stack = openStack(pidFile);
        } catch (const ProcessFailure& error) {
            failure = networkFailure(error.message);
        }
    }
    report.closeRead();
    if (failure)
        stop.cancel();
    // The run goes on once the stack is attached, or ends unconnected when bubblewrap didn't
    // report: the end of the pipe wakes it.
    block.closeWrite();
    std::exception_ptr ended;
    std::optional<ProcessOutput> output;
    try {
        output = co_await std::move(running);
    } catch (...) {
        ended = std::current_exception();
    }
    stopStack(stack);
    if (failure && !cancel.isCancelled())
        throw ProcessFailure(*failure);
    if (ended)
        std::rethrow_exception(ended);
    co_return std::move(*output);
}

} // namespace Sandbox
} // namespace merrowby
