/*
 * Checks how files handed to an app are judged, from the accept list to the values the app
 * receives. Accept entries are checked for form, then matched against file names and turned into
 * type identifiers and readable words. FileInput::refusal looks at one URL on disk, while
 * FileInput::screen goes through a whole list and sorts it into accepted paths and skipped names
 * with reasons. FileInput::info and FileInput::paths cover the values that describe files. Tests
 * that need real files use a fixture with a temporary folder of its own.
 */
#include "core/platform/FileInput.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

TEST(FileInputTest, AcceptEntries)
{
    // Three forms pass: a known lower-case word, a dot with letters or digits, and a dotted type
    // identifier. The extension may have 16 characters, so the one ending in p passes and the one
    // ending in q, with 17, doesn't. Case matters for words but not for extensions, and a hyphen
    // is allowed in identifiers but not in extensions.
    const std::pair<const char*, bool> entries[] = {
        {"image", true},
        {"archive", true},
        {"json", true},
        {"Image", false},
        {"jpeg", false},
        {".heic", true},
        {".HEIC", true},
        {".abcdefghijklmnop", true},
        {".abcdefghijklmnopq", false},
        {".", false},
        {".tar.gz", false},
        {".h-c", false},
        {".jpg!", false},
        {"public.json", true},
        {"com.example.my-type", true},
        {"publicjson", false},
        {"public.", false},
        {"public..json", false},
        {"public.j_son", false},
        {"", false},
    };
    for (const auto& [entry, accepted] : entries) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(FileInput::isAcceptEntry(QString::fromUtf8(entry)), accepted);
    }
}

TEST(FileInputTest, MatchingTypesAndWords)
{
    // The test creates none of these files: the name alone decides. Extensions match in either
    // case, one matching entry is enough, and an empty list takes anything. JSON and CSV also
    // count as text, but a name without an extension doesn't.
    const struct {
        const char* file;
        QStringList accept;
        bool accepted;
    } cases[] = {
        {"/x/cat.jpg", {".JPG"}, true},
        {"/x/PHOTO.JPG", {".jpg"}, true},
        {"/x/cat.JPEG", {"image"}, true},
        {"/x/cat.jpg", {"Image"}, false},
        {"/x/data.json", {"text"}, true},
        {"/x/table.csv", {"text"}, true},
        {"/x/notes.txt", {"text"}, true},
        {"/x/notes", {"text"}, false},
        {"/x/song.mp3", {"video", "audio"}, true},
        {"/x/a.pdf", {"com.adobe.pdf"}, true},
        {"/x/a.png", {"com.example.unknown"}, false},
        {"/x/a.zip", {"archive"}, true},
        {"/x/a.weird", {".weird"}, true},
        {"/x/a.weird", {"public.data"}, true},
        {"/x/anything", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.accept.join(u',').toStdString());
        EXPECT_EQ(FileInput::accepts(QString::fromUtf8(c.file), c.accept), c.accepted);
    }

    // With no known type to offer, the answer widens to public.item, which stands for any file. An
    // unknown entry beside known ones is just dropped, as nope.nope is below. So this list can be
    // wider than what accepts lets through: com.example.unknown gives public.item here, yet a.png
    // is refused for it above.
    EXPECT_EQ(FileInput::types({}), QStringList{"public.item"});
    EXPECT_EQ(FileInput::types({"com.example.unknown"}), QStringList{"public.item"});
    EXPECT_EQ(FileInput::types({"image", ".png", "public.json", "nope.nope"}),
              (QStringList{"public.image", "public.png", "public.json"}));

    EXPECT_EQ(FileInput::describe({}), "any file");
    EXPECT_EQ(FileInput::describe({"image"}), "images");
    EXPECT_EQ(FileInput::describe({"image", "pdf"}), "images or PDFs");
    // Words become plurals, extensions keep their dot, a known type gets its description and an
    // unknown one stays as written. Commas part the entries, with "or" before the last.
    EXPECT_EQ(FileInput::describe({"image", "video", ".heic", "public.png", "com.example.x"}),
              "images, videos, .heic files, PNG image or com.example.x");
}

// The type table agrees with the system's MIME database on the families of common files.
TEST(FileInputTest, TypesAgreeWithSharedMimeInfo)
{
    const QMimeDatabase mime;
    const struct {
        const char* name;
        const char* kind;
        const char* mimePrefix;
    } cases[] = {
        {"a.png", "image", "image/"}, {"a.jpeg", "image", "image/"},          {"a.heic", "image", "image/"},
        {"a.mp4", "video", "video/"}, {"a.mov", "video", "video/"},           {"a.mp3", "audio", "audio/"},
        {"a.wav", "audio", "audio/"}, {"a.pdf", "pdf", "application/pdf"},    {"a.txt", "text", "text/"},
        {"a.csv", "csv", "text/csv"}, {"a.json", "json", "application/json"}, {"a.zip", "archive", "application/zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // MatchExtension goes by the name alone, so the files needn't exist.
        EXPECT_TRUE(mime.mimeTypeForFile(QString::fromLatin1(c.name), QMimeDatabase::MatchExtension)
                        .name()
                        .startsWith(QLatin1StringView(c.mimePrefix)));
        // The kind is the narrowest family: a.csv is csv here, though the accept word text takes
        // it too.
        EXPECT_EQ(FileInput::info(QString::fromLatin1("/nowhere/") + c.name)["kind"], JSONValue(c.kind));
    }
}

// Gives each test a fresh folder, removed with the fixture, and helpers that take paths relative
// to it.
class FileInputFolder : public ::testing::Test {
protected:
    QTemporaryDir temp;
    // Resolved because the temporary folder may itself be reached through a link, and the expected
    // paths are compared with resolved ones. It is built from temp, so it has to be declared after
    // it.
    QString root = QFileInfo(temp.path()).canonicalFilePath();

    QString put(const QString& relative, qint64 bytes = 1)
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // ASSERT macros return without a value, so a helper that returns a path has to use EXPECT.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        return path;
    }
    QString link(const QString& target, const QString& relative)
    {
        const QString at = root + u'/' + relative;
        // A symbolic link only stores its target's path, so this also succeeds for a target that
        // doesn't exist, which the dangling cases rely on.
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
        return at;
    }
    // The relative part is joined as given, so a .. in it reaches the code under test unresolved.
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(root + u'/' + relative); }
    // The second folder is a link in the refusal test and isn't created at all in the others.
    QStringList protectedFolders() const { return {root + "/home/.ssh", root + "/store-link"}; }
};

TEST_F(FileInputFolder, RefusalsAreWordedAndNothingProtectedPasses)
{
    put("a.png");
    put("home/.ssh/id_ed25519");
    put("home/.sshkeys/note.txt");
    put("real-store/apps/x/app.json");
    link(root + "/real-store", "store-link");
    link(root + "/home/.ssh/id_ed25519", "key-link");
    link(root + "/gone.txt", "dangling");
    // Nothing is created under other-app, so this link dangles like the one before it.
    link(root + "/other-app/x.png", "to-other");
    QDir().mkpath(root + "/folder");
    // A named pipe exists but is no regular file, and opening one to read can block until
    // something writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);

    const QString taken = "is inside Merrowby's own data or a key store";
    // Links and .. are resolved before the folders are compared, so key-link is caught although it
    // lies outside them. The comparison goes by whole folder names: .sshkeys merely starts like
    // .ssh and passes.
    const struct {
        QUrl url;
        std::optional<QString> refusal;
    } cases[] = {
        {url("a.png"), std::nullopt},
        {QUrl("https://example.com/a.png"), "isn't a file on this device"},
        {url("missing.png"), "isn't there any more"},
        {url("dangling"), "isn't there any more"},
        {url("to-other"), "isn't there any more"},
        {url("folder"), "is a folder"},
        {url("home/.ssh/id_ed25519"), taken},
        {url("key-link"), taken},
        {url("home/.ssh/../.ssh/id_ed25519"), taken},
        {url("real-store/apps/x/app.json"), taken}, // the protected folder is itself a link
        {url("home/.sshkeys/note.txt"), std::nullopt},
        {url("pipe"), "isn't a file on this device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(FileInput::refusal(c.url, protectedFolders()), c.refusal);
    }
}

TEST_F(FileInputFolder, ScreeningOrderLimitsAndSummary)
{
    for (const char* name : {"a.png", "b.png", "c.png"})
        put(name);
    put("notes.zip");
    put("empty.png", 0);
    // 2.5 MB at 1,048,576 bytes each is exactly 2,621,440 bytes. This file sits on the limit and
    // the next is one byte over it.
    put("exact.png", 2621440);
    put("over.png", 2621441);
    link(root + "/a.png", "a-link.png");
    QDir().mkpath(root + "/folder");

    // Unacceptable and duplicate files take no place; the limit takes the first that pass.
    FileInput::Screened screened = FileInput::screen(
        {url("notes.zip"), url("a.png"), url("a-link.png"), url("b.png"), url("c.png"), url("folder"), url("folder")},
        {"image"}, 2, std::nullopt, protectedFolders());
    // a-link.png resolves to a.png, already taken, so it is dropped without being listed as
    // skipped. a.png and b.png fill the two places, which leaves c.png past the limit. The folder
    // still gets its own reason after that, once for each time it was given.
    EXPECT_EQ(screened.accepted, (QStringList{root + "/a.png", root + "/b.png"}));
    EXPECT_EQ(screened.skipped, (QList<FileInput::Skip>{{"notes.zip", "isn't one of images"},
                                                        {"c.png", "is past the 2 files it takes at once"},
                                                        {"folder", "is a folder"},
                                                        {"folder", "is a folder"}}));
    // The reasons differ, so only the count is told.
    EXPECT_EQ(FileInput::skippedText(screened.skipped), "4 files skipped");

    // A max of 0 is treated as 1. A size limit of 0 still lets an empty file through, and a size
    // equal to the limit passes. In the second row a.png is both too large and past the limit, and
    // the size is the reason given.
    const struct {
        int max;
        std::optional<double> maxMB;
        QStringList files;
        QStringList accepted;
        QList<FileInput::Skip> skipped;
    } cases[] = {
        {0, std::nullopt, {"a.png", "b.png"}, {"a.png"}, {{"b.png", "is past the 1 file it takes at once"}}},
        {1, 0.0, {"empty.png", "a.png"}, {"empty.png"}, {{"a.png", "is over 0 MB"}}},
        {5, 2.5, {"exact.png", "over.png"}, {"exact.png"}, {{"over.png", "is over 2.5 MB"}}},
        {5, 10.0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.join(u',').toStdString());
        QList<QUrl> urls;
        for (const QString& file : c.files)
            urls << url(file);
        QStringList accepted;
        for (const QString& file : c.accepted)
            accepted << root + u'/' + file;
        screened = FileInput::screen(urls, {}, c.max, c.maxMB, protectedFolders());
        EXPECT_EQ(screened.accepted, accepted);
        EXPECT_EQ(screened.skipped, c.skipped);
    }

    QList<QUrl> many;
    // put returns a full path, so the root and its slash are cut off before url adds them again.
    for (int i = 0; i < 101; ++i)
        many << url(put(QString("many/%1.txt").arg(i)).mid(root.size() + 1));
    screened = FileInput::screen(many, {}, 250, std::nullopt, {});
    // The caller asks for 250 but no more than 100 are taken. The names run from 0 to 100, so
    // 100.txt is the one left over, and a single skipped file is told by name.
    EXPECT_EQ(screened.accepted.size(), 100);
    EXPECT_EQ(FileInput::skippedText(screened.skipped), "100.txt is past the 100 files it takes at once");

    EXPECT_EQ(FileInput::skippedText({}), std::nullopt);
    // A reason shared by all the files is told once, after the count.
    EXPECT_EQ(FileInput::skippedText({{"a", "is over 10 MB"}, {"b", "is over 10 MB"}, {"c", "is over 10 MB"}}),
              "3 files skipped: each is over 10 MB");
}

TEST_F(FileInputFolder, FileValues)
{
    // Sets the access and modification times to the nanosecond. It has to run after the file is
    // written and closed, since writing would set the time again; put has done both by the time it
    // returns.
    const auto at = [&](const QString& path, long seconds, long nanoseconds) {
        const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    // Modified times are rounded to the nearest second: .5 gives 1,700,000,001 in the values
    // below, while .4 on the archive stays at 1,700,000,000.
    at(put("photo.JPG", 3), 1'700'000'000, 500'000'000);
    at(put("archive.tar.gz"), 1'700'000'000, 400'000'000);
    put("odd.weird");
    link(root + "/photo.JPG", "shortcut.png");

    // The extension is lower-cased, but the name and path keep their case.
    EXPECT_EQ(FileInput::info(root + "/photo.JPG"), (JSONValue{{"path", root + "/photo.JPG"},
                                                               {"name", "photo.JPG"},
                                                               {"base", "photo"},
                                                               {"ext", "jpg"},
                                                               {"kind", "image"},
                                                               {"type", "public.jpeg"},
                                                               {"size", 3},
                                                               {"modified", 1'700'000'001}}));
    const JSONValue archive = FileInput::info(root + "/archive.tar.gz");
    // Only the last extension is cut from the base.
    EXPECT_EQ(archive["base"], JSONValue("archive.tar"));
    EXPECT_EQ(archive["kind"], JSONValue("file")); // the type table knows no "gz"
    EXPECT_EQ(archive["modified"], JSONValue(1'700'000'000));
    EXPECT_EQ(FileInput::info(root + "/odd.weird")["kind"], JSONValue("file"));
    // A link is described by the file it leads to, so its own name and .png don't show.
    EXPECT_EQ(FileInput::info(root + "/shortcut.png")["name"], JSONValue("photo.JPG"));
    // A file that isn't there still gives a value: size 0, with modified and type null.
    const JSONValue missing = FileInput::info(root + "/missing");
    EXPECT_EQ(missing["size"], JSONValue(0));
    EXPECT_TRUE(missing["modified"].isNull());
    EXPECT_TRUE(missing["type"].isNull());
    EXPECT_EQ(missing["ext"], JSONValue(""));

    EXPECT_EQ(FileInput::paths(JSONValue{{"path", "/a"}}), std::nullopt);
    const std::optional<JSONValue> list = JSONValue::parse(QByteArray(R"(["/a", {"path": "/b"}, {"path": 3}, null])"));
    // Entries without a usable path become empty strings instead of being dropped, so each result
    // keeps the position of its entry. A value that isn't a list gives nothing at all, as above.
    EXPECT_EQ(FileInput::paths(*list), (QStringList{"/a", "/b", "", ""}));
}

} // namespace
} // namespace merrowby
