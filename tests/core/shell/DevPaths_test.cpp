// The examples folder of an installed program or of the source tree, and its listing: only the
// names ending in exactly ".json", directly inside, in plain code-point order.

#include "core/shell/DevPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("{}");
}

QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << QFileInfo(path).fileName();
    return out;
}

TEST(DevPathsTest, ListsOnlyJSONEntriesDirectlyInsideInPlainOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"b.json", "a.json", "A.json", "_z.json", "c.JSON", "d.json.txt", "notes.txt", ".json",
                             ".hidden.json", "é.json"})
        touch(dir.filePath(QString::fromUtf8(name)));
    // A folder so named is an entry like any other; what lies inside folders is not listed.
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.json"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    touch(dir.filePath("sub/inside.json"));

    const QStringList files = DevPaths::exampleFiles(dir.path());
    // Code points: "." before upper case before "_" before lower case before "é".
    EXPECT_EQ(names(files),
              QStringList({".hidden.json", "A.json", "_z.json", "a.json", "b.json", "folder.json", "é.json"}));
    for (const QString& path : files)
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
}

TEST(DevPathsTest, AFolderThatIsMissingOrUnreadableListsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(DevPaths::exampleFiles(dir.filePath("missing")).isEmpty());
    touch(dir.filePath("plain-file"));
    EXPECT_TRUE(DevPaths::exampleFiles(dir.filePath("plain-file")).isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkpath("locked"));
    touch(dir.filePath("locked/one.json"));
    QFile::setPermissions(dir.filePath("locked"), QFileDevice::WriteOwner);
    // Root reads any folder whatever its modes.
    if (!QFileInfo(dir.filePath("locked")).isReadable()) {
        EXPECT_TRUE(DevPaths::exampleFiles(dir.filePath("locked")).isEmpty());
    }
    QFile::setPermissions(dir.filePath("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DevPathsTest, AnInstalledProgramsExamplesComeBeforeTheSourceTrees)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("source");
    ASSERT_TRUE(QDir().mkpath(source + "/examples"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("prefix/bin")));
    // Without the installed folder the source tree's is used, there or not.
    EXPECT_EQ(DevPaths::examplesFolder(dir.filePath("prefix/bin"), source), source + "/examples");
    EXPECT_EQ(DevPaths::examplesFolder(dir.filePath("prefix/bin"), dir.filePath("elsewhere")),
              dir.filePath("elsewhere/examples"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("prefix/share/merrowby/examples")));
    EXPECT_EQ(DevPaths::examplesFolder(dir.filePath("prefix/bin"), source),
              QDir::cleanPath(dir.filePath("prefix/share/merrowby/examples")));
    // A file in its place is no folder.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("other/bin")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("other/share/merrowby")));
    touch(dir.filePath("other/share/merrowby/examples"));
    EXPECT_EQ(DevPaths::examplesFolder(dir.filePath("other/bin"), source), source + "/examples");
}

TEST(DevPathsTest, ThisBuildFindsTheRepositorysExamples)
{
    EXPECT_EQ(QFileInfo(DevPaths::sourceRoot()).canonicalFilePath(),
              QFileInfo(QStringLiteral(MERROWBY_SOURCE_DIR)).canonicalFilePath());
    EXPECT_EQ(QFileInfo(DevPaths::examplesFolder()).canonicalFilePath(),
              QFileInfo(QStringLiteral(MERROWBY_SOURCE_DIR "/examples")).canonicalFilePath());
    EXPECT_TRUE(names(DevPaths::exampleFiles()).contains("water.json"));
}

} // namespace
} // namespace merrowby
