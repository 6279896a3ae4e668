#include "core/process/ProcessRunner.h"

#include "core/async/BootClock.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

namespace merrowby {

namespace ProcessRunner {

namespace {

// Bytes read from one pipe per wake-up, so a flooding child can't starve the other handlers.
constexpr qsizetype readBurst = 1 << 20;
// What is left in a pipe when the child has ended fits in its buffer (at most 1 MiB on Linux);
// a grandchild that still writes can't hold the final drain longer than this.
constexpr qsizetype finalDrain = (1 << 20) + 65536;

// The system calls directly: this C library's pidfd header lacks C linkage for C++.
int openPidfd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int signalPidfd(int pidfd, int number)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0));
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One started child and what it wrote. Lives in the launching coroutine; its notifiers and
// timers go with it, so no handler outlives it.
struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    int outFd = -1;
    int errFd = -1;
    QByteArray out;
    QByteArray err;
    bool truncated = false;
    bool timedOut = false;
    bool ended = false;
    int status = 0;
    std::unique_ptr<QSocketNotifier> outNotifier;
    std::unique_ptr<QSocketNotifier> errNotifier;
    std::unique_ptr<QSocketNotifier> endNotifier;
    std::unique_ptr<BootClock::Timer> timeout;
    std::unique_ptr<BootClock::Timer> grace;
    Wakeup done;

    ~Child()
    {
        // Notifiers before the descriptors they watch.
        outNotifier.reset();
        errNotifier.reset();
        endNotifier.reset();
        for (int fd : {outFd, errFd, pidfd})
            if (fd >= 0)
                ::close(fd);
    }

    void addOut(const char* data, qsizetype size)
    {
        const qsizetype room = maxStdout - out.size();
        if (size > room)
            truncated = true;
        if (room > 0)
            out.append(data, std::min(size, room));
    }

    void addErr(const char* data, qsizetype size)
    {
        err.append(data, size);
        if (err.size() > stderrTail)
            err.remove(0, err.size() - stderrTail);
    }

    // Reads what the pipe holds, up to `limit` bytes; closes it at its end. True when closed.
    bool drain(int& fd, bool isOut, qsizetype limit)
    {
        if (fd < 0)
            return true;
        char buffer[65536];
        qsizetype taken = 0;
        while (taken < limit) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                taken += n;
                isOut ? addOut(buffer, n) : addErr(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return false;
            (isOut ? outNotifier : errNotifier).reset();
            ::close(fd);
            fd = -1;
            return true;
        }
        return false;
    }

    // Signals the child, and its process group while it is still ours to reap: an unreaped
    // child keeps its process id, and so its group's, from being reused.
    void signal(int number)
    {
        if (ended)
            return;
        signalPidfd(pidfd, number);
        ::kill(-pid, number);
    }

    void reap()
    {
        siginfo_t info{};
        if (::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0)
            return;
        ended = true;
        status = info.si_status; // the exit code, or the signal for CLD_KILLED and CLD_DUMPED
        endNotifier->setEnabled(false);
        timeout.reset();
        grace.reset();
        // What the child wrote before it ended is still in the pipes.
        for (bool isOut : {true, false}) {
            int& fd = isOut ? outFd : errFd;
            if (fd >= 0) {
                drain(fd, isOut, finalDrain);
                (isOut ? outNotifier : errNotifier).reset();
                if (fd >= 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
        done.fire();
    }
};

struct SpawnParts {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnParts()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnParts()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

std::vector<char*> pointers(std::vector<QByteArray>& texts)
{
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (QByteArray& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Starts the child with its pipes; fills `child` or throws the start failure.
void start(const ProcessRequest& request, Child& child)
{
    const QString name = programName(request.executable);
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw ProcessFailure(QStringLiteral("Couldn't start ") + name + QStringLiteral(": ") + errorText(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw ProcessFailure(QStringLiteral("Couldn't start ") + name + QStringLiteral(": ") + errorText(error));
    }
    SpawnParts parts;
    posix_spawn_file_actions_addopen(&parts.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&parts.actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&parts.actions, err[1], 2);
    const QByteArray cwd = request.cwd ? QFile::encodeName(*request.cwd) : QByteArray();
    if (request.cwd)
        posix_spawn_file_actions_addchdir_np(&parts.actions, cwd.constData());
    // Each handed descriptor goes to its place from a copy above every place, so that none is
    // overwritten before it is moved; the copies close with the rest.
    const int firstFree = 3 + int(request.fds.size());
    std::vector<int> copies;
    const auto closeCopies = [&copies] {
        for (int fd : copies)
            ::close(fd);
    };
    for (qsizetype i = 0; i < request.fds.size(); ++i) {
        const int copy = ::fcntl(request.fds[i], F_DUPFD_CLOEXEC, firstFree);
        if (copy < 0) {
            const int error = errno;
            closeCopies();
            for (int fd : {out[0], out[1], err[0], err[1]})
                ::close(fd);
            throw ProcessFailure(QStringLiteral("Couldn't start ") + name + QStringLiteral(": ") + errorText(error));
        }
        copies.push_back(copy);
        posix_spawn_file_actions_adddup2(&parts.actions, copy, 3 + int(i));
    }
    posix_spawn_file_actions_addclosefrom_np(&parts.actions, firstFree);
    // A clean signal state, and a process group of its own so a stop reaches what it started.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&parts.attributes, &none);
    posix_spawnattr_setsigdefault(&parts.attributes, &all);
    posix_spawnattr_setpgroup(&parts.attributes, 0);
    posix_spawnattr_setflags(&parts.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<QByteArray> argTexts{QFile::encodeName(request.executable)};
    for (const QString& arg : request.args)
        argTexts.push_back(arg.toUtf8());
    std::vector<QByteArray> envTexts;
    for (auto it = request.env.constBegin(); it != request.env.constEnd(); ++it)
        envTexts.push_back(it.key().toUtf8() + '=' + it.value().toUtf8());
    std::vector<char*> argv = pointers(argTexts);
    std::vector<char*> envp = pointers(envTexts);

    pid_t pid = -1;
    const int result =
        ::posix_spawn(&pid, argTexts.front().constData(), &parts.actions, &parts.attributes, argv.data(), envp.data());
    ::close(out[1]);
    ::close(err[1]);
    closeCopies();
    if (result != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw ProcessFailure(QStringLiteral("Couldn't start ") + name + QStringLiteral(": ") + errorText(result));
    }
    child.pid = pid;
    child.outFd = out[0];
    child.errFd = err[0];
    // The child is ours and not yet reaped, so its process id can't have been reused here.
    child.pidfd = openPidfd(pid);
    if (child.pidfd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw ProcessFailure(QStringLiteral("Couldn't start ") + name + QStringLiteral(": ") + errorText(error));
    }
    for (int fd : {child.outFd, child.errFd})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

QString programName(const QString& executable)
{
    return executable.section(QLatin1Char('/'), -1);
}

QCoro::Task<ProcessOutput> launch(ProcessRequest request, CancelToken cancel)
{
    const QString name = programName(request.executable);
    if (!request.executable.startsWith(QLatin1Char('/')))
        throw ProcessFailure(QStringLiteral("'") + request.executable + QStringLiteral("' isn't an absolute path"));
    if (request.cwd && !QFileInfo(*request.cwd).isDir())
        throw ProcessFailure(QStringLiteral("The folder '") + *request.cwd + QStringLiteral("' doesn't exist"));

    auto child = std::make_unique<Child>();
    start(request, *child);
    Child* c = child.get();
    c->outNotifier = std::make_unique<QSocketNotifier>(c->outFd, QSocketNotifier::Read);
    QObject::connect(c->outNotifier.get(), &QSocketNotifier::activated, [c] { c->drain(c->outFd, true, readBurst); });
    c->errNotifier = std::make_unique<QSocketNotifier>(c->errFd, QSocketNotifier::Read);
    QObject::connect(c->errNotifier.get(), &QSocketNotifier::activated, [c] { c->drain(c->errFd, false, readBurst); });
    c->endNotifier = std::make_unique<QSocketNotifier>(c->pidfd, QSocketNotifier::Read);
    QObject::connect(c->endNotifier.get(), &QSocketNotifier::activated, [c] { c->reap(); });
    c->timeout = std::make_unique<BootClock::Timer>(request.timeout, [c] {
        if (c->ended)
            return;
        c->timedOut = true;
        c->signal(SIGTERM);
        c->grace = std::make_unique<BootClock::Timer>(killGrace, [c] { c->signal(SIGKILL); });
    });
    // A pidfd stays bound to this child, so the cancelling thread may signal it at any moment.
    const int pidfd = c->pidfd;
    CancelToken::Registration stop = cancel.onCancel([pidfd] { signalPidfd(pidfd, SIGTERM); });

    co_await c->done;
    stop = CancelToken::Registration();

    if (c->timedOut)
        throw ProcessFailure(name + QStringLiteral(" didn't finish within ") + QString::number(qint64(request.timeout))
                             + QStringLiteral(" s and was stopped"));
    cancel.throwIfCancelled();
    co_return ProcessOutput{std::move(c->out), QString::fromUtf8(c->err), c->status, c->truncated};
}

QCoro::Task<ProcessOutput> run(ProcessRequest request, CancelToken cancel)
{
    const QString name = programName(request.executable);
    ProcessOutput output = co_await launch(std::move(request), std::move(cancel));
    if (output.status != 0)
        throw failure(output, name);
    co_return output;
}

ProcessFailure failure(const ProcessOutput& output, const QString& name)
{
    const QString tail = output.stderrTail.trimmed();
    QString message = name + QStringLiteral(" exited with status ") + QString::number(output.status);
    if (!tail.isEmpty())
        message += QStringLiteral(": ") + tail;
    return ProcessFailure(message);
}

} // namespace ProcessRunner
} // namespace merrowby
