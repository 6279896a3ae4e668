/*
 * Checks a log that adds one JSON record per line to a file for each local calendar day. An append
 * returns the record it made, so the tests can compare it with the raw bytes of the day file and
 * with what reading the same moment gives back. Most tests pass a fixed moment to be independent
 * of the clock, and each works in its own temporary folder. The helpers set up or inspect the
 * files behind the log's back: their bytes, their mode and the time zone that picks their name.
 */
#include "core/grants/EventLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <set>

namespace merrowby {

namespace {

QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// A file that can't be opened gives the same empty bytes as an empty one, so compare the result
// with text that isn't empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so each call replaces what the file held. The table of damaged
// files below relies on this to reuse one path.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

mode_t modeOf(const QString& path)
{
    // Zeroed first, so that a failed stat reads as mode 0 and matches none of the modes expected
    // below.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Drops the file type and keeps the permission bits: 0100600 becomes 0600.
    return info.st_mode & 0777;
}

// Puts the process in a time zone for one test.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // tzset then makes the C library read the new zone.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Runs on an early return from a failed ASSERT too, so the zone doesn't leak into later tests.
    // A variable that wasn't set before is removed again, since an empty TZ is not the same as
    // none.
    ~LocalZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// The full set of keys in a record. Those without a value are written as null, not left out.
const QStringList recordKeys{"app", "data", "from", "id", "name", "reply_to", "to", "ts", "ttl", "type", "via"};

TEST(EventLogTest, FirstAppendCreatesFolderAndPrivateFileLaterAppendsAddLines)
{
    QTemporaryDir temp;
    // Neither "store" nor "events" exists yet, so the first append has to make both levels.
    const EventLog log(temp.filePath("store/events"));
    const QDateTime now = at(1700000000900);

    const JSONValue first =
        log.append("action.request", QString("notes"), QString("save"), JSONValue{{"n", 1}}, QString("user"), now);
    const QString file = log.dayFile(now);
    // The date is worked out and not written as a literal, because it depends on the zone of the
    // machine running the test.
    EXPECT_EQ(QFileInfo(file).fileName(), now.toLocalTime().toString("yyyy-MM-dd") + ".jsonl");
    EXPECT_EQ(modeOf(file), mode_t(0600));
    EXPECT_EQ(contents(file), first.encoded(false) + '\n');

    const JSONValue second =
        log.append("permission.denied", std::nullopt, std::nullopt, JSONValue(), std::nullopt, now);
    EXPECT_EQ(contents(file), first.encoded(false) + '\n' + second.encoded(false) + '\n');

    const std::vector<JSONValue> read = log.read(now);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], first);
    EXPECT_EQ(read[1], second);

    // The count and the loop complement each other: the first record has exactly eleven keys, and
    // the second has all of these even though most of its arguments were empty.
    EXPECT_EQ(first.objectValue()->keys().size(), 11);
    for (const QString& key : recordKeys)
        EXPECT_TRUE(second.objectValue()->contains(key)) << key.toStdString();
    EXPECT_EQ(first["type"], JSONValue("action.request"));
    EXPECT_EQ(first["app"], JSONValue("notes"));
    EXPECT_EQ(first["name"], JSONValue("save"));
    EXPECT_EQ(first["data"], (JSONValue{{"n", 1}}));
    EXPECT_EQ(first["via"], JSONValue("user"));
    // The moment was 1700000000900 ms; the stamp is in whole seconds, without the 900.
    EXPECT_EQ(first["ts"], JSONValue(1700000000));
    for (const char* key : {"app", "name", "data", "via"})
        EXPECT_TRUE(second[key].isNull()) << key;
    for (const JSONValue& record : {first, second}) {
        EXPECT_EQ(record["from"], JSONValue("mac:this"));
        EXPECT_TRUE(record["to"].isNull());
        EXPECT_TRUE(record["reply_to"].isNull());
        EXPECT_TRUE(record["ttl"].isNull());
    }
}

// Without a moment of its own, a record is stamped with the current one, in the day file of that
// moment.
TEST(EventLogTest, AnAppendWithoutAMomentIsStampedNow)
{
    QTemporaryDir temp;
    const EventLog log(temp.filePath("events"));
    // The clock may move on to the next second during the append, so the stamp is held between two
    // readings and not compared with one.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const JSONValue record = log.append("a.now", QString("notes"), std::nullopt, JSONValue(), QString("user"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const std::optional<double> ts = record["ts"].numberValue();
    ASSERT_TRUE(ts);
    EXPECT_GE(qint64(*ts), before);
    EXPECT_LE(qint64(*ts), after);
    // Turning the stamp back into milliseconds loses the fraction, but that can't change the day,
    // as a day starts on a whole second.
    const std::vector<JSONValue> read = log.read(at(qint64(*ts) * 1000));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], record);
    EXPECT_EQ(record["via"], JSONValue("user"));
}

// The day file is kept open between appends; one removed meanwhile (with its folder) comes back
// with the next record rather than swallowing it.
TEST(EventLogTest, AFileRemovedBetweenAppendsIsMadeAgain)
{
    QTemporaryDir temp;
    const EventLog log(temp.filePath("events"));
    const QDateTime now = at(1700000000000);
    log.append("a.first", std::nullopt, std::nullopt, JSONValue(), std::nullopt, now);
    ASSERT_TRUE(QDir(temp.filePath("events")).removeRecursively());
    const JSONValue second = log.append("a.second", std::nullopt, std::nullopt, JSONValue(), std::nullopt, now);
    // The first record went with the removed file, so only the second is expected.
    EXPECT_EQ(contents(log.dayFile(now)), second.encoded(false) + '\n');
    EXPECT_EQ(modeOf(log.dayFile(now)), mode_t(0600));
}

TEST(EventLogTest, ExistingFileKeepsItsMode)
{
    QTemporaryDir temp;
    const EventLog log(temp.path());
    const QDateTime now = at(1700000000000);
    // The file is there before the log first writes to it. The 0600 of the other tests is for
    // files the log creates; here 0644 has to survive the append.
    writeBytes(log.dayFile(now), QByteArray());
    ::chmod(QFile::encodeName(log.dayFile(now)).constData(), 0644);
    log.append("a.b", std::nullopt, std::nullopt, JSONValue(), std::nullopt, now);
    EXPECT_EQ(modeOf(log.dayFile(now)), mode_t(0644));
    EXPECT_EQ(log.read(now).size(), 1u);
}

TEST(EventLogTest, IdIsTimeThenRandomInBase36)
{
    QTemporaryDir temp;
    const EventLog log(temp.path());
    const qint64 msecs = 1700000000123;
    // In base 36 this moment takes eight digits, and the random part follows without a separator,
    // which is why the test cuts the id by length.
    const QString timePart = "evt_" + QString::number(msecs, 36);
    static const QRegularExpression randomPart("^[0-9a-z]{1,6}$");

    std::set<QString> ids;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const QString id =
            *log.append("x.y", std::nullopt, std::nullopt, JSONValue(), std::nullopt, at(msecs))["id"].stringValue();
        const bool timed = id.startsWith(timePart);
        EXPECT_TRUE(timed) << id.toStdString();
        // Past a wrong time part, the rest is not the random part.
        if (timed) {
            EXPECT_TRUE(randomPart.match(id.mid(timePart.size())).hasMatch()) << id.toStdString();
        }
        ids.insert(id);
    }
    // Chance repeats are tolerated: at least 46 of the 50 ids must differ, so up to four may be
    // duplicates.
    EXPECT_GT(ids.size(), 45u); // same millisecond, told apart by the random part
}

TEST(EventLogTest, TimeStampsRoundDown)
{
    QTemporaryDir temp;
    const EventLog log(temp.path());
    struct Case {
        qint64 msecs;
        double ts;
    };
    // The moment just before the epoch tells rounding down from cutting off: -1 ms gives -1, where
    // plain integer division would give 0.
    const Case cases[] = {{1700000000900, 1700000000}, {1700000000000, 1700000000}, {-1, -1}};
    for (const Case& c : cases) {
        const JSONValue record = log.append("x.y", std::nullopt, std::nullopt, JSONValue(), std::nullopt, at(c.msecs));
        EXPECT_EQ(record["ts"], JSONValue(c.ts)) << c.msecs;
    }
}

TEST(EventLogTest, DayFileFollowsLocalTimeZone)
{
    // In a POSIX zone string the offset is what must be added to local time to reach UTC, so the
    // minus sign puts the zone east.
    const LocalZone zone("XST-13"); // 13 hours ahead of UTC, no zone database needed
    QTemporaryDir temp;
    const EventLog log(temp.path());
    // 2023-11-14 11:30 UTC is 00:30 on 15 November there.
    const QDateTime afterMidnight = QDateTime(QDate(2023, 11, 14), QTime(11, 30), Qt::UTC);
    // An hour earlier it is 10:30 UTC, or 23:30 on 14 November in this zone.
    const QDateTime beforeMidnight = afterMidnight.addSecs(-3600);

    log.append("late", std::nullopt, std::nullopt, JSONValue(), std::nullopt, beforeMidnight);
    log.append("early", std::nullopt, std::nullopt, JSONValue(), std::nullopt, afterMidnight);

    // Both moments share one UTC date, so two files appear only if the local date names them.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), (QStringList{"2023-11-14.jsonl", "2023-11-15.jsonl"}));
    ASSERT_EQ(log.read(afterMidnight).size(), 1u);
    EXPECT_EQ(log.read(afterMidnight)[0]["type"], JSONValue("early"));
}

TEST(EventLogTest, ReadSkipsWhatIsNotARecord)
{
    QTemporaryDir temp;
    const EventLog log(temp.path());
    const QDateTime day = at(1700000000000);
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<JSONValue> records;
    };
    // Each line is judged alone as JSON, so a bad one is skipped and an array such as [3] still
    // counts. Encoding is judged for the file as a whole: one invalid byte in the first line also
    // loses the good second line.
    const Case cases[] = {
        {"truncated last line", "{\"a\":1}\n{\"b\":2}\n{\"c\":", {JSONValue{{"a", 1}}, JSONValue{{"b", 2}}}},
        {"damaged and empty lines", "\n{\"a\":1}\nnot json\n\n[3]\n", {JSONValue{{"a", 1}}, JSONValue::array({3})}},
        {"not UTF-8", "{\"a\":\"\xff\"}\n{\"b\":2}\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        writeBytes(log.dayFile(day), c.file);
        EXPECT_EQ(log.read(day), c.records) << c.name;
    }
    EXPECT_TRUE(log.read(day.addDays(1)).empty()); // no file
}

TEST(EventLogTest, UnwritableFolderStillReturnsTheRecord)
{
    QTemporaryDir temp;
    writeBytes(temp.filePath("blocker"), "x");
    const EventLog log(temp.filePath("blocker/events")); // a file stands where a folder must be
    const QDateTime now = at(1700000000000);
    // The failed write doesn't reach the caller as an error. The record comes back complete, with
    // its data, while nothing is on disk and a read finds no records.
    const JSONValue record = log.append("x.y", QString("notes"), std::nullopt, JSONValue("kept"), std::nullopt, now);
    EXPECT_EQ(record["data"], JSONValue("kept"));
    EXPECT_FALSE(QFileInfo::exists(log.dayFile(now)));
    EXPECT_TRUE(log.read(now).empty());
}

} // namespace
} // namespace merrowby
