// Where the store lives. Kept apart from the rest of the store so that the command-line tools,
// which only read a file or two of it, link no more than this.

#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

#include <QDir>

namespace merrowby {

namespace {

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // The base-directory rules ignore a relative XDG_DATA_HOME.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return StorePaths::clean(xdg);
    return StorePaths::clean(QDir::homePath() + QStringLiteral("/.local/share"));
}

} // namespace

QString StoreFiles::defaultRoot()
{
    return dataHome() + QStringLiteral("/Merrowby");
}

QString StoreFiles::legacyRoot()
{
    return dataHome() + QStringLiteral("/Pellinor");
}

} // namespace merrowby
