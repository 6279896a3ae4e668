#include "core/store/TempFiles.h"

#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace merrowby {

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// A name directly in the folder: never a path, nor the folder itself or its parent.
bool isFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

// The folder opened without following a link in its own place (what leads to it is the
// program's own); -1 with errno set when it is a link, anything but a folder or missing.
int openOwn(const QString& folder)
{
    const QFileInfo path(StorePaths::clean(folder));
    const int parent = ::open(native(path.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return -1;
    const int fd = StorePaths::openFolder(parent, path.fileName());
    const int error = errno;
    ::close(parent);
    errno = error;
    return fd;
}

// Makes the folder and its missing parents, each new one for the owner only, and opens it; the
// folder itself is tightened to that when it exists already (what its owner may not do stays
// so). The caller closes what it gets.
Result<int> makeFolder(const QString& folder)
{
    const QString path = StorePaths::clean(folder);
    QStringList missing;
    QString current = path;
    while (StorePaths::kindOf(current) == StorePaths::Kind::None) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& piece : missing)
        if (::mkdir(native(piece).constData(), folderMode) != 0 && errno != EEXIST)
            return failed(StorePaths::systemError());
    // A link planted in the folder's place would carry the write elsewhere.
    const int fd = openOwn(path);
    if (fd < 0) {
        // Told by what is there, not by errno: a link opened as a folder without following it
        // fails as "not a folder".
        const QString why = StorePaths::systemError();
        const StorePaths::Kind kind = StorePaths::kindOf(path);
        if (kind == StorePaths::Kind::Link)
            return failed(QStringLiteral("'%1' is a symbolic link").arg(path));
        if (kind == StorePaths::Kind::File || kind == StorePaths::Kind::Other)
            return failed(QStringLiteral("'%1' isn't a folder").arg(path));
        return failed(why);
    }
    // Tightened, never loosened: a folder its owner made read-only stays so.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || ::fchmod(fd, status.st_mode & folderMode) != 0) {
        const QString why = StorePaths::systemError();
        ::close(fd);
        return failed(why);
    }
    return fd;
}

} // namespace

void TempFiles::clean(const QString& folder, double olderThan, const QDateTime& now)
{
    // Nothing is removed through a link planted in the folder's place.
    if (StorePaths::kindOf(StorePaths::clean(folder)) != StorePaths::Kind::Folder)
        return;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.'))
            continue;
        // A link's own time counts, never its target's.
        struct stat status {};
        const bool known = ::lstat(QFile::encodeName(entry.filePath()).constData(), &status) == 0;
        const double modified = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
        const double age = known ? double(now.toMSecsSinceEpoch()) / 1000 - modified : 0;
        if (age > olderThan)
            StorePaths::remove(entry.filePath());
    }
}

Result<QString> TempFiles::writePrivate(const QString& folder, const QString& name, const QByteArray& bytes)
{
    if (!isFileName(name))
        return failed(QStringLiteral("'%1' isn't a file name").arg(name));
    Result<int> made = makeFolder(folder);
    if (!made)
        return failed(made.error());
    const StorePaths::Descriptor dir(*made);
    // Created new beside the target and renamed over it, all within the folder opened above: the
    // rename replaces a link at the name, never follows it.
    QByteArray temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 16; ++tries) {
        temporary = native(QStringLiteral(".write-%1")
                               .arg(qulonglong(QRandomGenerator::system()->generate64()), 16, 16, QLatin1Char('0')));
        fd = ::openat(dir.fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failed(StorePaths::systemError());
    // fchmod: the mode whatever the umask.
    const bool written = ::fchmod(fd, fileMode) == 0 && StorePaths::writeAll(fd, bytes);
    const QString why = written ? QString() : StorePaths::systemError();
    if (::close(fd) != 0 || !written
        || ::renameat(dir.fd, temporary.constData(), dir.fd, native(name).constData()) != 0) {
        const QString reason = why.isEmpty() ? StorePaths::systemError() : why;
        ::unlinkat(dir.fd, temporary.constData(), 0);
        return failed(reason);
    }
    return StorePaths::clean(folder) + u'/' + name;
}

Result<QString> TempFiles::createPrivate(const QString& folder, const QString& name)
{
    if (!isFileName(name))
        return failed(QStringLiteral("'%1' isn't a file name").arg(name));
    Result<int> made = makeFolder(folder);
    if (!made)
        return failed(made.error());
    const StorePaths::Descriptor dir(*made);
    const int fd =
        ::openat(dir.fd, native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (fd < 0)
        return failed(StorePaths::systemError());
    // fchmod: the mode whatever the umask.
    const bool tightened = ::fchmod(fd, fileMode) == 0;
    const QString why = tightened ? QString() : StorePaths::systemError();
    ::close(fd);
    if (!tightened) {
        ::unlinkat(dir.fd, native(name).constData(), 0);
        return failed(why);
    }
    return StorePaths::clean(folder) + u'/' + name;
}

std::optional<TempFiles::Kept> TempFiles::read(const QString& folder, const QString& name, qint64 limit)
{
    if (!isFileName(name))
        return std::nullopt;
    const StorePaths::Descriptor dir(openOwn(folder));
    if (dir.fd < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<QByteArray> bytes = StorePaths::readRegular(dir.fd, name, limit, std::nullopt, &status);
    if (!bytes)
        return std::nullopt;
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return Kept{std::move(*bytes), QDateTime::fromMSecsSinceEpoch(modified)};
}

void TempFiles::keepNewest(const QString& folder, qsizetype count)
{
    const StorePaths::Descriptor dir(openOwn(folder));
    if (dir.fd < 0)
        return;
    struct Entry {
        QString name;
        struct timespec changed;
    };
    std::vector<Entry> entries;
    QStringList names = StorePaths::names(dir.fd);
    names.sort();
    for (const QString& name : std::as_const(names)) {
        // A link's own status, never its target's.
        struct stat status {};
        if (::fstatat(dir.fd, native(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode))
            continue;
        entries.push_back({name, status.st_mtim});
    }
    if (qsizetype(entries.size()) <= count)
        return;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.changed.tv_sec != b.changed.tv_sec ? a.changed.tv_sec > b.changed.tv_sec
                                                    : a.changed.tv_nsec > b.changed.tv_nsec;
    });
    for (size_t i = size_t(std::max<qsizetype>(count, 0)); i < entries.size(); ++i)
        ::unlinkat(dir.fd, native(entries[i].name).constData(), 0);
}

} // namespace merrowby
