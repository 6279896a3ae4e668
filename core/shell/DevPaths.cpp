/*
 * Picks between a path in the install tree and one in the source tree by testing what exists on
 * disk. The overloads with parameters hold the rule and depend on nothing but their arguments and
 * the disk; those without pass in this process's program folder and the recorded source root.
 */
#include "core/shell/DevPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace merrowby {

namespace DevPaths {

const QString& sourceRoot()
{
    static const QString root = QStringLiteral(MERROWBY_SOURCE_ROOT);
    return root;
}

QString examplesFolder(const QString& programFolder, const QString& sourceRoot)
{
    // Resolved as text: "/opt/m/bin" gives "/opt/m/share/merrowby/examples". An empty
    // programFolder would make the path start at the file system root, hence the emptiness test
    // below.
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/merrowby/examples"));
    if (!programFolder.isEmpty() && QFileInfo(installed).isDir())
        return installed;
    return QDir(sourceRoot).filePath(QStringLiteral("examples"));
}

// The first call fixes the answer for the whole process, so a call made before the application
// object exists keeps the source tree's folder even afterwards.
const QString& examplesFolder()
{
    // A process without an application (a test, a tool) has no program folder to look beside.
    static const QString folder =
        examplesFolder(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(), sourceRoot());
    return folder;
}

QStringList exampleFiles(const QString& folder)
{
    const QDir dir(folder);
    // Every entry, hidden ones too, without descending.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList kept;
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(".json")) && name.size() > 5)
            kept.append(name);
    // Plain code-point order, not the locale's: "A" before "a" before "b".
    std::sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    QStringList files;
    for (const QString& name : kept)
        files.append(dir.filePath(name));
    return files;
}

QStringList exampleFiles()
{
    return exampleFiles(examplesFolder());
}

QString iconFile(const QString& programFolder, const QString& sourceRoot)
{
    const QString installed =
        QDir::cleanPath(programFolder + QStringLiteral("/../share/icons/hicolor/scalable/apps/merrowby.svg"));
    if (!programFolder.isEmpty() && QFileInfo(installed).isFile())
        return installed;
    return QDir(sourceRoot).filePath(QStringLiteral("share/merrowby.svg"));
}

// Not cached, unlike examplesFolder: each call looks at the disk again.
QString iconFile()
{
    return iconFile(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(), sourceRoot());
}

} // namespace DevPaths
} // namespace merrowby
