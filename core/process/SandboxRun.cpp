/*
 * Runs a request for an app in its sandbox and turns the outcome into output or a ProcessFailure.
 * It works out the policy, makes a folder for the run, launches through the backend and cleans up
 * before it reports anything. A nonzero exit is then explained by the first that applies: a bound
 * the run went past, something the sandbox blocked, or the program's own failure. A setup marked
 * trusted skips all of this and launches directly.
 */
#include "core/process/HelperRun.h"
#include "core/process/Sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <sys/stat.h>

namespace merrowby {

namespace Sandbox {

namespace {

// Uses lstat, so a link whose target is missing still counts as existing.
bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString runFolderName()
{
    return QStringLiteral("run-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

} // namespace

// The arguments are taken by value because the coroutine goes on using them after it suspends,
// when the caller's own may be gone.
QCoro::Task<ProcessOutput> run(ProcessRequest request, GrantSubject app, bool cli, CancelToken cancel)
{
    const QString name = ProcessRunner::programName(request.executable);
    if (!app.sandbox)
        throw ProcessFailure(unavailableMessage());
    const std::shared_ptr<const SandboxSetup> setup = app.sandbox;
    if (setup->trusted) {
        const ProcessOutput output = co_await ProcessRunner::launch(std::move(request), std::move(cancel));
        if (output.status != 0)
            throw ProcessRunner::failure(output, name);
        co_return output;
    }

    const SandboxBackend backend = setup->choice ? co_await setup->choice->backend() : SandboxBackend::Unavailable;
    const SandboxPolicy policy = setup->policy(app, cli);
    if (setup->ran)
        setup->ran();
    const QString runFolder = setup->tmp + QLatin1Char('/') + runFolderName();
    QDir().mkpath(runFolder);
    // The policy makes the whole of tmp writable, so the run's folder inside it needs no rule of
    // its own.
    request.env.insert(QStringLiteral("TMPDIR"), runFolder + QLatin1Char('/'));

    // Exceptions are held here instead of leaving at once, so that the cleanup below runs whether
    // the launch succeeds or throws.
    std::exception_ptr failure;
    std::optional<ProcessOutput> output;
    if (backend == SandboxBackend::Bubblewrap) {
        // Startup files that don't exist yet inside a writable folder can't be mounted read-only;
        // whatever the run leaves there is removed afterwards.
        QStringList unprotected;
        // Has to be worked out before the launch, since afterwards a file the run created would
        // look as if it had been there all along.
        for (const QString& path : policy.startup)
            if (!exists(path) && SandboxPolicy::isInsideAny(path, policy.writeAllowed))
                unprotected << path;
        try {
            ProcessRequest wrapped = bubblewrap(request, policy, setup->home);
            if (policy.network)
                output = co_await launchConnected(std::move(wrapped), policy, runFolder, cancel);
            else
                output = co_await ProcessRunner::launch(std::move(wrapped), cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        removeBlockedWrites(unprotected, app, backend);
    } else if (backend == SandboxBackend::Helper && setup->helpers) {
        try {
            output = co_await HelperRun::run(request, policy, *setup->helpers, setup->tmp, runFolder, cancel);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        // sandbox-exec is macOS's: the Seatbelt backend, like the launchers without their
        // programs, refuses like a missing sandbox.
        failure = std::make_exception_ptr(ProcessFailure(unavailableMessage()));
    }
    QDir(runFolder).removeRecursively();
    if (failure)
        std::rethrow_exception(failure);

    // Each branch above sets either output or failure, so output holds a value from here on.
    if (output->status == 0)
        co_return std::move(*output);
    if (const std::optional<QString> bound = pastBound(output->stderrTail, name))
        throw ProcessFailure(*bound);
    // Recognised from the end of the error output only, so a block the program didn't print there
    // is reported as an ordinary failure.
    if (const std::optional<Block> block = blocked(output->stderrTail, policy, setup->home)) {
        if (app.log)
            app.log->append(QStringLiteral("sandbox.denied"), app.app, block->what,
                            JSONValue{{QStringLiteral("backend"), SandboxBackends::rawValue(backend)}},
                            Origin::textOf(app.via), QDateTime::currentDateTime());
        throw ProcessFailure(QStringLiteral("Merrowby blocked ") + block->what + QStringLiteral(". ") + block->fix);
    }
    throw ProcessRunner::failure(*output, name);
}

} // namespace Sandbox
} // namespace merrowby
