/*
 * Settles once which backend confines processes, and lets any number of callers wait for that
 * answer. The constructor starts the decider, whose result lands in a state shared with backend():
 * callers that come early leave a wakeup there, later ones read the answer at once. The self-test
 * can supply the answer by running two small probes through the bubblewrap wrapping, one that must
 * work and one that must fail.
 */
#include "core/process/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <mutex>

namespace merrowby {

struct SandboxChoice::State {
    std::mutex mutex;
    std::optional<SandboxBackend> answer;
    std::vector<Wakeup> waiting;
    QCoro::Task<void> task;
};

namespace {

QCoro::Task<void> decide(std::shared_ptr<SandboxChoice::State> state, SandboxChoice::Decider decider)
{
    const SandboxBackend answer = co_await decider();
    std::vector<Wakeup> waiting;
    {
        // The waiting list is taken out under the lock but fired after its release: a woken
        // backend() locks this mutex again, so firing inside could deadlock.
        std::lock_guard lock(state->mutex);
        state->answer = answer;
        waiting.swap(state->waiting);
    }
    for (const Wakeup& wakeup : waiting)
        wakeup.fire();
}

bool isExecutableFile(const QString& path)
{
    // A directory can pass the X_OK check too, hence the test for a plain file.
    const QFileInfo info(path);
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

ProcessRequest probeRequest(const QString& executable, const QStringList& args)
{
    return ProcessRequest{executable, args, std::nullopt, {}, 10};
}

} // namespace

SandboxChoice::SandboxChoice(Decider decider) : m_state(std::make_shared<State>())
{
    m_state->task = decide(m_state, std::move(decider));
}

QCoro::Task<SandboxBackend> SandboxChoice::backend() const
{
    // This copy keeps the state alive while the coroutine is suspended, even if the SandboxChoice
    // is destroyed meanwhile.
    const std::shared_ptr<State> state = m_state;
    Wakeup decided;
    {
        std::lock_guard lock(state->mutex);
        if (state->answer)
            co_return *state->answer;
        // Queued under the same lock that found no answer; otherwise decide() could empty the list
        // in between and this caller would wait forever.
        state->waiting.push_back(decided);
    }
    co_await decided;
    std::lock_guard lock(state->mutex);
    co_return *state->answer;
}

namespace Sandbox {

QString unavailableMessage()
{
    return QStringLiteral(
        "Merrowby couldn't start its sandbox on this computer, so it doesn't run scripts or commands. To "
        "run this app anyway, turn on Trusted in its ⋯ menu: it then runs with full access to your "
        "computer");
}

QCoro::Task<bool> probe(ProcessRequest cat, ProcessRequest echo)
{
    try {
        // The echo goes first because a failing cat proves confinement only if the wrapping can
        // start programs at all.
        const ProcessOutput said = co_await ProcessRunner::launch(echo);
        if (said.status != 0 || !QString::fromUtf8(said.out).startsWith(QLatin1String("ok")))
            co_return false;
    } catch (const Error&) {
        co_return false;
    }
    try {
        const ProcessOutput read = co_await ProcessRunner::launch(cat);
        // Status 0 means the canary could be opened, whatever was printed. After a failure the
        // output is still searched, in case cat printed the text before failing.
        if (read.status == 0)
            co_return false;
        co_return !QString::fromUtf8(read.out).contains(QLatin1String("canary"));
    } catch (const Error&) {
        co_return true;
    }
}

QCoro::Task<SandboxBackend> selfTest(QString denied, std::optional<SandboxBackend> prefer, QString home)
{
    QDir().mkpath(denied);
    const QString canary = denied + QStringLiteral("/.sandbox-canary");
    {
        // The inner scope closes the file, so the six bytes are flushed before cat looks for them.
        QFile file(canary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("canary") != 6) {
            file.close();
            co_return SandboxBackend::Unavailable;
        }
    }
    SandboxPolicy policy;
    for (const QString& path : SandboxPolicy::denied(home))
        policy.readDenied << SandboxPolicy::real(path);
    policy.readDenied << SandboxPolicy::real(denied);
    policy.scratch = {QStringLiteral("/private/tmp")};
    policy.script = true;
    policy.network = false;
    const ProcessRequest echo = probeRequest(QStringLiteral("/bin/echo"), {QStringLiteral("ok")});
    const ProcessRequest cat = probeRequest(QStringLiteral("/bin/cat"), {canary});

    SandboxBackend answer = SandboxBackend::Unavailable;
    // The Seatbelt profile has no use on Linux; bubblewrap takes its place. The launchers are
    // never chosen here: they confine nothing by themselves, so a preference for them leaves no
    // sandbox at all.
    const bool tryContainer = prefer != SandboxBackend::Helper && isExecutableFile(bwrap());
    // The probes run only when bubblewrap is installed and not ruled out by the preference.
    if (tryContainer && co_await probe(bubblewrap(cat, policy, home), bubblewrap(echo, policy, home)))
        answer = SandboxBackend::Bubblewrap;
    QFile::remove(canary);
    co_return answer;
}

} // namespace Sandbox
} // namespace merrowby
