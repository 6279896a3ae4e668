#include "core/grants/PickedFiles.h"
#include "core/store/KeptFiles.h"
#include "core/store/TempFiles.h"
#include "core/system/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace merrowby {
namespace {

// A home folder and a store of their own for each test, with folders an app may use.
class FileAccessTest : public ::testing::Test {
protected:
    FileAccessTest() : home(qgetenv("HOME")), data(qgetenv("XDG_DATA_HOME")), top(QDir(dir.path()).canonicalPath())
    {
        qputenv("HOME", QFile::encodeName(top + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(top + "/data"));
        QDir().mkpath(top + "/home");
        QDir().mkpath(top + "/data/Merrowby/tmp/notes");
        access.tmp = top + "/data/Merrowby/tmp/notes";
        access.folders = {{"docs", top + "/home/Documents"}};
        access.received = top + "/data/Merrowby/received/notes";
        access.drawings = top + "/data/Merrowby/apps/notes/drawings";
        access.kept = top + "/data/Merrowby/files/notes";
        access.picked = std::make_shared<PickedFiles>();
        access.app = QStringLiteral("notes");
    }
    ~FileAccessTest() override
    {
        qputenv("HOME", home);
        if (data.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", data);
    }

    QString put(const QString& relative, const QByteArray& bytes = "x")
    {
        const QString path = top + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    void link(const QString& target, const QString& relative)
    {
        const QString at = top + u'/' + relative;
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    }

    QTemporaryDir dir;
    QByteArray home, data;
    QString top;
    FileAccess access;
};

TEST_F(FileAccessTest, ReferencesResolveOnlyInTheirOwnFolder)
{
    const QString received = put("data/Merrowby/received/notes/01hzx-photo.png");
    const QString drawing = put("data/Merrowby/apps/notes/drawings/sketch.png");
    put("data/Merrowby/apps/notes/drawings/.originals/sketch.png");
    const QString keptFile = put("data/Merrowby/files/notes/f_abcdefghijklmnopqrst.txt");
    QDir().mkpath(top + "/data/Merrowby/files/notes/f_bcdefghijklmnopqrstu");
    link(top + "/home/Documents", "data/Merrowby/received/notes/docs");

    EXPECT_EQ(access.readable("received/01hzx-photo.png"), received);
    EXPECT_EQ(access.readable("drawings/sketch.png"), drawing);
    EXPECT_EQ(access.readable("files/f_abcdefghijklmnopqrst.txt"), keptFile);
    for (const char* path :
         {"received/../received/notes/01hzx-photo.png", "drawings/.originals/sketch.png",
          "files/f_bcdefghijklmnopqrstu", "received/docs", "files/notes.txt", "received/missing.png"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(access.readable(path));
    }
    // Without its folder a reference reads nothing, whatever is on disk; the answer is final.
    FileAccess bare = access;
    bare.received.reset();
    EXPECT_FALSE(bare.readable("received/01hzx-photo.png"));
}

TEST_F(FileAccessTest, ChosenFoldersAndTheTemporaryFolder)
{
    const QString note = put("home/Documents/note.txt");
    const QString capture = put("data/Merrowby/tmp/notes/capture.png");
    const QString outside = put("home/elsewhere/secret.txt");
    QDir().mkpath(top + "/home/Documents/sub");
    link(outside, "home/Documents/escape.txt");
    link(note, "home/elsewhere/into.txt");
    link(top + "/nowhere", "home/Documents/dangling.txt");
    put("data/Merrowby/apps/other/app.json");
    link(top + "/data/Merrowby/apps/other/app.json", "home/Documents/other-app.json");

    EXPECT_EQ(access.readable(note), note);
    EXPECT_EQ(access.readable(capture), capture);
    EXPECT_EQ(access.readable(top + "/home/elsewhere/into.txt"), note); // a link into a root: its target
    EXPECT_EQ(access.readable("~/Documents/note.txt"), note);
    const QString nul = note + QChar(u'\0') + QStringLiteral("x");
    for (const QString& path :
         {top + "/home/Documents", top + "/home/Documents/sub", top + "/home/Documents/escape.txt",
          top + "/home/Documents/dangling.txt", top + "/home/Documents/missing.txt",
          top + "/home/Documents/../elsewhere/secret.txt", outside, top + "/home/Documents/other-app.json",
          QStringLiteral("Documents/note.txt"), nul, QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(access.readable(path));
    }
}

TEST_F(FileAccessTest, DeniedPlacesOpenOnlyFromInside)
{
    const QString key = put("home/.ssh/id_ed25519");
    link(top + "/home/.ssh", "home/Documents/keys");
    access.folders = {{"home", top + "/home"}};
    EXPECT_FALSE(access.readable(key));
    EXPECT_EQ(access.readable(put("home/notes.txt")), top + "/home/notes.txt");
    access.folders = {{"docs", top + "/home/Documents"}};
    EXPECT_FALSE(access.readable(top + "/home/Documents/keys/id_ed25519"));
    access.folders = {{"ssh", top + "/home/.ssh"}};
    EXPECT_EQ(access.readable(key), key);
}

TEST_F(FileAccessTest, PickedFilesForThisAppOnly)
{
    const QString picked = put("home/Downloads/report.pdf");
    access.picked->grant("notes", {picked}, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(access.readable(picked), picked);
    FileAccess other = access;
    other.app = QStringLiteral("other");
    EXPECT_FALSE(other.readable(picked));
    QFile::remove(picked);
    EXPECT_FALSE(access.readable(picked));
}

TEST_F(FileAccessTest, FolderKeyTakesTheInnermostChosenFolder)
{
    put("docs/inbox/mail.txt");
    put("docs/top.txt");
    link(top + "/docs/inbox", "inbox-link");
    access.folders = {{"docs", top + "/docs"}, {"inbox", top + "/docs/inbox/"}};
    const struct {
        const char* path;
        std::optional<QString> key;
    } cases[] = {
        {"/docs/inbox/mail.txt", "inbox"}, {"/docs/top.txt", "docs"},         {"/docs/inbox", "docs"},
        {"/docs", std::nullopt},           {"/inbox-link/mail.txt", "inbox"}, {"/docsx/a.txt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(access.folderKey(top + c.path), c.key);
    }
}

TEST_F(FileAccessTest, SafeNames)
{
    const struct {
        QString name;
        std::optional<QString> safe;
    } cases[] = {
        {" report.txt \n", "report.txt"},
        {"a/b.txt", "b.txt"},
        {".env", std::nullopt},
        {"..", std::nullopt},
        {"~", std::nullopt},
        {"a~b", std::nullopt},
        {"   ", std::nullopt},
        {"a\u0001b", std::nullopt},
        {"dir/", "dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FilesSave::safeName(c.name), c.safe);
    }
}

TEST_F(FileAccessTest, SaveTakesAFreeNameAndNeverReplaces)
{
    const QString folder = top + "/home/Documents/out";
    put("home/Documents/out/report.txt", "one");
    put("home/Documents/out/report 2.txt", "two");
    EXPECT_EQ(FilesSave::save("hello", folder, "report.txt", access), folder + "/report 3.txt");
    QFile saved(folder + "/report 3.txt");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "hello");
    put("home/Documents/out/README");
    EXPECT_EQ(FilesSave::save("x", folder, "README", access), folder + "/README 2");
    link(top + "/home/elsewhere/target.txt", "home/Documents/out/planted.txt"); // dangling counts as taken
    EXPECT_EQ(FilesSave::save("x", folder, "planted.txt", access), folder + "/planted 2.txt");
    EXPECT_FALSE(QFile::exists(top + "/home/elsewhere/target.txt"));

    // Data that names a file the app may read saves a copy of it; a folder is made when missing.
    put("data/Merrowby/tmp/notes/capture.png", "PNGDATA");
    EXPECT_EQ(FilesSave::save(top + "/data/Merrowby/tmp/notes/capture.png", folder + "/new", "shot.png", access),
              folder + "/new/shot.png");
    QFile copy(folder + "/new/shot.png");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "PNGDATA");
    // A path the app may not read is saved as the text it is.
    const QString secret = put("home/.ssh/id_ed25519", "KEY");
    const QString asText = FilesSave::save(secret, folder, "key.txt", access);
    QFile text(asText);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), secret.toUtf8());
    // A text that names the very file being saved is saved as that text, not copied onto itself.
    const QString self = FilesSave::save(folder + "/self.txt", folder, "self.txt", access);
    ASSERT_EQ(self, folder + "/self.txt");
    QFile selfFile(self);
    ASSERT_TRUE(selfFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(selfFile.readAll(), self.toUtf8());

    // A name as long as a folder entry may be saves: the temporary file beside it needs no room
    // of its own in the name.
    const QString longest = QString(251, u'n') + ".txt";
    EXPECT_EQ(FilesSave::save("long", folder, longest, access), folder + '/' + longest);

    // A name with folders in front is refused, not cut down to its last part.
    for (const char* name : {"..", ".hidden", "a~b", "tab\tname", "../escape.txt", "sub/name.txt"}) {
        SCOPED_TRACE(name);
        try {
            FilesSave::save("x", folder, name, access);
            ADD_FAILURE() << "saved";
        } catch (const CapabilityFailure& failure) {
            EXPECT_EQ(failure.message,
                      QStringLiteral("'") + name + "' isn't a plain file name (no '/', '..', '~' or leading '.')");
        }
    }
    EXPECT_FALSE(QFile::exists(top + "/home/Documents/escape.txt"));
}

TEST_F(FileAccessTest, SaveCutShortLeavesNothingUnderTheName)
{
    const QString folder = top + "/home/Documents/out";
    // A child whose file size limit kills it in the middle of writing 4 MiB.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit core {
            0, 0
        }, size{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_CORE, &core);
        ::setrlimit(RLIMIT_FSIZE, &size);
        FilesSave::save(QString(4 << 20, u'x'), folder, "big.txt", access);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write wasn't cut short";
    EXPECT_FALSE(QFile::exists(folder + "/big.txt"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    // The next save of that name isn't held up by what was left.
    EXPECT_EQ(FilesSave::save("whole", folder, "big.txt", access), folder + "/big.txt");
}

TEST_F(FileAccessTest, TempCleanRemovesOnlyOldVisibleEntries)
{
    const QString folder = top + "/data/Merrowby/tmp/notes";
    const QDateTime now = QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC);
    const auto age = [&](const QString& path, qint64 seconds) {
        const struct timeval times[2] = {{time_t(2000000000 - seconds), 0}, {time_t(2000000000 - seconds), 0}};
        ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
    };
    age(put("data/Merrowby/tmp/notes/old.png"), 86401);
    age(put("data/Merrowby/tmp/notes/edge.png"), 86400);
    age(put("data/Merrowby/tmp/notes/.hidden"), 999999);
    put("data/Merrowby/tmp/notes/olddir/inner.txt");
    age(folder + "/olddir", 90000);
    const QString target = put("home/keep.txt");
    link(target, "data/Merrowby/tmp/notes/link.txt");
    age(folder + "/link.txt", 90000);

    TempFiles::clean(folder, 86400, now);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{".hidden", "edge.png"}));
    EXPECT_TRUE(QFile::exists(target));
    TempFiles::clean(top + "/missing", 0, now); // nothing to list: nothing happens
}

TEST_F(FileAccessTest, TempWritesGoThroughNoLinkInTheFoldersPlace)
{
    const QString elsewhere = top + "/home/elsewhere";
    QDir().mkpath(elsewhere);
    link(elsewhere, "data/Merrowby/tmp/linked");
    put("data/Merrowby/tmp/plain");
    const QString linked = top + "/data/Merrowby/tmp/linked";
    const QString plain = top + "/data/Merrowby/tmp/plain";

    const Result<QString> throughLink = TempFiles::writePrivate(linked, "a.png", "x");
    ASSERT_FALSE(throughLink);
    EXPECT_EQ(throughLink.error().toStdString(), ("'" + linked + "' is a symbolic link").toStdString());
    const Result<QString> intoFile = TempFiles::writePrivate(plain, "a.png", "x");
    ASSERT_FALSE(intoFile);
    EXPECT_EQ(intoFile.error().toStdString(), ("'" + plain + "' isn't a folder").toStdString());
    EXPECT_FALSE(QFile::exists(elsewhere + "/a.png"));

    put("home/elsewhere/b.png");
    EXPECT_FALSE(TempFiles::read(linked, "b.png", 100));
    ASSERT_TRUE(TempFiles::writePrivate(access.tmp, "c.png", "x"));
    EXPECT_TRUE(TempFiles::read(access.tmp, "c.png", 100));
    put("data/Merrowby/tmp/notes/sub/c.png"); // reached only by a name that isn't one
    for (const char* name : {"", ".", "..", "sub/c.png"}) {
        SCOPED_TRACE(name);
        const Result<QString> written = TempFiles::writePrivate(access.tmp, name, "x");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().toStdString(), QStringLiteral("'%1' isn't a file name").arg(name).toStdString());
        EXPECT_FALSE(TempFiles::read(access.tmp, name, 100));
    }
}

} // namespace
} // namespace merrowby
