// merrowby-hook APP/INBOX: the command an agent's hook runs. It takes the hook's event from
// standard input and posts it, with the inbox's own token, to the inbox of that installed app
// on Merrowby's loopback endpoint, after the port has just proven to be Merrowby.
//
// Whatever happens it ends with status 0 within 0.95 seconds of its start and prints nothing:
// a hook must never slow or fail the agent. An event that can't be delivered is lost; the
// program, not the hook, answers for events it refuses, and those answers are not read.

#include "core/json/JSONValue.h"
#include "core/store/StoreFiles.h"
#include "tools/merrowby-mcp/Endpoint.h"
#include "tools/merrowby-mcp/LoopbackExchange.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

using namespace merrowby;

namespace {

using Seconds = std::chrono::duration<double>;

constexpr double wholeRun = 0.95;
constexpr double inputWait = 0.35;
constexpr qsizetype largestBody = 65'536;
constexpr double proofTimeout = 0.25;
constexpr double proofWait = 0.27;
constexpr double postTimeout = 0.28;
constexpr double postWait = 0.3;

// Seconds on the boot clock, which the kernel also counts process start times on.
double bootNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// When this process started, on the boot clock (to the kernel's tick); none when unreadable.
std::optional<double> processStart()
{
    std::FILE* stat = std::fopen("/proc/self/stat", "re");
    if (!stat)
        return std::nullopt;
    char line[1024];
    const size_t length = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[length] = '\0';
    // The name in parentheses may hold anything; the fields after its closing one are plain.
    const char* field = std::strrchr(line, ')');
    unsigned long long ticks = 0;
    // After ")": state, then fields 4 to 21, then the start time (field 22).
    if (!field
        || std::sscanf(field + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                       &ticks)
               != 1)
        return std::nullopt;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? std::optional<double>(double(ticks) / double(perSecond)) : std::nullopt;
}

// Under MERROWBY_HOOK_TIMES (set by the hook's tests, never by an agent) the watchdog notes in
// that file the run's start and the deadline it armed, on the boot clock: the tests hold the
// hook to its bound by its own clock, which the time a loaded machine takes to start a process
// doesn't blur.
void noteArmed(double start, double deadline)
{
    const char* path = std::getenv("MERROWBY_HOOK_TIMES");
    if (!path || !*path)
        return;
    const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "armed %.6f %.6f\n", start, deadline);
    if (length > 0) {
        [[maybe_unused]] const ssize_t written = ::write(file, line, size_t(length)); // a test reads it, or not
    }
    ::close(file);
}

// Ends the process at the whole-run limit, counted from its start, whatever it is doing then.
// A run already past it (held up before it got here) ends at once, as does one that can't be
// bounded (the system had no thread to give).
void armWatchdog()
{
    const double now = bootNow();
    const double start = processStart().value_or(now);
    const double deadline = start + wholeRun;
    noteArmed(start, deadline);
    if (deadline <= now)
        ::_exit(0);
    try {
        std::thread([wait = deadline - now] {
            std::this_thread::sleep_for(Seconds(wait));
            ::_exit(0);
        }).detach();
    } catch (const std::system_error&) {
        ::_exit(0);
    }
}

// Nothing this program or its libraries might print reaches the agent.
void silence()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO)
        ::close(null);
}

struct Input {
    QByteArray data;
    bool ended = false; // standard input ended (rather than the wait running out)
};

// What standard input gives within `wait` seconds, stopping once more than the largest body
// has come.
Input readStandardInput(double wait)
{
    Input input;
    const double deadline = bootNow() + wait;
    char chunk[16'384];
    while (input.data.size() <= largestBody) {
        const double left = deadline - bootNow();
        if (left <= 0)
            break;
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left * 1000) + 1);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) { // the end, or standard input that can't be read: nothing more comes
            input.ended = true;
            break;
        }
        input.data.append(chunk, got);
    }
    return input;
}

// Runs the event loop until `done` is called or `wait` seconds have passed; whether it was done.
template <typename Start>
bool runFor(double wait, Start start)
{
    QEventLoop loop;
    bool done = false;
    QTimer::singleShot(std::chrono::milliseconds(qint64(wait * 1000)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    start([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return done;
}

QCoro::Task<void> proveThen(int port, QString token, bool& proven, std::function<void()> finished)
{
    const LoopbackProof::Asked asked = co_await LoopbackProof::ask(port, token, proofTimeout);
    proven = asked.answer == LoopbackProof::Answer::merrowby;
    finished();
}

QCoro::Task<void> postThen(LoopbackExchange& exchange, std::function<void()> finished)
{
    co_await exchange.head();
    finished();
}

} // namespace

int main(int argc, char** argv)
{
    // Silenced first: not even a failure to arm the watchdog may reach the agent.
    silence();
    armWatchdog();

    if (argc < 2)
        ::_exit(0);
    const QStringList parts = QString::fromUtf8(argv[1]).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() != 2)
        ::_exit(0);
    const QString& app = parts[0];
    const QString& inbox = parts[1];

    const Input input = readStandardInput(inputWait);
    if (input.data.size() > largestBody)
        ::_exit(0);
    // A body the wait cut short is posted only when it still reads as JSON: half an event
    // would reach the app as text it can't use. A body that ended is posted as it is.
    if (!input.ended && !JSONValue::parse(input.data))
        ::_exit(0);

    QCoreApplication application(argc, argv);

    const std::optional<MCPConfig> config = Endpoint::readConfig();
    if (!config || config->port < 1 || config->port > 65535)
        ::_exit(0);
    const QString token = StoreFiles::inboxTokensAt(StoreFiles::defaultRoot()).value(app + u'/' + inbox);
    if (token.isEmpty())
        ::_exit(0);
    const QString path = QStringLiteral("/inbox/") + app + u'/' + inbox;
    if (!QUrl(QStringLiteral("http://127.0.0.1:%1").arg(config->port) + path, QUrl::StrictMode).isValid())
        ::_exit(0);

    // The inbox's token goes only to a port that has just proven, with the program's own token,
    // to be Merrowby.
    bool proven = false;
    std::optional<QCoro::Task<void>> proving;
    const bool answered = runFor(proofWait, [&](std::function<void()> finished) {
        proving.emplace(proveThen(config->port, config->token, proven, std::move(finished)));
    });
    if (!answered || !proven)
        ::_exit(0);

    const std::chrono::milliseconds limit(qint64(postTimeout * 1000));
    LoopbackExchange exchange(quint16(config->port), "POST", path.toUtf8(),
                              {{"Content-Type", "application/json"},
                               {"Authorization", "Bearer " + token.toUtf8()},
                               {"User-Agent", "merrowby-hook"}},
                              input.data, {limit, limit, limit});
    std::optional<QCoro::Task<void>> posting;
    runFor(postWait, [&](std::function<void()> finished) { posting.emplace(postThen(exchange, std::move(finished))); });
    ::_exit(0);
}
