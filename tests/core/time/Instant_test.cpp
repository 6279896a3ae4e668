/*
 * Checks how JSON values become moments in seconds since 1970, and how those moments become Qt
 * date times. A table covers accepted and refused shapes, a second test compares plain dates with
 * Qt's own calendar, and the last one checks the range limit that conversion relies on.
 */
#include "core/time/Instant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

std::optional<Instant> read(const JSONValue& value)
{
    return Formatters::readDate(value);
}

// The base for the table: 9:30 is 34200 seconds later, and a zone offset is subtracted, so +02:00
// takes off 7200 and -00:30 adds 1800.
constexpr double may1 = 1714521600; // 2024-05-01T00:00:00Z

} // namespace

TEST(ReadDate, ShapesOfMoments)
{
    // Numbers beyond 1e11 in either direction are taken as milliseconds and divided by 1000; the
    // bound itself still means seconds. Text is first tried without its surrounding spaces, though
    // a trailing line break is refused. With a space between date and time no zone is needed and
    // UTC is meant, but the form with T must name its zone.
    const struct {
        JSONValue value;
        std::optional<double> expected;
    } cases[] = {
        {JSONValue(1.7e9), 1.7e9},
        {JSONValue(QStringLiteral("1700000000")), 1.7e9},
        {JSONValue(1.7e12), 1.7e9}, // milliseconds
        {JSONValue(-1.7e12), -1.7e9},
        {JSONValue(1e11), 1e11}, // exactly 1e11 still counts seconds
        {JSONValue(QStringLiteral(" 0x10 ")), 16},
        {JSONValue(12.75), 12.75},
        {JSONValue(QStringLiteral("2024-05-01")), may1},
        {JSONValue(QStringLiteral("  2024-05-01 ")), may1},
        {JSONValue(QStringLiteral("2024-05-01T09:30:00Z")), may1 + 34200},
        {JSONValue(QStringLiteral("2024-05-01 09:30:00")), may1 + 34200},
        {JSONValue(QStringLiteral("2024-05-01T09:30:00.250Z")), may1 + 34200.25},
        {JSONValue(QStringLiteral("2024-05-01T09:30:00+02:00")), may1 + 34200 - 7200},
        {JSONValue(QStringLiteral("2024-05-01T09:30:00-00:30")), may1 + 34200 + 1800},
        {JSONValue(QStringLiteral("1969-12-31T23:59:59Z")), -1},
        // None of these is a moment.
        {JSONValue(QStringLiteral("2024-05-01 09:30")), std::nullopt},
        {JSONValue(QStringLiteral("2024-05-01T09:30:00")), std::nullopt},
        {JSONValue(QStringLiteral("2024-05-01X09:30:00")), std::nullopt},
        {JSONValue(QStringLiteral("2024-05-01\n")), std::nullopt},
        {JSONValue(QStringLiteral("2024-02-30")), std::nullopt},
        {JSONValue(QStringLiteral("2024-13-01")), std::nullopt},
        {JSONValue(QStringLiteral("2024-05-01T24:00:00Z")), std::nullopt},
        {JSONValue(QStringLiteral("2024-05-01T09:30:00.Z")), std::nullopt},
        {JSONValue(QStringLiteral("2024-5-1")), std::nullopt},
        {JSONValue(QStringLiteral("")), std::nullopt},
        {JSONValue(QStringLiteral("noon")), std::nullopt},
        {JSONValue(true), std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue(JSONArray{JSONValue(1.0)}), std::nullopt},
        {JSONValue(JSONObject{}), std::nullopt},
        // Moments no calendar can hold are no moments, never a wrapped-around integer.
        {JSONValue(QStringLiteral("inf")), std::nullopt},
        {JSONValue(QStringLiteral("-inf")), std::nullopt},
        {JSONValue(QStringLiteral("nan")), std::nullopt},
        {JSONValue(QStringLiteral("1e300")), std::nullopt},
        {JSONValue(1e300), std::nullopt},
        {JSONValue(-1e300), std::nullopt},
        {JSONValue(std::nan("")), std::nullopt},
        {JSONValue(std::numeric_limits<double>::infinity()), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.encoded(false).toStdString());
        const std::optional<Instant> got = read(c.value);
        EXPECT_EQ(got.has_value(), c.expected.has_value());
        // The values are compared when both exist, since dereferencing an empty optional is
        // undefined. The check above has already reported a mismatch.
        if (got && c.expected) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

TEST(ReadDate, DayTextsAreMidnightUtcAcrossCenturies)
{
    // The civil-day arithmetic against Qt's calendar, leap days and years before 1970 included.
    for (const char* day : {"1900-03-01", "2000-02-29", "1600-12-31", "0001-01-01", "9999-12-31", "1970-01-01"}) {
        SCOPED_TRACE(day);
        const QDate date = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        const double expected = double(QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
        // Exact equality is fine here, because whole seconds of this size fit a double without
        // rounding.
        EXPECT_EQ(read(JSONValue(QString::fromLatin1(day))), std::optional<double>(expected));
    }
}

// A moment that does not fit gives an invalid QDateTime, which callers can test for. The limit
// itself still counts as inside, and 1.5 seconds keeps its fraction as 1500 milliseconds.
TEST(Instants, DateTimesOutsideTheRangeAreInvalid)
{
    EXPECT_EQ(Instants::toDateTime(1.5).toMSecsSinceEpoch(), 1500);
    EXPECT_FALSE(Instants::toDateTime(1e300).isValid());
    EXPECT_FALSE(Instants::toDateTime(std::nan("")).isValid());
    EXPECT_TRUE(Instants::inRange(Instants::limit));
    EXPECT_FALSE(Instants::inRange(Instants::limit * 1.01));
}

} // namespace merrowby
