#include "core/system/FileAccess.h"

#include "core/grants/PickedFiles.h"
#include "core/messaging/DeviceFiles.h"
#include "core/pictures/Markup.h"
#include "core/platform/FileInput.h"
#include "core/process/Sandbox.h"
#include "core/store/FileOps.h"
#include "core/store/KeptFiles.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace merrowby {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isFolder(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// An open descriptor closed when it goes out of scope.
struct Descriptor {
    int fd;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

inline constexpr int maxSaveAttempts = 100; // names taken meanwhile before a save gives up

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

FileAccess::FileAccess() : picked(PickedFiles::shared()) {}

std::optional<QString> FileAccess::readable(const QString& path, bool orFolder) const
{
    // A NUL would cut the path short on its way to the system.
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return std::nullopt;
    // A reference is answered by its own folder, and that answer is final.
    std::optional<QString> referenced;
    if (DeviceFiles::isReceived(path))
        referenced = DeviceFiles::resolve(path, received);
    else if (path.startsWith(QStringLiteral("drawings/")))
        referenced = Markup::resolve(path, drawings);
    else if (KeptFiles::isKept(path))
        referenced = KeptFiles::resolve(path, kept);
    else {
        QString expanded = path;
        if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/")))
            expanded = QDir::homePath() + expanded.mid(1);
        // A relative path would depend on where the program happens to run.
        if (!QDir::isAbsolutePath(expanded))
            return std::nullopt;
        const std::optional<QString> candidate = FileOps::realPath(expanded);
        if (!candidate)
            return std::nullopt;
        const bool regular = isRegularFile(*candidate);
        if (!regular && !(orFolder && isFolder(*candidate)))
            return std::nullopt;
        if (regular && app && picked && picked->contains(*app, *candidate, QDateTime::currentDateTimeUtc()))
            return candidate;
        // The denied places that enclose the file; a chosen root opens them only from inside.
        QStringList hits;
        for (const QString& denied : SandboxPolicy::denied(QDir::homePath())) {
            const QString real = QDir::cleanPath(SandboxPolicy::real(denied));
            if (*candidate == real || candidate->startsWith(withSlash(real)))
                hits << real;
        }
        QStringList roots;
        if (!tmp.isEmpty())
            roots << tmp;
        for (auto it = folders.cbegin(); it != folders.cend(); ++it)
            roots << it.value();
        for (const QString& root : roots) {
            const std::optional<QString> base = FileOps::realPath(root);
            if (!base || !candidate->startsWith(withSlash(*base)))
                continue;
            if (std::all_of(hits.begin(), hits.end(),
                            [&](const QString& hit) { return hit == *base || base->startsWith(withSlash(hit)); }))
                return candidate;
        }
        return std::nullopt;
    }
    if (!referenced || !isRegularFile(*referenced))
        return std::nullopt;
    return referenced;
}

bool FileAccess::isInside(const QString& path, const QString& folder)
{
    return FileOps::isInside(path, folder);
}

std::optional<QString> FileAccess::folderKey(const QString& path) const
{
    const QString resolved = FileInput::canonical(path);
    std::optional<QString> best;
    qsizetype bestLength = -1;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        const qsizetype length = QDir::cleanPath(it.value()).size();
        if (length > bestLength && isInside(resolved, it.value())) {
            best = it.key();
            bestLength = length;
        }
    }
    return best;
}

QString FilesSave::save(const QString& data, const QString& folder, const QString& name, const FileAccess& access)
{
    const std::optional<QString> safe = FilesSave::plainName(name);
    if (!safe)
        throw CapabilityFailure(QStringLiteral("'") + name
                                + QStringLiteral("' isn't a plain file name (no '/', '..', '~' or leading '.')"));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Couldn't make the folder '") + QDir::cleanPath(folder).section(u'/', -1)
                    + QStringLiteral("': ") + systemError(errno ? errno : EACCES));
    const auto refused = [] { return CapabilityFailure(QStringLiteral("Refused to save outside the chosen folder")); };
    // Everything below goes through one descriptor of the folder's canonical path, so a link
    // swapped in for the folder or one of its parents meanwhile leads nowhere else.
    const std::optional<QString> canonical = FileOps::realPath(folder);
    if (!canonical)
        throw refused();
    const Descriptor dir(
        ::open(QFile::encodeName(*canonical).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.fd < 0)
        throw refused();
    const auto failure = [&](const QString& file, int code) {
        return Error(QStringLiteral("Couldn't save '") + file + QStringLiteral("': ") + systemError(code));
    };

    // Asked before anything is written: data that names the destination itself is a text to save,
    // not an empty file to copy onto itself.
    const std::optional<QString> source = access.readable(data);
    // Written whole under a hidden temporary name beside the destination, then renamed into
    // place without replacing anything: no one ever sees a partial file under the name. The
    // temporary name is short whatever the name is, so a name of the longest length still saves.
    const QByteArray temporary = QFile::encodeName(
        QStringLiteral(".merrowby-save-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part"));
    const Descriptor out(
        ::openat(dir.fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0)
        throw failure(*safe, errno);
    const auto abandon = [&](int code) {
        ::unlinkat(dir.fd, temporary.constData(), 0);
        return failure(*safe, code);
    };
    if (source) {
        // Non-blocking, so a fifo put in the file's place never holds the save up; it is refused.
        const Descriptor in(
            ::open(QFile::encodeName(*source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (in.fd < 0)
            throw abandon(errno);
        if (::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode))
            throw abandon(EINVAL);
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw abandon(errno);
            if (got == 0)
                break;
            if (!writeAll(out.fd, buffer.data(), got))
                throw abandon(errno);
        }
    } else {
        const QByteArray bytes = data.toUtf8();
        if (!writeAll(out.fd, bytes.constData(), bytes.size()))
            throw abandon(errno);
    }
    if (::fsync(out.fd) != 0)
        throw abandon(errno);

    // The first free name; one taken between the look and the rename moves on to the next.
    for (int attempt = 0; attempt < maxSaveAttempts; ++attempt) {
        const QString destination = FileOps::free(*safe, *canonical);
        if (!FileAccess::isInside(destination, *canonical))
            throw abandon(EINVAL);
        const QByteArray target = QFile::encodeName(destination.section(u'/', -1));
        if (::renameat2(dir.fd, temporary.constData(), dir.fd, target.constData(), RENAME_NOREPLACE) == 0)
            return destination;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            throw abandon(errno);
        // A file system without the no-replace flag: a hard link refuses a taken name too.
        if (::linkat(dir.fd, temporary.constData(), dir.fd, target.constData(), 0) == 0) {
            ::unlinkat(dir.fd, temporary.constData(), 0);
            return destination;
        }
        if (errno != EEXIST)
            throw abandon(errno);
    }
    ::unlinkat(dir.fd, temporary.constData(), 0);
    throw refused();
}

} // namespace merrowby
