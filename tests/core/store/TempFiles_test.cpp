// A new private file for a writer that opens it by path: owner-only modes whatever the umask,
// and never an existing entry or a link.

#include "core/store/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

// lstat reads a link's own mode, not its target's. The mask drops the file type and keeps the
// permission bits; if the call fails, the zeroed struct gives 0, which matches none of the
// expected modes.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace

TEST(TempFilesCreate, ANewEmptyFileForTheOwnerInAFolderForTheOwner)
{
    QTemporaryDir dir;
    // With no umask the requested bits all get through, so the owner-only modes must come from the
    // call itself. The mask belongs to the whole process and is put back before the first
    // assertion that can leave the test.
    const mode_t mask = ::umask(0);
    const QString folder = dir.filePath("recordings/tea");
    const Result<QString> made = TempFiles::createPrivate(folder, "recording-A.m4a");
    ::umask(mask);
    ASSERT_TRUE(made) << made.error().toStdString();
    EXPECT_EQ(*made, folder + "/recording-A.m4a");
    EXPECT_EQ(QFile(*made).size(), 0);
    EXPECT_EQ(modeOf(*made), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(dir.filePath("recordings")), mode_t(0700));
}

TEST(TempFilesCreate, RefusesWhatIsThereAndNamesThatArentNames)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("tmp");
    ASSERT_TRUE(TempFiles::createPrivate(folder, "a.m4a"));
    EXPECT_FALSE(TempFiles::createPrivate(folder, "a.m4a"));
    // The link's target doesn't exist, so opening through the link would create it.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), folder + "/b.m4a"));
    EXPECT_FALSE(TempFiles::createPrivate(folder, "b.m4a"));
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
    ASSERT_TRUE(QFile::link(dir.filePath("other"), dir.filePath("linked")));
    // Giving the link a real folder to lead to means the refusal isn't just a missing target.
    QDir().mkpath(dir.filePath("other"));
    EXPECT_FALSE(TempFiles::createPrivate(dir.filePath("linked"), "c.m4a"));
    for (const char* name : {"", ".", "..", "sub/c.m4a"})
        EXPECT_FALSE(TempFiles::createPrivate(folder, name)) << name;
    EXPECT_EQ(QDir(dir.filePath("other")).entryList(QDir::Files), QStringList());
}

} // namespace merrowby
