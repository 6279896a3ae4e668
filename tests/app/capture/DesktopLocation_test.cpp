/*
 * Tests finding the device's position without a receiver: helpers write NMEA logs, Qt's nmea
 * plugin plays them back as a position source, and a factory hands that source to DesktopLocation.
 * The tests cover rounding by accuracy, the ways a request fails or is stopped, and the choice
 * among several readings. Time limits are passed in milliseconds, short where the limit itself is
 * tested.
 */
#include "app/capture/DesktopLocation.h"
#include "core/async/ActionErrors.h"
#include "tests/core/async/TestLoop.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// One NMEA sentence with its checksum.
QByteArray sentence(const QByteArray& body)
{
    // The checksum is the XOR of the characters between $ and *, written as two uppercase hex
    // digits; a sum of 5 must become "05".
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// A receiver's log: a fix at 48°07.038'N 11°31.000'E, 545.4 m up, once a second; or, without
// a fix, the same seconds with no position.
QString log(const QString& path, bool fix)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Six seconds, 12:35:10 to 12:35:15.
    for (int second = 10; second < 16; ++second) {
        const QByteArray time = "1235" + QByteArray::number(second);
        if (fix) {
            // The three sentences complete each other: RMC has the date and position, GGA the
            // altitude, GSA the dilution of precision.
            file.write(sentence("GPRMC," + time + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"));
            file.write(sentence("GPGGA," + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"));
            file.write(sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"));
        } else {
            // Status V and fix quality 0 mark the position as not valid, while time and date are
            // still there.
            file.write(sentence("GPRMC," + time + ",V,,,,,,,230394,,"));
            file.write(sentence("GPGGA," + time + ",,,,,0,00,,,M,,M,,"));
        }
    }
    return path;
}

// The path is copied into the factory, which makes a new source without a parent on each call.
DesktopLocation::SourceFactory nmeaFile(const QString& path)
{
    return [path]() -> QGeoPositionInfoSource* {
        return QGeoPositionInfoSource::createSource(
            QStringLiteral("nmea"), {{QStringLiteral("nmea.source"), QStringLiteral("file://") + path}}, nullptr);
    };
}

QString failureOf(DesktopLocation& location, const QString& accuracy)
{
    try {
        TestLoop::run([&] { return location.locate(accuracy); });
    } catch (const ActionFailure& failure) {
        return failure.message;
    }
    return QStringLiteral("no failure");
}

} // namespace

TEST(DesktopLocation, AFixFromAReceiversLogAtEachAccuracy)
{
    QTemporaryDir dir;
    const QString path = log(dir.filePath("fix.nmea"), true);
    DesktopLocation location(nmeaFile(path));
    const JSONValue best = TestLoop::wait(location.locate("best"), 15000);
    // NMEA packs degrees and minutes together: 4807.038 is 48 + 7.038/60 = 48.1173, and 01131.000
    // is 11 + 31/60 = 11.516667.
    EXPECT_EQ(best["lat"], JSONValue(48.1173));
    EXPECT_EQ(best["lng"], JSONValue(11.516667));
    EXPECT_GE(*best["accuracy"].numberValue(), 1);
    EXPECT_LT(*best["accuracy"].numberValue(), 100);
    EXPECT_EQ(best["altitude"], JSONValue(545));
    const JSONValue city = TestLoop::wait(location.locate("city"), 15000);
    // City accuracy keeps two decimals, states 1000 m and leaves the altitude out.
    EXPECT_EQ(city["lat"], JSONValue(48.12));
    EXPECT_EQ(city["lng"], JSONValue(11.52));
    EXPECT_EQ(city["accuracy"], JSONValue(1000));
    EXPECT_TRUE(city["altitude"].isNull());
}

TEST(DesktopLocation, NoSourceAnswersAtOnceAndNoFixEndsAtTheLimit)
{
    DesktopLocation none([]() -> QGeoPositionInfoSource* { return nullptr; });
    EXPECT_EQ(failureOf(none, "best"), "Couldn't find where this device is: this computer has no location service");

    QTemporaryDir dir;
    DesktopLocation noFix(nmeaFile(log(dir.filePath("nofix.nmea"), false)), 1500);
    EXPECT_EQ(failureOf(noFix, "best"), Location::timeoutText());

    DesktopLocation missing(nmeaFile(dir.filePath("missing.nmea")), 1500);
    EXPECT_TRUE(failureOf(missing, "best").startsWith("Couldn't find where this device is"));
}

// A stopped run ends the request at once, long before its limit, and a token stopped before
// the request starts it never starts.
TEST(DesktopLocation, AStoppedRunEndsTheRequest)
{
    QTemporaryDir dir;
    // The limit is a minute but the wait below only 10 s, so nothing but the cancel can end the
    // request in time.
    DesktopLocation noFix(nmeaFile(log(dir.filePath("nofix.nmea"), false)), 60000);
    const CancelToken stop;
    // The timer needs the application before it is started.
    TestLoop::ensureApp();
    QTimer::singleShot(100, [stop] { stop.cancel(); });
    EXPECT_THROW(TestLoop::wait(noFix.locate("best", stop), 10000), TaskCancelled);

    int made = 0;
    DesktopLocation counted([&made]() -> QGeoPositionInfoSource* {
        ++made;
        return nullptr;
    });
    // The token was stopped above, so the factory must not even be called.
    EXPECT_THROW(TestLoop::wait(counted.locate("best", stop), 10000), TaskCancelled);
    EXPECT_EQ(made, 0);
}

TEST(DesktopLocation, TheNewestReadingWithAnAccuracyCounts)
{
    const auto reading = [](double lat, std::optional<double> horizontal) {
        QGeoPositionInfo info(QGeoCoordinate(lat, 2, 30), QDateTime::fromSecsSinceEpoch(100));
        if (horizontal)
            info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, *horizontal);
        return info;
    };
    // The third reading is newest but has no accuracy, so the second counts, although the first is
    // more exact.
    EXPECT_EQ(LocationRequest::newestValid({reading(1, 5), reading(2, 7), reading(3, std::nullopt)})->lat, 2);
    // A negative accuracy is no accuracy, while 0 below is a valid one.
    EXPECT_EQ(LocationRequest::newestValid({reading(1, -1), reading(3, std::nullopt)}), std::nullopt);
    const Location::Fix fix = *LocationRequest::newestValid({reading(4, 0)});
    EXPECT_EQ(fix.horizontal, 0);
    // The reading carries no vertical accuracy, which shows as -1.
    EXPECT_EQ(fix.vertical, -1);
    EXPECT_EQ(fix.at, 100);
}

} // namespace merrowby
