#pragma once

// Every child process the core starts: one program with a stated environment and no input,
// its output collected under fixed caps, stopped when it runs too long, and every failure one
// whole sentence. Signals reach the child through a pidfd, so a process that took over a reused
// process id is never hit.

#include "core/async/Cancellation.h"
#include "core/base/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

// What to start. A plain value: callers copy it and change fields.
struct ProcessRequest {
    QString executable;         // absolute path of the program
    QStringList args;           // handed over as they are: no shell, no expansion
    std::optional<QString> cwd; // none: the parent's working folder
    QMap<QString, QString> env; // the child's whole environment; nothing of ours is passed on
    double timeout = 30;        // seconds from the start after which the child is stopped
    QList<int> fds = {};        // handed to the child as 3, 4, …; the caller closes its own

    friend bool operator==(const ProcessRequest&, const ProcessRequest&) = default;
};

struct ProcessOutput {
    QByteArray out;         // the first bytes of standard output, at most ProcessRunner::maxStdout
    QString stderrTail;     // the last bytes of standard error, at most ProcessRunner::stderrTail
    int status = 0;         // the exit code, or the number of the signal that ended the child
    bool truncated = false; // standard output carried more than was kept
};

// One whole sentence for the person or the agent.
class ProcessFailure : public Error {
public:
    explicit ProcessFailure(QString message) : Error(std::move(message)) {}
    friend bool operator==(const ProcessFailure& a, const ProcessFailure& b) { return a.message == b.message; }
};

namespace ProcessRunner {

inline constexpr qsizetype maxStdout = 2097152; // bytes of standard output kept
inline constexpr qsizetype stderrTail = 4096;   // bytes of standard error kept, the last ones
inline constexpr double killGrace = 3;          // seconds from the terminate to the kill signal

// Runs the program to its end and gives its output whatever the exit status. Fails with a
// ProcessFailure when the path isn't absolute, the working folder is missing, the program can't
// start or the time limit stopped it; with TaskCancelled when `cancel` stopped it (the child is
// sent SIGTERM and awaited first). The awaiting thread's event loop keeps running meanwhile.
QCoro::Task<ProcessOutput> launch(ProcessRequest request, CancelToken cancel = CancelToken());
// launch(), and a non-zero status fails with failure() named by the program's file name.
QCoro::Task<ProcessOutput> run(ProcessRequest request, CancelToken cancel = CancelToken());
// "<name> exited with status <status>", then ": " and the trimmed error tail when there is one.
ProcessFailure failure(const ProcessOutput& output, const QString& name);
// The last path component of a program path.
QString programName(const QString& executable);

} // namespace ProcessRunner
} // namespace merrowby
