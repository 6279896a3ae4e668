// The zip container of bundles: what the writer emits field by field (read back by Info-ZIP's
// zipinfo and unzip too), and what the reader makes of archives from other tools and of
// malformed ones, made by bundle_fixtures.py.

#include "core/store/Bundles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {
namespace {

using StoreTestSupport::contents;

// Reads a little-endian number, as zip stores them, starting from the highest byte: 50 4B 03 04
// becomes 0x04034b50. The range isn't checked here, so the caller must know that at + 3 lies
// inside the array.
quint32 at32(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    // The cast to quint8 matters where char is signed: a byte such as 0xFF would otherwise widen
    // to a negative number and set the upper bits of value.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

quint16 at16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// Runs a tool and returns stdout and stderr together, so a failed check can print what the tool
// complained about. A tool that can't start or needs more than 30 seconds fails an expectation,
// but the call still returns and the test goes on.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAll());
}

// The fixtures, made once for the whole suite.
class BundleFixtures : public ::testing::Test {
protected:
    // gtest calls this before the first test of the class. The script gets the temporary folder as
    // its argument, and an exit code other than 0 puts its output in the failure message.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        int code = -1;
        const QString out =
            run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(MERROWBY_SOURCE_DIR "/tests/core/store/bundle_fixtures.py"), folder->path()}, &code);
        ASSERT_EQ(code, 0) << out.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the folder and its contents from disk.
        delete folder;
        folder = nullptr;
    }
    // A fixture that can't be read fails the test by name and comes back as empty bytes, so the
    // caller carries on without dereferencing a missing value.
    static QByteArray fixture(const char* name)
    {
        auto bytes = contents(folder->filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(bytes) << name;
        return bytes.value_or(QByteArray());
    }
    // Static because gtest makes a new BundleFixtures object for each test, while the folder has
    // to outlive them.
    static inline QTemporaryDir* folder = nullptr;
};

TEST(BundleZip, CRC32IsZipsOwn)
{
    // The CRC-32 of these nine digits is the well-known check value of the variant zip uses;
    // another polynomial or bit order would give a different number.
    EXPECT_EQ(Bundles::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Bundles::crc32(""), 0u);
}

TEST(BundleZip, WritesEveryFieldAsBundlesAreWritten)
{
    const QByteArray script = "echo hi\n";
    const QByteArray app = R"({"app":"notes"})";
    const QByteArray bytes =
        Bundles::zip({{QStringLiteral("scripts/run.sh"), script}, {QStringLiteral("app.json"), app}},
                     QStringLiteral("Notes.quillet"));
    // Entries ascend by path: app.json, then the script.
    const QList<std::pair<QByteArray, QByteArray>> entries{{"Notes.quillet/app.json", app},
                                                           {"Notes.quillet/scripts/run.sh", script}};
    // This position moves by the expected sizes alone, so the checks also prove that no gap or
    // padding sits between the records.
    qsizetype at = 0;
    QList<qsizetype> offsets;
    for (const auto& [name, data] : entries) {
        SCOPED_TRACE(name.toStdString());
        offsets.append(at);
        EXPECT_EQ(at32(bytes, at), 0x04034b50u);
        EXPECT_EQ(at16(bytes, at + 4), 20);
        // Bit 11 marks the name as UTF-8. Bit 3 is clear, so the checksum and sizes stand in this
        // header and not in a descriptor after the data.
        EXPECT_EQ(at16(bytes, at + 6), 0x0800);
        EXPECT_EQ(at16(bytes, at + 8), 0);
        EXPECT_EQ(at16(bytes, at + 10), 0);
        // A DOS date is (year - 1980) << 9 | month << 5 | day, so 1 January 1980 is 0 | 32 | 1 =
        // 0x0021. With date and time fixed, the bytes don't depend on when the archive is made.
        EXPECT_EQ(at16(bytes, at + 12), 0x0021);
        EXPECT_EQ(at32(bytes, at + 14), Bundles::crc32(data));
        // Stored data isn't compressed, so the packed and unpacked sizes are equal.
        EXPECT_EQ(at32(bytes, at + 18), quint32(data.size()));
        EXPECT_EQ(at32(bytes, at + 22), quint32(data.size()));
        EXPECT_EQ(at16(bytes, at + 26), name.size());
        EXPECT_EQ(at16(bytes, at + 28), 0);
        EXPECT_EQ(bytes.mid(at + 30, name.size()), name);
        EXPECT_EQ(bytes.mid(at + 30 + name.size(), data.size()), data);
        // A local record is 30 fixed bytes, the name and the data: 30 + 22 + 15 = 67 for app.json
        // and 30 + 28 + 8 = 66 for the script, which puts the directory at 133.
        at += 30 + name.size() + data.size();
    }
    const qsizetype directory = at;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& [name, data] = entries[i];
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(at32(bytes, at), 0x02014b50u);
        // The 16-bit fields as offset and expected value. Version, flags, method, time and date
        // must repeat the local header; the zeros at 30 and 32 mean that no extra field or comment
        // follows the name, which the step of 46 + name relies on.
        const QList<std::pair<int, int>> fields{
            {4, 20}, {6, 20}, {8, 0x0800}, {10, 0}, {12, 0}, {14, 0x0021}, {28, int(name.size())},
            {30, 0}, {32, 0}, {34, 0},     {36, 0}};
        for (const auto& [offset, value] : fields)
            EXPECT_EQ(at16(bytes, at + offset), value) << "at offset " << offset;
        EXPECT_EQ(at32(bytes, at + 16), Bundles::crc32(data));
        EXPECT_EQ(at32(bytes, at + 20), quint32(data.size()));
        EXPECT_EQ(at32(bytes, at + 24), quint32(data.size()));
        // With external attributes of 0 no Unix mode travels in the archive, so run.sh isn't
        // marked executable.
        EXPECT_EQ(at32(bytes, at + 38), 0u);
        // The directory points back to where each local record began, here 0 and 67.
        EXPECT_EQ(at32(bytes, at + 42), quint32(offsets[i]));
        EXPECT_EQ(bytes.mid(at + 46, name.size()), name);
        at += 46 + name.size();
    }
    // The end record takes 22 bytes and closes the file: 133 + 142 + 22 = 297. A wrong length
    // stops the test before the fixed offsets below are read.
    ASSERT_EQ(bytes.size(), at + 22);
    EXPECT_EQ(at32(bytes, at), 0x06054b50u);
    EXPECT_EQ(at16(bytes, at + 4), 0);
    EXPECT_EQ(at16(bytes, at + 6), 0);
    EXPECT_EQ(at16(bytes, at + 8), 2);
    EXPECT_EQ(at16(bytes, at + 10), 2);
    // The directory size leaves out the end record: 2 * 46 + 22 + 28 = 142, the number zipinfo is
    // expected to report below.
    EXPECT_EQ(at32(bytes, at + 12), quint32(at - directory));
    EXPECT_EQ(at32(bytes, at + 16), quint32(directory));
    EXPECT_EQ(at16(bytes, at + 20), 0);

    // Info-ZIP reads the same fields back, and finds the archive sound.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Notes.quillet"));
    StoreTestSupport::put(file, bytes);
    const QString info = run(QStringLiteral("zipinfo"), {QStringLiteral("-v"), file});
    // A line about an entry must appear twice, once for each of the two entries. The one starting
    // with "The " describes the whole archive and appears once. The spacing is part of the match.
    for (const char* line :
         {"version of encoding software:                   2.0", "minimum software version required to extract:   2.0",
          "compression method:                             none (stored)",
          "file last modified on (DOS date/time):          1980 Jan 1 00:00:00",
          "length of extra field:                          0 bytes",
          "length of file comment:                         0 characters",
          "extended local header:                          no",
          "file security status:                           not encrypted",
          "The central directory is 142 (000000000000008Eh) bytes long"})
        EXPECT_EQ(info.count(QString::fromLatin1(line)), QString::fromLatin1(line).startsWith(u"The ") ? 1 : 2)
            << line << "\n"
            << info.toStdString();
    int code = -1;
    // With -t unzip unpacks without writing files and compares each checksum; exit code 0 means it
    // met no error or warning.
    run(QStringLiteral("unzip"), {QStringLiteral("-tq"), file}, &code);
    EXPECT_EQ(code, 0);
}

// The size passed to inflate is the amount to produce: it stops there, and refuses if the stream
// can't fill it. Longer output is cut without an error, so success alone doesn't show that the
// stream ended at that size.
TEST(BundleZip, InflateFillsExactlyTheExpectedSize)
{
    // "hello hello hello\n" as raw DEFLATE, no zlib header or checksum.
    const QByteArray stream = QByteArray::fromHex("cb48cdc9c957c840905c00");
    const QString broken = QStringLiteral("A file in this .quillet couldn't be unpacked");
    struct Case {
        const char* what;
        QByteArray data;
        qint64 size;
        std::optional<QByteArray> result; // none: refused with the broken sentence
    };
    // The whole stream gives 18 bytes, so asking for 19 fails and asking for 5 gives the first
    // word. At a size of 0 or below the data isn't judged at all: ff ff passes there, while ff ff
    // ff ff with a size of 4 is refused.
    const Case cases[] = {
        {"whole stream", stream, 18, QByteArray("hello hello hello\n")},
        {"nothing expected, nothing decoded", "\xff\xff", 0, QByteArray()},
        {"a size below zero", stream, -1, QByteArray()},
        {"more than expected is cut off", stream, 5, QByteArray("hello")},
        {"fewer than expected", stream, 19, std::nullopt},
        {"a stream cut short", stream.left(5), 18, std::nullopt},
        {"not DEFLATE at all", "\xff\xff\xff\xff", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto inflated = Bundles::inflate(c.data, c.size);
        // The bracketed texts stand in for the wrong kind of outcome, so a mismatch shows up as a
        // failed comparison and a refused result is never dereferenced.
        if (c.result)
            EXPECT_EQ(inflated ? *inflated : QByteArray("(refused)"), *c.result);
        else
            EXPECT_EQ(inflated ? QStringLiteral("(inflated)") : inflated.error(), broken);
    }
}

TEST(BundleZip, EmptyArchiveIsTheEndRecordAlone)
{
    // The signature and 18 zero bytes make up the 22-byte end record. The folder name leaves no
    // trace because it only goes in front of entry names, and there are none.
    const QByteArray bytes = Bundles::zip({}, QStringLiteral("x"));
    EXPECT_EQ(bytes, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    auto names = Bundles::entryNames(bytes);
    ASSERT_TRUE(names) << names.error().toStdString();
    EXPECT_TRUE(names->isEmpty());
}

TEST(BundleZip, WhatIsWrittenReadsBack)
{
    // The explicit length of 3 keeps the zero byte in café.txt. big.txt is exactly maxEntry long,
    // which shows that the limit itself is still allowed.
    const Bundles::Files files{{QStringLiteral("app.json"), R"({"app":"x"})"},
                               {QStringLiteral("assets/café.txt"), QByteArray("\xff\x00\x01", 3)},
                               {QStringLiteral("assets/empty.txt"), QByteArray()},
                               {QStringLiteral("assets/big.txt"), QByteArray(Bundles::maxEntry, 'a')}};
    const QByteArray bytes = Bundles::zip(files, QStringLiteral("X"));
    auto read = Bundles::unzip(bytes, Bundles::maxEntry, Bundles::maxFiles);
    ASSERT_TRUE(read) << read.error().toStdString();
    // unzip leaves the top folder in the names, so "X/" has to be added to each key before the
    // maps can be compared.
    Bundles::Files expected;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        expected.insert(QStringLiteral("X/") + it.key(), it.value());
    EXPECT_EQ(*read, expected);
    // One byte past the limit is refused from the record, by name.
    auto tight = Bundles::unzip(bytes, Bundles::maxEntry - 1, Bundles::maxFiles);
    ASSERT_FALSE(tight);
    EXPECT_EQ(tight.error(), QStringLiteral("X/assets/big.txt is too large"));
}

TEST_F(BundleFixtures, ArchivesOfOtherToolsUnpack)
{
    struct Case {
        const char* file;
        // The folder in front of each name, or empty where the files sit at the top of the
        // archive. Both layouts are accepted, and the names come back as stored.
        QString prefix;
    };
    for (const Case& c : {Case{"infozip.quillet", QStringLiteral("Notes.quillet/")},
                          Case{"bsdtar.quillet", QStringLiteral("Notes.quillet/")}, Case{"python.quillet", QString()},
                          Case{"comment.quillet", QString()}, Case{"trailing.quillet", QString()},
                          Case{"setaside.quillet", QStringLiteral("N/")}}) {
        SCOPED_TRACE(c.file);
        auto files = Bundles::unzip(fixture(c.file), Bundles::maxEntry, Bundles::maxFiles);
        ASSERT_TRUE(files) << files.error().toStdString();
        // Comparing the whole key list makes an extra entry fail as well as a missing one.
        // README.md comes first because capitals sort before small letters.
        EXPECT_EQ(
            files->keys(),
            (QStringList{c.prefix + QStringLiteral("README.md"), c.prefix + QStringLiteral("app.json"),
                         c.prefix + QStringLiteral("manifest.json"), c.prefix + QStringLiteral("scripts/run.sh")}));
        EXPECT_EQ(files->value(c.prefix + QStringLiteral("scripts/run.sh")), QByteArray("#!/bin/sh\necho hello\n"));
    }
}

TEST_F(BundleFixtures, TheLaterOfTwoEntriesWithOneNameWins)
{
    auto files = Bundles::unzip(fixture("duplicate.quillet"), Bundles::maxEntry, Bundles::maxFiles);
    ASSERT_TRUE(files) << files.error().toStdString();
    // A repeated name isn't an error: the map holds one value for each path.
    EXPECT_EQ(files->value(QStringLiteral("scripts/run.sh")), QByteArray("echo later\n"));
}

TEST_F(BundleFixtures, BadArchivesAreRefusedWithTheirSentence)
{
    struct Case {
        const char* file;
        // A sentence names the entry, with its folder as stored, when one entry is to blame;
        // otherwise it speaks of the file or the .quillet as a whole.
        const char* message;
    };
    const Case cases[] = {
        {"notzip.quillet", "This file isn't a zip, so it isn't a .quillet"},
        {"truncated.quillet", "This file isn't a zip, so it isn't a .quillet"},
        {"far.quillet", "This file isn't a zip, so it isn't a .quillet"},
        {"badlocal.quillet", "app.json is damaged"},
        {"overlap.quillet", "This .quillet is damaged"},
        {"badcrc.quillet", "scripts/run.sh is damaged"},
        {"bomb.quillet", "assets/zeros.txt is damaged"},
        {"huge.quillet", "README.md is too large"},
        {"hugepacked.quillet", "README.md is too large"},
        {"nolocalsig.quillet", "This .quillet is damaged"},
        {"emptynosig.quillet", "This .quillet is damaged"},
        {"namepast.quillet", "This .quillet is damaged"},
        {"toomany.quillet", "This .quillet has too many files"},
        {"encrypted.quillet", "Notes.quillet/app.json is encrypted"},
        {"bzip2.quillet", "Notes.quillet/manifest.json uses a zip compression Merrowby can't read"},
        {"symlink.quillet", "Notes.quillet/scripts/link.sh is a link, and a .quillet holds only files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto files = Bundles::unzip(fixture(c.file), Bundles::maxEntry, Bundles::maxFiles);
        EXPECT_EQ(files ? std::string("(read)") : files.error().toStdString(), c.message);
    }
    // These are 0, 21 and 4 bytes long, all short of the 22 an end record needs. The last one has
    // the right signature, so finding that isn't enough.
    for (const QByteArray& tiny : {QByteArray(), QByteArray(21, 'P'), QByteArray("PK\x05\x06", 4)}) {
        auto names = Bundles::entryNames(tiny);
        ASSERT_FALSE(names);
        EXPECT_EQ(names.error(), QStringLiteral("This file isn't a zip, so it isn't a .quillet"));
    }
}

TEST(BundleZip, WriteMakesOnlyItsOwnFolderAndOnlyCarriedPaths)
{
    QTemporaryDir dir;
    const Bundles::Files files{{QStringLiteral("app.json"), "{}"},
                               {QStringLiteral("manifest.json"), "{}"},
                               {QStringLiteral("scripts/run.sh"), "echo\n"},
                               {QStringLiteral("assets/data/a.json"), "[]"}};
    // The parent "made" doesn't exist yet, so write has to create it along with the target.
    const QString target = dir.filePath(QStringLiteral("made/app"));
    auto written = Bundles::write(files, target);
    ASSERT_TRUE(written) << written.error().toStdString();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_EQ(contents(target + u'/' + it.key()), it.value()) << it.key().toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    // The mask drops the file type bits from st_mode. What remains must give access to the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A folder that is there already is neither written into nor removed.
    auto again = Bundles::write(files, target);
    EXPECT_FALSE(again);
    EXPECT_EQ(contents(target + QStringLiteral("/app.json")), QByteArray("{}"));

    // A path outside the carried files refuses the whole write before anything is made.
    for (const char* bad :
         {"../escape.sh", "scripts/../../escape.sh", "/etc/escape", "scripts/sub/x.sh", "other.txt"}) {
        SCOPED_TRACE(bad);
        // The same folder serves each bad path, which works because a refused write leaves nothing
        // behind. scripts/sub/x.sh is refused although assets/data/a.json was written above:
        // subfolders are accepted under assets but not under scripts.
        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        Bundles::Files hostile = files;
        hostile.insert(QString::fromUtf8(bad), "x");
        EXPECT_FALSE(Bundles::write(hostile, fresh));
        EXPECT_FALSE(QFileInfo::exists(fresh));
        // Both climbing paths would land here: ../escape.sh from fresh, and
        // scripts/../../escape.sh by way of its scripts folder.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape.sh"))));
    }
}

TEST(BundleZip, AFailedWriteTakesAwayTheFolderItMade)
{
    // Both paths are of a carried kind, so the failure comes from the disk, when a folder is
    // needed where a file has the name. The target must then go, while the folder around it stays.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("app"));
    // "assets/a.txt" as a file and as a folder can't both be written.
    auto written =
        Bundles::write({{QStringLiteral("assets/a.txt"), "x"}, {QStringLiteral("assets/a.txt/b.txt"), "y"}}, target);
    ASSERT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(dir.path()));
}

} // namespace
} // namespace merrowby
