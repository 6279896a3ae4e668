#pragma once

// Runs through the launcher programs: the program reaches only what is inside the launcher's
// container, so every file and folder the policy lets it read or write is copied (staged) into a
// run folder there first, the request is rewritten to point at the copies, and afterwards the
// copies the program changed go back where the policy allows writing and the real item didn't
// change meanwhile.

#include "core/process/Sandbox.h"

#include <QHash>

namespace merrowby {

namespace HelperRun {

// The most one staged item may hold: a file's size, or the total of a folder's regular files.
inline constexpr qint64 maxStaged = qint64(200) * 1024 * 1024;

// What tells a regular file changed: its size and modification time, nothing hashed.
struct Stamp {
    quint64 size = 0;
    qint64 modified = 0; // nanoseconds since 1970
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Staged {
    QString real; // resolved
    QString copy; // inside the run folder
    bool writeBack = false;
    // The stamps of the copy's regular files right after copying, by path relative to the copy
    // ("" for a copy that is one file); empty unless writeBack.
    QHash<QString, Stamp> before;
};

// Stages, starts the launcher (the network one when the policy allows the network), writes back
// and turns the copies' paths in the output back into the real ones. The request's environment
// already holds TMPDIR, the run's own folder `runTmp` inside the app's `tmp`. A non-zero status
// is no failure here; a staging or write-back failure, a failed start or a cancel is, and none
// leaves the run folder behind.
QCoro::Task<ProcessOutput> run(ProcessRequest request, SandboxPolicy policy, SandboxHelpers helpers, QString tmp,
                               QString runTmp, CancelToken cancel = CancelToken());

// Of a regular file only, not following a final link.
std::optional<Stamp> stamp(const QString& path);
// A file: {"": its stamp}; a folder: every regular file under it by relative path.
QHash<QString, Stamp> stamps(const QString& path);
// A file's size, or the total of a folder's regular files, given up as soon as it passes `limit`.
qint64 size(const QString& path, qint64 limit);
// The path inside the copy of the deepest staged item that holds it; unchanged when none does.
QString mapped(const QString& path, const std::vector<Staged>& staged);
// Puts the program's changes to a copy back into the real item; false only when a single file
// couldn't be written back safely (the real one changed meanwhile, or may not be written).
bool writeBack(const QString& copy, const QString& real, const QHash<QString, Stamp>& before,
               const SandboxPolicy& policy);

} // namespace HelperRun
} // namespace merrowby
