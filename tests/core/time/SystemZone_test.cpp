#include "core/time/SystemZone_p.h"
#include "core/time/TimeZones.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace merrowby {

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

// The zone is read once and kept until the key or one of the watched files changes; a change of
// another file of the folder keeps it.
TEST(SystemZone, ReadsAgainOnlyWhenAWatchedFileOrTheKeyChanges)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeFile(folder.filePath(QStringLiteral("localtime")), "one");
    int reads = 0;
    SystemZone kept(folder.path(), {QStringLiteral("localtime"), QStringLiteral("timezone")}, [&] {
        ++reads;
        return reads % 2 ? QTimeZone("Europe/Warsaw") : QTimeZone("Asia/Tokyo");
    });

    EXPECT_EQ(kept.zone("").id(), "Europe/Warsaw");
    EXPECT_EQ(kept.zone("").id(), "Europe/Warsaw");
    EXPECT_EQ(reads, 1);

    writeFile(folder.filePath(QStringLiteral("hosts")), "other");
    EXPECT_EQ(kept.zone("").id(), "Europe/Warsaw");
    EXPECT_EQ(reads, 1);

    // Written in place, replaced by a rename, made, removed: each reads again, once.
    writeFile(folder.filePath(QStringLiteral("localtime")), "two");
    EXPECT_EQ(kept.zone("").id(), "Asia/Tokyo");
    EXPECT_EQ(kept.zone("").id(), "Asia/Tokyo");
    EXPECT_EQ(reads, 2);

    writeFile(folder.filePath(QStringLiteral("new")), "three");
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("localtime"))));
    ASSERT_TRUE(QFile::rename(folder.filePath(QStringLiteral("new")), folder.filePath(QStringLiteral("localtime"))));
    kept.zone("");
    EXPECT_EQ(reads, 3);

    writeFile(folder.filePath(QStringLiteral("timezone")), "Asia/Tokyo\n");
    kept.zone("");
    EXPECT_EQ(reads, 4);

    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("timezone"))));
    kept.zone("");
    kept.zone("");
    EXPECT_EQ(reads, 5);

    // Another key (the TZ variable) reads again, and so does the way back.
    kept.zone("Asia/Tokyo");
    kept.zone("Asia/Tokyo");
    EXPECT_EQ(reads, 6);
    kept.zone("");
    EXPECT_EQ(reads, 7);
}

// What no watch covers is read at every call: a folder that isn't there, or one removed after.
TEST(SystemZone, ReadsAtEveryCallWithoutAWatch)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    int reads = 0;
    SystemZone missing(parent.filePath(QStringLiteral("absent")), {QStringLiteral("localtime")}, [&] {
        ++reads;
        return QTimeZone::utc();
    });
    missing.zone("");
    missing.zone("");
    missing.zone("");
    EXPECT_EQ(reads, 3);

    const QString path = parent.filePath(QStringLiteral("etc"));
    ASSERT_TRUE(QDir().mkpath(path));
    int gone = 0;
    SystemZone kept(path, {QStringLiteral("localtime")}, [&] {
        ++gone;
        return QTimeZone::utc();
    });
    kept.zone("");
    kept.zone("");
    EXPECT_EQ(gone, 1);
    ASSERT_TRUE(QDir(path).removeRecursively());
    kept.zone("");
    kept.zone("");
    EXPECT_EQ(gone, 3);
}

// The machine's zone follows the TZ variable, and the moment now in it has the local offset.
TEST(SystemZone, TheMachinesZoneFollowsTheVariable)
{
    const QByteArray before = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    const struct {
        const char* variable;
        const char* id;
        int offset; // seconds east of UTC, all year
    } cases[] = {{"Asia/Tokyo", "Asia/Tokyo", 9 * 3600},
                 {"America/Lima", "America/Lima", -5 * 3600},
                 {":Asia/Kolkata", "Asia/Kolkata", 19800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        qputenv("TZ", c.variable);
        EXPECT_EQ(TimeZones::system().id(), c.id);
        EXPECT_EQ(TimeZones::system(), QTimeZone::systemTimeZone());
        const QDateTime now = TimeZones::systemNow();
        EXPECT_EQ(now.timeZone().id(), c.id);
        EXPECT_EQ(now.offsetFromUtc(), c.offset);
        EXPECT_EQ(QDateTime::currentDateTime().offsetFromUtc(), c.offset);
    }
    if (had)
        qputenv("TZ", before);
    else
        qunsetenv("TZ");
    EXPECT_EQ(TimeZones::system(), QTimeZone::systemTimeZone());
}

} // namespace merrowby
