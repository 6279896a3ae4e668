#pragma once

// File-system steps of the store that never follow a symbolic link below the store's root:
// an app folder holds whatever other programs put there, and a planted link must not carry a
// read, a write or a delete out of it. The root itself may be a link (a data folder moved to
// another disk). Internal to the store.

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace merrowby {

namespace StorePaths {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void reset(int next)
    {
        if (fd >= 0)
            ::close(fd);
        fd = next;
    }
};

// The folder `name` inside the folder open at `dir`, opened without following a final link;
// -1 when it is anything but a folder or can't be opened.
int openFolder(int dir, const QString& name);
// The entry names of the folder open at `dir`, unsorted, without "." and ".."; none on failure.
QStringList names(int dir);

// An absolute path with "." and ".." pieces resolved textually.
QString clean(const QString& path);

// The pieces of `path` after `root`; none when `path` is not strictly inside `root`.
std::optional<QStringList> below(const QString& root, const QString& path);

// True when an existing piece of `path` after `root` (the last one included) is a symbolic
// link, or when `path` is not inside `root`.
bool crossesLink(const QString& root, const QString& path);

// What is at a path, without following a final link.
enum class Kind { None, File, Folder, Link, Other };
Kind kindOf(const QString& path);
// What is at `path` when it crosses no link below `root` (Kind::None when a piece is missing);
// none when it does or isn't inside `root`. The two answers above from one look at each piece.
std::optional<Kind> kindBelow(const QString& root, const QString& path);

// The bytes of the regular file `name`, relative to the folder open at `dir` (AT_FDCWD for any
// path), opened without following a final link; none for anything else, for a file of more
// than `limit` bytes or on any failure. With `tightenTo`, a file that others may read or write
// is given that mode before it is read. With `seen`, the status of the file read is put there.
std::optional<QByteArray> readRegular(int dir, const QString& name, std::optional<qint64> limit = std::nullopt,
                                      std::optional<unsigned> tightenTo = std::nullopt, struct stat* seen = nullptr);

// The bytes of the regular file at `path`, opened piece by piece from `root` without following
// any link; none for anything else or any failure.
std::optional<QByteArray> read(const QString& root, const QString& path);

// Creates `folder` and its missing parents inside `root`, refusing to pass through a link.
// A missing root is created with mode 0700, and an existing one is tightened to it. A failure
// says why.
Result<> makeFolders(const QString& root, const QString& folder);

// Writes `bytes` to `file` atomically (a temporary file renamed over the target), after
// creating its parents with makeFolders. A link at `file` itself is replaced, never written
// through. A failure says why, and the previous file stays.
Result<> writeAtomically(const QString& root, const QString& file, const QByteArray& bytes);

// The same guarantee against the program dying at any point, for a file rewritten often: the
// bytes go into a spare file kept beside the target (".<name>.spare"), which is then swapped
// with the target in one step, so no file is made, synced or deleted. Not synced: after a crash
// of the system the target may hold the older bytes or none. The first write of a file, a
// link at the target, and a file system that can't swap take writeAtomically's way.
Result<> writeSwapping(const QString& root, const QString& file, const QByteArray& bytes);

// Removes a file, a link (not what it points to) or a whole folder tree (links inside are
// removed as links). A missing path counts as removed.
bool remove(const QString& path);

// Copies the regular file at `source` (never through a final link) to `target`, which must not
// exist yet (never replaced, never written through a link); mode and modification time go
// along. A partial copy is removed. A failure says why.
Result<> copyNew(const QString& source, const QString& target);

// Moves `from` to `to` without ever replacing what is at `to`: an atomic rename that refuses
// an existing target and, across file systems, a copy of a regular file followed by removing
// the original. A failure says why, and the file stays where it was.
Result<> moveNew(const QString& from, const QString& to);

// The text of the last system error, for messages.
QString systemError();

// Writes all the bytes to the descriptor, going on after interruptions; false on a failure
// (errno says which).
bool writeAll(int fd, const QByteArray& bytes);

} // namespace StorePaths
} // namespace merrowby
