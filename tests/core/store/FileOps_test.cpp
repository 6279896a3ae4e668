/*
 * Runs the file operations on real files in a temporary folder and checks names, contents and
 * error messages. Results are JSON values, mostly compared with FileInput::info of the path where
 * the file should now be, which proves both the name and that the file is there. Errors arrive as
 * CapabilityFailure, which the fixture turns into text. folderValue is tested as a chain: each
 * result is handed to the next call, which works out from its "seen" list what was added.
 */
#include "core/platform/FileInput.h"
#include "core/store/FileOps.h"
#include "core/store/PickedCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

class FileOpsTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Canonical, because results are compared as text and the temporary folder may itself be
    // reached through a link. It reads temp, so it must stay declared after it.
    QString root = QFileInfo(temp.path()).canonicalFilePath();

    // Makes missing parent folders and replaces a file that is already there. The default content
    // is one byte.
    QString put(const QString& relative, const QByteArray& bytes = "x")
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The target is stored as given and needn't exist, which is how the tests make dangling links.
    // The folder that receives the link must exist already.
    void link(const QString& target, const QString& relative)
    {
        EXPECT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(root + u'/' + relative).constData()), 0);
    }
    // Hidden files and dangling links are included (the latter through QDir::System), so a
    // leftover of a failed operation can't go unnoticed.
    QStringList names(const QString& relative) const
    {
        return QDir(root + u'/' + relative)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Returns the message of a CapabilityFailure, or a fixed text when nothing was thrown, which
    // then fails the comparison. Exceptions of other types pass through.
    static QString failure(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const CapabilityFailure& failure) {
            return failure.message;
        }
        return QStringLiteral("(no failure)");
    }
};

TEST_F(FileOpsTest, ListsVisibleRegularFilesInPeoplesOrder)
{
    put("box/file 10.txt");
    put("box/file 2.txt");
    put("box/File 1.txt");
    put("box/.hidden");
    put("box/sub/inner.txt");
    put("elsewhere.txt");
    link(root + "/elsewhere.txt", "box/link.txt");
    link(root + "/nowhere", "box/dangling");

    const JSONValue listed = FileOps::list(root + "/box", FileOps::maxList);
    QStringList order;
    for (const JSONValue& value : *listed.arrayValue())
        order << value["name"].plainText();
    // The hidden file, the sub-folder and both links are left out, even the link to a regular
    // file. "file 2" precedes "file 10" because digits compare as numbers.
    EXPECT_EQ(order, (QStringList{"File 1.txt", "file 2.txt", "file 10.txt"}));
    EXPECT_EQ(listed.arrayValue()->front(), FileInput::info(root + "/box/File 1.txt"));
    // A limit of zero gives an empty array, not an error.
    EXPECT_EQ(FileOps::list(root + "/box", 0), JSONValue(JSONArray{}));
    EXPECT_EQ(FileOps::list(root + "/box", 2).arrayValue()->size(), 2u);
    EXPECT_TRUE(failure([&] { FileOps::list(root + "/missing", 5); }).startsWith("Couldn't list 'missing': "));
}

TEST_F(FileOpsTest, ListOrdersNumbersByValueAndLettersWithoutRegardToCase)
{
    // a007b and a7c tie on the number 7, so the letter after it decides. The two long x numbers
    // exceed 64 bits and must still compare by value. The loop below steps by 7 through these 15
    // names; as the two share no factor, each file is made exactly once, so keep that true when
    // adding names.
    const QStringList sorted{"a1",
                             "a2",
                             "a007b",
                             "a7c",
                             "a9z",
                             "a10",
                             "ab",
                             "Ab2",
                             "ab10",
                             "abc",
                             "abc1",
                             "B1",
                             "x99999999999999999999",
                             "x100000000000000000000",
                             "Zeta"};
    // Made in a scrambled order, so the folder's own order can't pass for the sorted one.
    for (qsizetype i = 0; i < sorted.size(); ++i)
        put("box/" + sorted[(i * 7) % sorted.size()]);
    const JSONValue listed = FileOps::list(root + "/box", FileOps::maxList);
    QStringList order;
    for (const JSONValue& value : *listed.arrayValue())
        order << value["name"].plainText();
    EXPECT_EQ(order, sorted) << order.join(", ").toStdString();
}

TEST_F(FileOpsTest, RenameKeepsTheExtensionAndNeverReplaces)
{
    put("box/photo.jpg", "photo");
    put("box/holiday.jpg", "taken");
    put("box/holiday 2.jpg", "taken too");

    // Each row renames the result of the row before. "holiday" gets .jpg, finds that name and
    // "holiday 2.jpg" taken and becomes "holiday 3.jpg". "trip.png" keeps the old extension after
    // it, while "Trip.JPG" already has it in another case. Of "sub/deep" only the last part
    // counts. The same name, or a change of case alone, doesn't clash with the file itself.
    const struct {
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"photo.jpg", "holiday", "holiday 3.jpg"},    {"holiday 3.jpg", "trip.png", "trip.png.jpg"},
        {"trip.png.jpg", "  Trip.JPG  ", "Trip.JPG"}, {"Trip.JPG", "sub/deep", "deep.JPG"},
        {"deep.JPG", "deep.JPG", "deep.JPG"},         {"deep.JPG", "DEEP.jpg", "DEEP.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const JSONValue value = FileOps::rename(root + "/box/" + c.from, QString::fromUtf8(c.to));
        EXPECT_EQ(value, FileInput::info(root + "/box/" + c.result));
    }
    EXPECT_EQ(names("box"), (QStringList{"DEEP.jpg", "holiday 2.jpg", "holiday.jpg"}));
    EXPECT_EQ(QFile(root + "/box/holiday.jpg").size(), 5);

    // The name with a zero character is joined from pieces because a plain literal would end
    // there. "a/.." is refused for its last part.
    const QStringList refused{"", "   ", ".hidden", "..", "a/..", "~x", "a\nb", QString("a") + QChar(0) + "b", "a\x01"};
    for (const QString& bad : refused) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(failure([&] { FileOps::rename(root + "/box/DEEP.jpg", bad); }),
                  "'" + bad + "' isn't a plain file name (no '/', '..', '~' or leading '.')");
    }
    EXPECT_TRUE(
        failure([&] { FileOps::rename(root + "/box/gone.txt", "other"); }).startsWith("Couldn't rename 'gone.txt': "));
    // Neither the refused names nor the missing source changed anything in the folder.
    EXPECT_EQ(names("box"), (QStringList{"DEEP.jpg", "holiday 2.jpg", "holiday.jpg"}));
}

TEST_F(FileOpsTest, MoveMakesTheFolderAndTakesAFreeName)
{
    put("a/notes.txt", "one");
    put("a/other.txt", "two");
    put("b/notes.txt", "kept");
    link(root + "/nowhere", "b/notes 2.txt"); // a dangling link still takes its name

    // Moving a file into the folder it is already in, here written with a closing slash, leaves
    // its name alone instead of adding a number.
    EXPECT_EQ(FileOps::move(root + "/a/notes.txt", root + "/a/"), FileInput::info(root + "/a/notes.txt"));
    const JSONValue moved = FileOps::move(root + "/a/notes.txt", root + "/b");
    // "notes.txt" is a file and "notes 2.txt" the dangling link, so 3 is the first free number. A
    // check that followed links would take 2 for free.
    EXPECT_EQ(moved, FileInput::info(root + "/b/notes 3.txt"));
    const JSONValue made = FileOps::move(root + "/a/other.txt", root + "/new/deeper");
    EXPECT_EQ(made, FileInput::info(root + "/new/deeper/other.txt"));
    // Four bytes is "kept"; the moved file has three, so it did not replace this one.
    EXPECT_EQ(QFile(root + "/b/notes.txt").size(), 4);
    EXPECT_EQ(names("a"), QStringList{});

    put("file.txt");
    // A regular file where the target's parent folder should be, so "in" can't be made. The move
    // must fail and leave its source in place.
    put("blocked");
    EXPECT_TRUE(
        failure([&] { FileOps::move(root + "/file.txt", root + "/blocked/in"); }).startsWith("Couldn't open 'in': "));
    EXPECT_TRUE(
        failure([&] { FileOps::move(root + "/gone.txt", root + "/b"); }).startsWith("Couldn't move 'gone.txt': "));
    EXPECT_TRUE(QFile::exists(root + "/file.txt"));

    put("n/notes");
    put("n/notes 2");
    EXPECT_EQ(FileOps::free("notes", root + "/n"), root + "/n/notes 3");
    EXPECT_EQ(FileOps::free("archive.tar.gz", root + "/n"), root + "/n/archive.tar.gz");
    put("n/archive.tar.gz");
    // The number goes before the last extension only, giving "archive.tar 2.gz", and counting
    // starts at 2.
    EXPECT_EQ(FileOps::free("archive.tar.gz", root + "/n"), root + "/n/archive.tar 2.gz");
}

// A move across file systems copies and never replaces; the shared memory file system of the
// test machine is another device than the temporary folder when both exist.
TEST_F(FileOpsTest, MoveAcrossDevicesCopiesWithoutReplacing)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/merrowby-move-XXXXXX"));
    struct stat here {
    }, there{};
    // The conditions run left to right, so the second folder is examined only if it could be made.
    // Equal device numbers would mean an ordinary rename, which is not what this test is for.
    if (!other.isValid() || ::stat(QFile::encodeName(root).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    put("a/notes.txt", "moved");
    QFile existing(other.path() + "/notes.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("stays");
    existing.close();
    const JSONValue value = FileOps::move(root + "/a/notes.txt", other.path());
    EXPECT_EQ(value["name"], JSONValue("notes 2.txt"));
    // A copy leaves the source behind, so across devices the move has to remove it itself.
    EXPECT_FALSE(QFile::exists(root + "/a/notes.txt"));
    EXPECT_EQ(QFile(other.path() + "/notes.txt").size(), 5);
}

TEST_F(FileOpsTest, PickedCopiesAndTheirCleanUp)
{
    put("one/photo.png", "a");
    put("two/photo.png", "b");
    put("secret/key.png", "c");
    const QString app = root + "/app";
    // The last argument lists folders whose files are refused. Two of the four sources are copied,
    // and the other two are reported in the order given, each with its reason.
    const FileInput::CopiedIn copied =
        FileInput::copyIn({QUrl::fromLocalFile(root + "/one/photo.png"), QUrl::fromLocalFile(root + "/two/photo.png"),
                           QUrl::fromLocalFile(root + "/secret/key.png"), QUrl::fromLocalFile(root + "/none.png")},
                          app, {"image"}, 10, std::nullopt, {root + "/secret"});
    ASSERT_EQ(copied.copies.size(), 2);
    // Both files are named photo.png. Each copy gets a folder of its own under "picked", so the
    // names can stay as they were.
    EXPECT_NE(QFileInfo(copied.copies[0]).path(), QFileInfo(copied.copies[1]).path());
    EXPECT_TRUE(copied.copies[0].startsWith(app + "/picked/"));
    EXPECT_EQ(QFileInfo(copied.copies[0]).fileName(), "photo.png");
    EXPECT_EQ(QFileInfo(QFileInfo(copied.copies[0]).path()).fileName().size(), 36);
    EXPECT_EQ(copied.skipped, (QList<FileInput::Skip>{{"key.png", "is inside Merrowby's own data or a key store"},
                                                      {"none.png", "isn't there any more"}}));

    // A link planted in "picked" goes as a link; what it points to stays.
    link(root + "/one", "app/picked/planted");
    const QDateTime now = QDateTime::currentDateTime();
    // The time is passed in, so nothing has to wait. Copies live for 24 hours: two minutes before
    // that both copy folders and the planted link remain, two minutes after it all three go. The
    // margin covers the time the test itself takes.
    FileInput::cleanPicked(app, now.addSecs(24 * 60 * 60 - 120));
    EXPECT_EQ(names("app/picked").size(), 3);
    FileInput::cleanPicked(app, now.addSecs(24 * 60 * 60 + 120));
    EXPECT_EQ(names("app/picked"), QStringList{});
    EXPECT_TRUE(QFile::exists(root + "/one/photo.png"));
    // A missing app folder must not throw.
    FileInput::cleanPicked(root + "/missing", now); // nothing to do
}

} // namespace
// Files that arrive one after another: each gets a later status-change time than the last.
TEST_F(FileOpsTest, FolderValueListsNewestArrivalsFirst)
{
    // File times advance in coarse steps, so files made back to back can share one. The pause
    // keeps the order of arrival clear.
    const auto settle = [] { QThread::msleep(15); };
    put("box/old.txt");
    settle();
    put("box/b.txt");
    settle();
    put("box/movie.mp4");
    // Marks movie.mp4 as still downloading, so neither of the two is listed. report.PART is left
    // out by its extension, whatever its case.
    put("box/movie.mp4.crdownload");
    put("box/report.PART");
    put("box/.hidden");
    QDir().mkpath(root + "/box/sub");
    link(root + "/box/old.txt", "box/link.txt");

    const JSONValue first = FileOps::folderValue(root + "/box", std::nullopt, 1000);
    EXPECT_EQ(first["folder"], JSONValue(root + "/box"));
    // Hides the fixture's names(), which reads a folder; this one reads the names out of a JSON
    // list.
    const auto names = [](const JSONValue& list) {
        QStringList out;
        for (const JSONValue& file : *list.arrayValue())
            out << *file["name"].stringValue();
        return out;
    };
    EXPECT_EQ(names(first["files"]), (QStringList{"b.txt", "old.txt"}));
    // Without a last value there is nothing to compare with, so the files already there are not
    // reported as arrivals.
    EXPECT_EQ(names(first["added"]), QStringList{});
    EXPECT_EQ(first["seen"].arrayValue()->size(), 2u);

    // A rename is no arrival; a copy in and a finished download are.
    settle();
    ASSERT_TRUE(QFile::rename(root + "/box/b.txt", root + "/box/renamed.txt"));
    QFile::remove(root + "/box/movie.mp4.crdownload");
    settle();
    put("box/new.txt");
    const JSONValue second = FileOps::folderValue(root + "/box", first, 1000);
    EXPECT_EQ(names(second["files"]).first(), "new.txt");
    // renamed.txt is missing here, so "seen" must know a file by more than its name. movie.mp4
    // counts as new because it was held back while its .crdownload lay beside it.
    EXPECT_EQ(names(second["added"]), (QStringList{"new.txt", "movie.mp4"}));
    EXPECT_EQ(names(FileOps::folderValue(root + "/box", second, 1)["files"]), QStringList{"new.txt"});
    // The limit shortens "files" but not "seen". If it did, files beyond the limit would show up
    // as added in the next run.
    EXPECT_EQ(FileOps::folderValue(root + "/box", second, 1)["seen"].arrayValue()->size(), 4u);

    // Another folder, or a last value of another shape, counts as a first run.
    put("other/x.txt");
    EXPECT_EQ(names(FileOps::folderValue(root + "/other", second, 1000)["added"]), QStringList{});
    EXPECT_EQ(names(FileOps::folderValue(root + "/box", JSONValue("junk"), 1000)["added"]), QStringList{});
    // The same folder without "seen": every listed file counts as arrived.
    EXPECT_EQ(names(FileOps::folderValue(root + "/box", JSONValue{{"folder", root + "/box"}}, 1000)["added"]).size(),
              4);
    // A file brought in with an old modification date kept (a copy that keeps dates, an unpacked
    // archive) is still the newest arrival: its status changed last.
    settle();
    const QString keptDate = put("box/kept-date.txt");
    // Access time, then modification time, both set to 1000 seconds after the epoch. The call
    // itself updates the status-change time, which can't be set by hand.
    const struct timespec longAgo[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(keptDate).constData(), longAgo, 0), 0);
    EXPECT_EQ(names(FileOps::folderValue(root + "/box", std::nullopt, 1000)["files"]).first(), "kept-date.txt");
    // Only the first 22 characters are compared, as the rest depends on the system's error text.
    EXPECT_EQ(failure([&] { FileOps::folderValue(root + "/missing", std::nullopt, 10); }).left(22),
              "Couldn't list 'missing");
}

TEST_F(FileOpsTest, FolderValueOrderOfEqualFilesDoesNotChangeBetweenReads)
{
    // Hard links share one inode, so one time; the names are equal as people sort them. Their
    // order must not follow the process's hash seed, or an unchanged folder reads as changed.
    const QString first = put("box/a1.txt");
    // With case ignored and digits read as numbers, all of these equal "a1.txt", so the usual
    // order can't tell them apart.
    const QStringList others{"a01.txt", "A1.txt", "a001.txt", "A01.txt", "a0001.txt", "A001.txt"};
    for (const QString& name : others)
        ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(root + "/box/" + name).constData()),
                  0);
    const auto order = [&] {
        const JSONValue value = FileOps::folderValue(root + "/box", std::nullopt, 1000);
        QStringList out;
        for (const JSONValue& file : *value["files"].arrayValue())
            out.append(*file["name"].stringValue());
        return out;
    };
    const QStringList once = order();
    ASSERT_EQ(once.size(), 7);
    for (int round = 0; round < 8; ++round) {
        // Gives later hashes a new seed. If the order came from walking a hash table, eight rounds
        // would very likely show it changing.
        QHashSeed::resetRandomGlobalSeed();
        EXPECT_EQ(order(), once);
    }
}

} // namespace merrowby
