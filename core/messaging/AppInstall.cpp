#include "core/messaging/AppInstall.h"

#include <QDir>
#include <QFileInfo>

namespace merrowby::AppInstall {

namespace {

const QString program = QStringLiteral("merrowby");

QString advice()
{
    return QStringLiteral("Open the newest Merrowby, or run scripts/install in the Merrowby repo, then call the tool "
                          "again.");
}

} // namespace

QString appURL(const QString& home)
{
    return QDir(home).filePath(QStringLiteral(".local/bin/") + program);
}

QStringList appURLs(const QString& home)
{
    return {appURL(home), QStringLiteral("/usr/local/bin/") + program};
}

std::optional<QString> installed(const QString& home, const std::function<bool(const QString& path)>& exists)
{
    for (const QString& candidate : appURLs(home))
        if (exists(candidate))
            return candidate;
    return std::nullopt;
}

Launch launch(bool installedExists, const std::optional<BuildStamp>& installed, const std::optional<BuildStamp>& own,
              const QString& path)
{
    if (!installedExists)
        return Launch::refuse(
            QStringLiteral("Merrowby isn't running and isn't in /usr/local/bin or ~/.local/bin. Download it from ")
            + QLatin1StringView(siteHost)
            + QStringLiteral(", install it there and open it, then call the tool again. (Working on Merrowby itself: "
                             "run scripts/install.)"));
    if (!own)
        return Launch::open();
    if (!installed)
        return Launch::refuse(QStringLiteral("Merrowby isn't running, and the copy at ") + path
                              + QStringLiteral(" has no build stamp, so it's older than this bridge (")
                              + own->shortCommit() + QStringLiteral("). ") + advice());
    if (installed->commitTime >= own->commitTime)
        return Launch::open();
    return Launch::refuse(QStringLiteral("Merrowby isn't running, and the copy at ") + path + QStringLiteral(" (")
                          + installed->shortCommit() + QStringLiteral(") is older than this bridge (")
                          + own->shortCommit() + QStringLiteral("), so it wasn't opened. ") + advice());
}

QString beside(const QString& executable)
{
    return QFileInfo(executable).dir().filePath(program);
}

QString stampPath(const QString& executable)
{
    return QDir::cleanPath(QFileInfo(executable).path() + QStringLiteral("/../share/merrowby/build-stamp.json"));
}

QString shown(const QString& path, const QString& home)
{
    const QString folder = QDir::cleanPath(home);
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        return path;
    if (path == folder)
        return QStringLiteral("~");
    if (path.startsWith(folder + u'/'))
        return u'~' + path.sliced(folder.size());
    return path;
}

} // namespace merrowby::AppInstall
