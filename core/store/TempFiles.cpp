#include "core/store/TempFiles.h"

#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Makes the folder and its missing parents, each new one for the owner only; the folder itself
// is tightened to that when it exists already.
Result<> makeFolder(const QString& folder)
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
    if (StorePaths::kindOf(path) == StorePaths::Kind::Link)
        return failed(QStringLiteral("'%1' is a symbolic link").arg(path));
    if (StorePaths::kindOf(path) != StorePaths::Kind::Folder)
        return failed(QStringLiteral("'%1' isn't a folder").arg(path));
    if (::chmod(native(path).constData(), folderMode) != 0)
        return failed(StorePaths::systemError());
    return {};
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
    if (Result<> made = makeFolder(folder); !made)
        return failed(made.error());
    const QString dir = StorePaths::clean(folder);
    const QString path = dir + u'/' + name;
    // mkstemp makes the file 0600 whatever the umask; the rename replaces a link, never follows it.
    QByteArray temporary = native(dir + QStringLiteral("/.write-XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(StorePaths::systemError());
    const bool written = ::fchmod(fd, fileMode) == 0 && StorePaths::writeAll(fd, bytes);
    const QString why = written ? QString() : StorePaths::systemError();
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), native(path).constData()) != 0) {
        const QString reason = why.isEmpty() ? StorePaths::systemError() : why;
        ::unlink(temporary.constData());
        return failed(reason);
    }
    return path;
}

} // namespace merrowby
