#include "core/store/PrivateFile_p.h"
#include "core/store/StorePaths_p.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace merrowby {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

std::optional<QByteArray> PrivateFile::read(const QString& root, const QString& file)
{
    const QString path = StorePaths::clean(file);
    if (StorePaths::crossesLink(root, path))
        return std::nullopt;
    // A link planted at the file itself is not read (nor tightened) either.
    return StorePaths::readRegular(AT_FDCWD, path, std::nullopt, mode);
}

bool PrivateFile::write(const QString& root, const QString& file, const QByteArray& bytes)
{
    const QString path = StorePaths::clean(file);
    const QString folder = QFileInfo(path).path();
    if (!StorePaths::below(root, path) || !StorePaths::makeFolders(root, folder).ok())
        return false;
    // mkstemp creates the file with mode 0600 whatever the umask.
    QByteArray temporary = native(folder + QStringLiteral("/.private-XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::fchmod(fd, mode) == 0 && StorePaths::writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), native(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}
} // namespace merrowby
