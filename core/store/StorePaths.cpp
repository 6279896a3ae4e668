/*
 * Works on the disk for the store by turning paths into pieces, looking at what stands there and
 * acting on it through plain system calls. Paths go through clean() first, so that piecesStart()
 * can tell by text alone whether one lies inside the root. Reads then walk down folder
 * descriptors, while writes check each folder by path and end in a rename or a swap, so a reader
 * meets old or new bytes, not a mixture. Steps that can't be done in the preferred way fall back:
 * swapping to an atomic write, renaming to a link or a copy. Messages come from errno, so
 * systemError() has to run before another call can change it.
 */
#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace merrowby {

namespace {

constexpr mode_t rootMode = 0700;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

Result<> makeRoot(const QString& root)
{
    struct stat st {};
    // stat() follows links, so a root that is itself a link is judged by the folder it leads to.
    if (::stat(native(root).constData(), &st) != 0) {
        const QString parent = QFileInfo(root).path();
        // EEXIST is no failure here: another process may have made the root since the stat()
        // above. The second stat() then judges whatever is there.
        if (!QDir().mkpath(parent) || (::mkdir(native(root).constData(), rootMode) != 0 && errno != EEXIST))
            return failed(StorePaths::systemError());
        if (::stat(native(root).constData(), &st) != 0)
            return failed(StorePaths::systemError());
    }
    if (!S_ISDIR(st.st_mode))
        return failed(QStringLiteral("it isn't a folder"));
    // The store holds every app's approvals and state: only its owner may look inside.
    if ((st.st_mode & 07777) != rootMode)
        ::chmod(native(root).constData(), rootMode);
    return {};
}

} // namespace

// "/s/a/../../x" becomes "/x", which no longer starts with "/s/", so ".." pieces can't pass for a
// path inside the root. A trailing slash goes too, except for "/" itself.
QString StorePaths::clean(const QString& path)
{
    // An absolute path needs no working folder, only its pieces resolved.
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

namespace {

// Where the pieces of `full` after `base` start, both clean; -1 when `full` is not strictly
// inside `base`.
qsizetype piecesStart(const QString& base, const QString& full)
{
    // The root "/" already ends in the slash that any other base needs added. With "/s" the pieces
    // start at 3, and "/store/x" is turned down because its character at 2 is "t", not a slash.
    const qsizetype start = base.endsWith(u'/') ? base.size() : base.size() + 1;
    if (full.size() <= start || !full.startsWith(base) || full[start - 1] != u'/')
        return -1;
    return start;
}

StorePaths::Kind kindAt(const char* path)
{
    struct stat st {};
    // lstat() reports a link itself rather than its target. Whatever the reason it fails, the
    // answer is None.
    if (::lstat(path, &st) != 0)
        return StorePaths::Kind::None;
    if (S_ISLNK(st.st_mode))
        return StorePaths::Kind::Link;
    if (S_ISDIR(st.st_mode))
        return StorePaths::Kind::Folder;
    if (S_ISREG(st.st_mode))
        return StorePaths::Kind::File;
    return StorePaths::Kind::Other;
}

} // namespace

std::optional<QStringList> StorePaths::below(const QString& root, const QString& path)
{
    const QString full = clean(path);
    const qsizetype start = piecesStart(clean(root), full);
    if (start < 0)
        return std::nullopt;
    // At least one character follows `start`, so the list is never empty and read() can take its
    // last piece unasked.
    return full.mid(start).split(u'/');
}

std::optional<StorePaths::Kind> StorePaths::kindBelow(const QString& root, const QString& path)
{
    const QString full = clean(path);
    const qsizetype start = piecesStart(clean(root), full);
    if (start < 0)
        return std::nullopt;
    // Each piece is looked at through the one encoded path, cut short at the slash after it: the
    // store's folders are probed on every draw of a card and every run of a source.
    QByteArray bytes = native(full);
    // `start` counts UTF-16 units, but the encoded path may use several bytes for one character,
    // so the place is found again by counting slashes. For "/s/a/b.json" under "/s", two slashes
    // are skipped and `at` becomes 3; the loop then looks at "/s/a" and at the whole path.
    qsizetype skip = QStringView(full).left(start).count(u'/');
    qsizetype at = 0;
    for (; skip > 0; --skip)
        at = bytes.indexOf('/', at) + 1;
    char* data = bytes.data();
    for (;;) {
        const qsizetype slash = bytes.indexOf('/', at);
        if (slash >= 0)
            data[slash] = '\0';
        const Kind kind = kindAt(data);
        // The slash goes back before the next round, which needs the longer path whole.
        if (slash >= 0)
            data[slash] = '/';
        if (kind == Kind::Link)
            return std::nullopt;
        // A plain file in the middle needs no case of its own: lstat() on the piece below it
        // fails, which gives None.
        if (kind == Kind::None || slash < 0)
            return kind; // nothing further exists, or the last piece is looked at
        at = slash + 1;
    }
}

bool StorePaths::crossesLink(const QString& root, const QString& path)
{
    // This tests whether there is an answer, not which one: a missing path yields an engaged
    // Kind::None and so crosses no link.
    return !kindBelow(root, path);
}

StorePaths::Kind StorePaths::kindOf(const QString& path)
{
    return kindAt(native(path).constData());
}

std::optional<QByteArray> StorePaths::readRegular(int dir, const QString& name, std::optional<qint64> limit,
                                                  std::optional<unsigned> tightenTo, struct stat* seen)
{
    // O_NONBLOCK keeps a planted FIFO from blocking the open; the kind is checked right after.
    const int fd = ::openat(dir, native(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // The status comes from the open descriptor, so the file checked is the file read, even if the
    // name is given to another one meanwhile. A file of exactly `limit` bytes passes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (limit && st.st_size > *limit)) {
        ::close(fd);
        return std::nullopt;
    }
    // Not ours to change when another user owns it: read it all the same.
    if (tightenTo && (st.st_mode & 077) != 0)
        ::fchmod(fd, *tightenTo);
    QFile file;
    // From a successful open on, `file` owns the descriptor and closes it on each later return.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Under a limit, one byte past it is read so that a file grown since fstat is refused too.
    QByteArray bytes = limit ? file.read(*limit + 1) : file.readAll();
    if ((limit && bytes.size() > *limit) || file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (seen)
        *seen = st;
    return bytes;
}

int StorePaths::openFolder(int dir, const QString& name)
{
    return ::openat(dir, native(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QStringList StorePaths::names(int dir)
{
    QStringList found;
    // closedir() closes the descriptor it was built on, so a duplicate is handed over and the
    // caller's `dir` stays open. Both share one read position, hence the rewind before listing.
    const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return found;
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return found;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..")
            found.append(name);
    }
    ::closedir(listing);
    return found;
}

std::optional<QByteArray> StorePaths::read(const QString& root, const QString& path)
{
    const auto pieces = below(root, path);
    if (!pieces)
        return std::nullopt;
    // No O_NOFOLLOW here, because the root may be a link; the pieces below it are opened with the
    // flag.
    StorePaths::Descriptor dir(::open(native(clean(root)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return std::nullopt;
    // Stops before the last piece, which readRegular() opens: for "a/b/c" only "a" and "b" are
    // opened here.
    for (qsizetype i = 0; i + 1 < pieces->size(); ++i) {
        const int next =
            ::openat(dir.fd, native(pieces->at(i)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // `next` was opened relative to the old folder, so that one can be closed only now. A
        // failed open stores -1, which the destructor leaves alone.
        dir.reset(next);
        if (dir.fd < 0)
            return std::nullopt;
    }
    return readRegular(dir.fd, pieces->last());
}

Result<> StorePaths::makeFolders(const QString& root, const QString& folder)
{
    const QString base = clean(root);
    // Asking for the root itself ends here with success, since below() has no pieces for it.
    if (Result<> made = makeRoot(base); !made || clean(folder) == base)
        return made;
    const auto pieces = below(base, folder);
    if (!pieces)
        return failed(QStringLiteral("it isn't inside the store"));
    QString current = base;
    for (const QString& piece : *pieces) {
        current += u'/' + piece;
        Kind kind = kindOf(current);
        if (kind == Kind::None) {
            // Another process may win the race to create the folder. Looking again afterwards
            // decides, so a link or a file that got there first is still refused.
            if (::mkdir(native(current).constData(), 0777) != 0 && errno != EEXIST)
                return failed(systemError());
            kind = kindOf(current);
        }
        if (kind == Kind::Link)
            return failed(QStringLiteral("'%1' is a symbolic link").arg(piece));
        if (kind != Kind::Folder)
            return failed(QStringLiteral("'%1' isn't a folder").arg(piece));
    }
    return {};
}

Result<> StorePaths::writeAtomically(const QString& root, const QString& file, const QByteArray& bytes)
{
    const QString target = clean(file);
    const QString parent = QFileInfo(target).path();
    if (below(root, target)) {
        if (Result<> made = makeFolders(root, parent); !made)
            return made;
        // The saver would write through a link to wherever it points; replace the link instead.
        if (kindOf(target) == Kind::Link && ::unlink(native(target).constData()) != 0)
            return failed(systemError());
    } else if (!QDir().mkpath(parent))
        return failed(QStringLiteral("couldn't create its folder"));
    QSaveFile saver(target);
    // Unbuffered, so a write cut short (a full disk) shows in what write() answers: a buffered
    // one is flushed by commit(), which takes a short write for a whole one.
    if (!saver.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || saver.write(bytes) != bytes.size()
        || !saver.commit()) {
        // The reason is taken before cancelWriting() touches the saver again.
        const QString why = saver.errorString();
        saver.cancelWriting();
        return failed(why);
    }
    return {};
}

Result<> StorePaths::writeSwapping(const QString& root, const QString& file, const QByteArray& bytes)
{
    const QString target = clean(file);
    const QFileInfo info(target);
    // A swap needs a plain file already at the target, in a folder reached without links. The
    // first write of a file therefore goes the atomic way.
    if (!below(root, target) || kindOf(target) != Kind::File || crossesLink(root, info.path()))
        return writeAtomically(root, file, bytes);
    // The spare sits in the target's own folder, as a rename can't cross file systems:
    // "/s/a/state.json" gets "/s/a/.state.json.spare".
    const QString spare = info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".spare");
    const QByteArray sparePath = native(spare);
    // A link planted as the spare is refused by O_NOFOLLOW; anything else there is rewritten.
    const Descriptor out(::open(sparePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd < 0 || !writeAll(out.fd, bytes)) {
        // When the open itself failed, what stands at that name was not written here and is left
        // in place.
        if (out.fd >= 0)
            ::unlink(sparePath.constData());
        return writeAtomically(root, file, bytes);
    }
    // After the exchange the spare holds the previous bytes. It stays for the next call, which
    // truncates and refills it.
    if (::renameat2(AT_FDCWD, sparePath.constData(), AT_FDCWD, native(target).constData(), RENAME_EXCHANGE) != 0) {
        ::unlink(sparePath.constData());
        return writeAtomically(root, file, bytes);
    }
    return {};
}

bool StorePaths::remove(const QString& path)
{
    switch (kindOf(path)) {
    case Kind::None:
        return true;
    case Kind::Folder:
        // Qt removes links met inside the tree as links; only the top needed checking.
        return QDir(path).removeRecursively();
    default:
        // A file that vanished after kindOf() looked still counts as removed.
        return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
    }
}

Result<> StorePaths::copyNew(const QString& source, const QString& target)
{
    const Descriptor in(::open(native(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0)
        return failed(systemError());
    if (!S_ISREG(status.st_mode))
        return failed(QStringLiteral("it isn't a plain file"));
    const QByteArray out = native(target);
    // O_EXCL fails on anything already there, a link included, so undo() can only delete a file
    // this call created.
    const Descriptor to(
        ::open(out.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777));
    if (to.fd < 0)
        return failed(systemError());
    const auto undo = [&] {
        // The text is fetched first, because unlink() may overwrite errno.
        const QString why = systemError();
        ::unlink(out.constData());
        return failed(why);
    };
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return undo();
        if (got == 0)
            break;
        // write() may take less than asked: if 40000 of 65536 bytes go out, the next round starts
        // at 40000 with 25536 left.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to.fd, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return undo();
            done += put;
        }
    }
    // Set after the last write, which would otherwise move the modification time on. The sync that
    // follows lets moveNew() delete the original knowing the copy's bytes were flushed.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(to.fd, times) != 0 || ::fsync(to.fd) != 0)
        return undo();
    return {};
}

Result<> StorePaths::moveNew(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace flag: a hard link refuses an existing target too.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return {};
        }
        // Across file systems, or where hard links aren't permitted, copying is still possible.
        // Other errors, such as EEXIST for a taken target, are final.
        if (errno != EXDEV && errno != EPERM)
            return failed(systemError());
    } else if (errno != EXDEV)
        return failed(systemError());
    if (Result<> copied = copyNew(from, to); !copied)
        return copied;
    // If the original can't be removed, the copy goes instead, so the file doesn't end up in both
    // places.
    if (::unlink(source.constData()) != 0) {
        const QString why = systemError();
        ::unlink(target.constData());
        return failed(why);
    }
    return {};
}

bool StorePaths::writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            // An interrupted write put nothing out, so the same bytes are tried again; a short one
            // moves `data` and `left` on by what was taken.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

QString StorePaths::systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace merrowby
