#pragma once

// The sandbox of an app's scripts and command-line tools: the policy of one run (what it may
// not touch, read, write, and whether it reaches the network), the per-app setup, the backend
// decided once per program, bubblewrap's argument list, the self-test that picks the backend,
// the one door sandboxed runs go through, and the rewording of a blocked run's error output.

#include "core/async/Cancellation.h"
#include "core/grants/GrantRecord.h"
#include "core/permissions/Permission.h"
#include "core/process/ProcessRunner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

enum class SandboxBackend { Seatbelt, Helper, Bubblewrap, Unavailable };

namespace SandboxBackends {
// "seatbelt", "helper", "bubblewrap", "unavailable".
QString rawValue(SandboxBackend backend);
// Exactly one of the four raw values, case-sensitive; none for any other text.
std::optional<SandboxBackend> fromRawValue(const QString& text);
} // namespace SandboxBackends

// One sandboxed run. Every path list holds resolved absolute paths when made by make().
struct SandboxPolicy {
    QStringList readDenied;   // neither read nor written
    QStringList readAllowed;  // readable again: scripts, received files, sign-in folders
    QStringList writeAllowed; // the app's temporary folder first, then the picked write folders
    QStringList readFolders;  // picked for reading
    QStringList scratch;      // the system's scratch places every run may write
    bool network = false;
    QStringList hosts;   // of the "net:<host>" permissions, in permission order
    QStringList signIns; // of the "uses:" permissions, in permission order
    bool script = false; // an app script rather than a command-line tool
    QStringList startup; // login, shell and launch files no run may write

    static SandboxPolicy make(const std::vector<Permission>& permissions, const QString& home, const QString& tmp,
                              const std::optional<QString>& scripts, const std::optional<QString>& received,
                              const QStringList& writeFolders, const QStringList& readFolders, bool cli);
    // The denied paths: the home folder's key, credential, history, browser, mail, keyring and
    // display-authority places, and this program's own store (unresolved).
    static QStringList denied(const QString& home);
    // The folders a sign-in reopens for reading: "gh" and "git-ssh"; none for other names.
    static QStringList signInFolders(const QString& name, const QString& home);
    // The path standardised (tilde, ".", "..", trailing slash) and its links resolved; a path
    // that doesn't exist is resolved through its longest existing ancestor.
    static QString real(const QString& path);
    // Text only: equal, or the folder followed by "/" begins the path.
    static bool isInside(const QString& path, const QString& folder);
    static bool isInsideAny(const QString& path, const QStringList& folders);

    // The entries that lie inside a read-denied path: they reopen part of a denied area.
    QStringList exceptions(const QStringList& paths) const;
    bool deniesRead(const QString& path) const;
    bool deniesWrite(const QString& path) const;

    friend bool operator==(const SandboxPolicy&, const SandboxPolicy&) = default;
};
size_t qHash(const SandboxPolicy& policy, size_t seed = 0);

// The two launcher programs and the Data folders of their containers.
struct SandboxHelpers {
    QString plain;
    QString net;
    QString plainData;
    QString netData;
    SandboxHelpers(QString plain, QString net, const QString& home);
};

// The program's one decision of the backend: the decider runs once, at construction, and every
// read waits for its answer.
class SandboxChoice {
public:
    using Decider = std::function<QCoro::Task<SandboxBackend>()>;
    explicit SandboxChoice(Decider decider);
    QCoro::Task<SandboxBackend> backend() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// How one app's processes are sandboxed; the `sandbox` of its grant subject.
struct SandboxSetup {
    std::shared_ptr<SandboxChoice> choice; // shared by every app
    std::optional<SandboxHelpers> helpers;
    bool trusted = false; // runs without a sandbox
    QString home;
    QString tmp; // the app's own temporary folder; each run gets a folder inside it
    std::optional<QString> scripts;
    std::optional<QString> received;
    QStringList writeFolders;
    QStringList readFolders;
    std::function<void()> ran; // called when a sandboxed run starts, from any thread

    // The policy of one run: the permissions both declared and granted, in declared order.
    SandboxPolicy policy(const GrantSubject& app, bool cli) const;
};

namespace Sandbox {

// The one sentence of a refused run.
QString unavailableMessage();
// The home folder's login, shell, launch and session files, each resolved.
QStringList startupPaths(const QString& home);
// Where bubblewrap is.
QString bwrap();
// The path with a leading "~" or "~user" read as that home folder; unchanged when there is no
// such user.
QString expandHome(const QString& path);

// What one run may take, so that one app's program can't freeze the desktop: its processes at
// once (counted in the run's own user namespace, which the kernel doesn't apply to the
// superuser) and the memory each of them may map.
inline constexpr int maxProcesses = 256;
inline constexpr qint64 maxMemory = qint64(2) << 30;
// Sets both bounds as hard limits on the program it starts.
QString prlimit();

// Where a run with the network gets bubblewrap's report of its namespaces, and where it waits
// until the user-mode stack is attached: the request's first two handed descriptors.
inline constexpr int infoFd = 3;
inline constexpr int blockFd = 4;
// The user-mode network stack that connects a run's own network namespace to the outside.
QString pasta();
// Its arguments for the namespaces of the process `pid`: outside hosts only, the host's loopback
// services only when the policy names a loopback host, nothing forwarded into the run.
QStringList pastaArgs(const SandboxPolicy& policy, qint64 pid, bool joinUserNamespace, uint uid,
                      const QString& pidFile);
// "localhost", a name under "localhost", or an address of 127.0.0.0/8.
bool isLoopbackHost(const QString& host);
// Launches a request bubblewrap() wrapped for a policy with the network: attaches the stack to
// the run's namespace while the run waits, starts it, and stops the stack at the run's end. The
// stack's process id file goes in `runFolder`. A stack that can't attach ends the run unstarted.
QCoro::Task<ProcessOutput> launchConnected(ProcessRequest wrapped, SandboxPolicy policy, QString runFolder,
                                           CancelToken cancel);

// The request wrapped in bubblewrap for the policy: root read-only, scratch and writable folders
// bound, startup files read-only, denied places hidden, every capability dropped, the run's
// bounds set, a network namespace of its own (reporting and waiting on infoFd and blockFd when
// the run has the network).
ProcessRequest bubblewrap(const ProcessRequest& request, const SandboxPolicy& policy, const QString& home);
// The Seatbelt profile of a policy, one rule a line: writes only to the writable and scratch
// places and the plain devices, denied places hidden unless reopened, startup files kept, a
// script kept from starting other programs, and no network without the permission. macOS's
// sandbox-exec runs it; this build keeps it as text, since bubblewrap confines runs on Linux.
QString profile(const SandboxPolicy& policy);
// Where sandbox-exec is.
QString sandboxExec();
// The request run under sandbox-exec with the policy's profile.
ProcessRequest seatbelt(const ProcessRequest& request, const SandboxPolicy& policy);
// Removes what a run created at the listed paths, logging each as "sandbox.denied".
void removeBlockedWrites(const QStringList& paths, const GrantSubject& app, SandboxBackend backend);

// What the sandbox blocked, by a failed run's error output, and how to allow it.
struct Block {
    QString what;
    QString fix;
    friend bool operator==(const Block&, const Block&) = default;
};
std::optional<Block> blocked(const QString& text, const SandboxPolicy& policy, const QString& home);
// The sentence of a failed run whose error output shows it reached one of its bounds, naming
// that bound; none otherwise.
std::optional<QString> pastBound(const QString& text, const QString& name);
// The absolute paths an error text mentions: error lines, quoted, then bare; repeats kept.
QStringList mentionedPaths(const QString& text);
// The fix for a resolved path the policy doesn't let the program read.
QString blockHint(const QString& path, const QString& home);

// Starts the echo probe, then the cat probe: true when a program runs and prints through the
// wrapping but can't read the canary.
QCoro::Task<bool> probe(ProcessRequest cat, ProcessRequest echo);
// Picks the backend that really confines a process, writing a canary into `denied` (a folder a
// confined process must not read): bubblewrap when it works on this system, else unavailable. A
// preference of "helper" skips bubblewrap; the launchers are never picked, since on Linux they
// confine nothing by themselves.
QCoro::Task<SandboxBackend> selfTest(QString denied, std::optional<SandboxBackend> prefer, QString home);

// Runs an app's prepared request: directly for a trusted app, else in the chosen sandbox with a
// run folder of its own as TMPDIR (through the launchers with staged files when the choice is
// "helper" and the setup has them). A non-zero status fails with one sentence: what the sandbox
// blocked when the error output shows it, else the exit sentence of the given program.
QCoro::Task<ProcessOutput> run(ProcessRequest request, GrantSubject app, bool cli, CancelToken cancel = CancelToken());

} // namespace Sandbox
} // namespace merrowby
