/*
 * Checks which names TimeZones::named accepts as zones of the system's database. Known names must
 * give the right id and offsets, near misses and other files must give nothing, and a walk over
 * the database folder then asks for each compiled zone file found there by its relative path.
 */
#include "core/time/TimeZones.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace merrowby {

TEST(TimeZones, NamesOfTheSystemsDatabaseAreZones)
{
    // One moment in northern winter and one in summer, so that zones with summer time show both of
    // their offsets: Warsaw goes from 3600 to 7200, while Buenos Aires stays at -10800.
    const QDateTime winter = QDateTime::fromSecsSinceEpoch(1797585900, QTimeZone::utc()); // 2026-12-18
    const QDateTime summer = QDateTime::fromSecsSinceEpoch(1782907200, QTimeZone::utc()); // 2026-07-01
    const struct {
        const char* name;
        int winterOffset; // seconds east of UTC
        int summerOffset;
    } zones[] = {
        {"Europe/Warsaw", 3600, 7200},
        {"America/Argentina/Buenos_Aires", -3 * 3600, -3 * 3600},
        {"UTC", 0, 0},
        // The Etc zones count west as positive, against the offset.
        {"Etc/GMT+5", -5 * 3600, -5 * 3600},
        {"Etc/GMT-14", 14 * 3600, 14 * 3600},
        {"Etc/UTC", 0, 0},
        // Old names kept as links, and the rule zones.
        {"GMT", 0, 0},
        {"US/Pacific", -8 * 3600, -7 * 3600},
        {"EST5EDT", -5 * 3600, -4 * 3600},
    };
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.name);
        const std::optional<QTimeZone> named = TimeZones::named(QString::fromLatin1(zone.name));
        ASSERT_TRUE(named);
        // A link keeps the name it was asked by, so US/Pacific isn't replaced by the id of the
        // zone it points to.
        EXPECT_EQ(named->id(), QByteArray(zone.name));
        EXPECT_EQ(named->offsetFromUtc(winter), zone.winterOffset);
        EXPECT_EQ(named->offsetFromUtc(summer), zone.summerOffset);
    }
}

TEST(TimeZones, OtherFilesAndOtherNamesAreNot)
{
    // Names must match exactly, with no trimming and no case folding. Folders, tables beside the
    // zones, the posix and right trees, paths with dots or a leading slash, and offset forms such
    // as UTC+05:00 are all refused, even where a file or a QTimeZone exists for them.
    for (const char* name : {"",
                             "Mars/Base",
                             "europe/warsaw",
                             " UTC",
                             "UTC ",
                             "Etc",
                             "Etc/",
                             "/UTC",
                             "Etc//UTC",
                             "zone.tab",
                             "tzdata.zi",
                             "leapseconds",
                             "iso3166.tab",
                             "localtime",
                             "posixrules",
                             "posix/Europe/Warsaw",
                             "right/UTC",
                             "../zoneinfo/UTC",
                             "./UTC",
                             "Etc/../UTC",
                             "/usr/share/zoneinfo/UTC",
                             "UTC+05:00",
                             "GMT+5",
                             "Europe/Warsaw\n"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TimeZones::named(QString::fromLatin1(name)));
    }
    // Longer than the 255 bytes that common file systems allow for one file name.
    EXPECT_FALSE(TimeZones::named(QString(300, u'A')));
}

// Every compiled zone the folder holds, wherever it sits in the tree, is a zone by its path.
TEST(TimeZones, EveryZoneFileOfTheFolderIsAZone)
{
    const QString folder = QString::fromLatin1(TimeZones::folder);
    int zones = 0;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Drops the folder and the slash after it, leaving a name such as Europe/Warsaw.
        const QString name = path.mid(folder.size() + 1);
        // named() refuses these by rule, as the test above expects, although they can hold
        // compiled zones.
        if (name.startsWith(QLatin1String("posix/")) || name.startsWith(QLatin1String("right/"))
            || name == QLatin1String("localtime") || name == QLatin1String("posixrules"))
            continue;
        // Compiled zone files begin with the four bytes TZif; this leaves out text tables such as
        // zone.tab.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.read(4) != "TZif")
            continue;
        ++zones;
        EXPECT_TRUE(TimeZones::named(name)) << name.toStdString();
    }
    // With no zone file found the loop has checked nothing, so the test reports a skip rather than
    // a pass.
    if (zones == 0)
        GTEST_SKIP() << "no zone database under " << TimeZones::folder;
}

} // namespace merrowby
