#include "core/store/PickedCopies.h"

#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <fcntl.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

constexpr qint64 pickedLifetime = 24 * 60 * 60;

// The time the entry was made, without following a link; none when unreadable.
std::optional<qint64> madeAt(const QString& path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status)
        != 0)
        return std::nullopt;
    if (status.stx_mask & STATX_BTIME)
        return qint64(status.stx_btime.tv_sec);
    if (status.stx_mask & STATX_MTIME)
        return qint64(status.stx_mtime.tv_sec);
    return std::nullopt;
}

} // namespace

FileInput::CopiedIn FileInput::copyIn(const QList<QUrl>& urls, const QString& destination, const QStringList& accept,
                                      int max, std::optional<double> maxMB, const QStringList& protectedFolders)
{
    const Screened screened = screen(urls, accept, max, maxMB, protectedFolders);
    CopiedIn result;
    result.skipped = screened.skipped;
    const QString root = StorePaths::clean(destination);
    for (const QString& source : screened.accepted) {
        const QString name = source.mid(source.lastIndexOf(u'/') + 1);
        const QString folder =
            root + QStringLiteral("/picked/") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString copy = folder + u'/' + name;
        if (StorePaths::makeFolders(root, folder) && StorePaths::copyNew(source, copy))
            result.copies << copy;
        else
            result.skipped.append({name, QStringLiteral("couldn't be copied")});
    }
    return result;
}

void FileInput::cleanPicked(const QString& folder, const QDateTime& now)
{
    const QString picked = StorePaths::clean(folder) + QStringLiteral("/picked");
    if (StorePaths::kindOf(picked) != StorePaths::Kind::Folder)
        return;
    const StorePaths::Descriptor dir(StorePaths::openFolder(AT_FDCWD, picked));
    if (dir.fd < 0)
        return;
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    for (const QString& name : StorePaths::names(dir.fd)) {
        const QString entry = picked + u'/' + name;
        if (nowSeconds - madeAt(entry).value_or(nowSeconds) > pickedLifetime)
            StorePaths::remove(entry);
    }
}

} // namespace merrowby
