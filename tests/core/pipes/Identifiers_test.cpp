/*
 * Checks how UUID and ULID texts are read into an object with the normalised id and its time, and
 * that anything malformed gives null instead of a partial result. Times are seconds since 1970,
 * with milliseconds as the fraction. The last part sends a ULID from makeULID back through
 * readULID, so writer and reader have to agree on where the time and the random bits lie.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// 2022-02-22T19:22:22Z, the moment of the standard's time-based examples.
constexpr double exampleTime = 1645557742;

} // namespace

TEST(Identifiers, UuidVersionsVariantsAndTimes)
{
    struct Case {
        const char* text;
        const char* uuid;
        int version;
        const char* variant;
        JSONValue time;
    };
    // A time comes out only for the rfc variant with version 1, 6 or 7: version 1 under microsoft
    // and version 7 under future both give null. Braces, the urn:uuid: prefix, capitals and
    // missing hyphens are accepted on input, but the uuid written is lower case with hyphens.
    const Case cases[] = {
        {"c232ab00-9414-11ec-b3c8-9f6bdeced846", "c232ab00-9414-11ec-b3c8-9f6bdeced846", 1, "rfc", exampleTime},
        {"1ec9414c-232a-6b00-b3c8-9f6bdeced846", "1ec9414c-232a-6b00-b3c8-9f6bdeced846", 6, "rfc", exampleTime},
        {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f", "017f22e2-79b0-7cc3-98c4-dc0c0c07398f", 7, "rfc", exampleTime},
        {"919108f7-52d1-4320-9bac-f847db4148a8", "919108f7-52d1-4320-9bac-f847db4148a8", 4, "rfc", JSONValue()},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000", 0, "ncs", JSONValue()},
        {"{919108F7-52D1-4320-9BAC-F847DB4148A8}", "919108f7-52d1-4320-9bac-f847db4148a8", 4, "rfc", JSONValue()},
        {"urn:uuid:919108f7-52d1-4320-9bac-f847db4148a8", "919108f7-52d1-4320-9bac-f847db4148a8", 4, "rfc",
         JSONValue()},
        {"919108F752D143209BACF847DB4148A8", "919108f7-52d1-4320-9bac-f847db4148a8", 4, "rfc", JSONValue()},
        {"urn:uuid:{{00000000-0000-1000-c000-000000000000}", "00000000-0000-1000-c000-000000000000", 1, "microsoft",
         JSONValue()},
        {"00000000-0000-7000-e000-000000000000", "00000000-0000-7000-e000-000000000000", 7, "future", JSONValue()},
        // Version 1 before 1970: the count starts in 1582.
        {"00000000-0000-1000-8000-000000000000", "00000000-0000-1000-8000-000000000000", 1, "rfc", -12219292800.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Formatters::readUUID(c.text),
                  (JSONValue{{"uuid", c.uuid}, {"version", c.version}, {"variant", c.variant}, {"time", c.time}}));
    }
    // Hyphens may be left out but not misplaced: the second text has all 32 digits and four
    // hyphens, and still fails. A prefix or braces with nothing inside fail too.
    for (const char* bad :
         {"919108f7-52d1-4320-9bac-f847db4148a", "919108f752d1-4320-9bac-f847-db4148a8",
          "919108f7-52d1-4320-9bac-f847db4148a8-", "919108g7-52d1-4320-9bac-f847db4148a8", "", "urn:uuid:", "{}"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Formatters::readUUID(bad), JSONValue());
    }
}

TEST(Identifiers, UlidTimesAndBits)
{
    // The first 48 bits are milliseconds: hex 01563e3ab5d3 is 1469922850259, hence the time
    // 1469922850.259 and the first twelve digits of the uuid.
    const JSONValue example{{"ulid", "01ARZ3NDEKTSV4RRFFQ69G5FAV"},
                            {"time", 1469922850.259},
                            {"uuid", "01563e3a-b5d3-d676-4c61-efb99302bd5b"}};
    EXPECT_EQ(Formatters::readULID("01ARZ3NDEKTSV4RRFFQ69G5FAV"), example);
    EXPECT_EQ(Formatters::readULID("01arz3ndektsv4rrffq69g5fav"), example);
    // 26 characters of five bits make 130 bits, two more than fit, so the first character can be
    // at most 7. This is the largest value; a leading 8, below, overflows and gives null.
    EXPECT_EQ(Formatters::readULID("7ZZZZZZZZZZZZZZZZZZZZZZZZZ")["uuid"], "ffffffff-ffff-ffff-ffff-ffffffffffff");
    // I and L read as 1, O as 0.
    EXPECT_EQ(Formatters::readULID("oiarz3ndektsv4rrffq69g5fav"), example);
    for (const char* bad : {"81ARZ3NDEKTSV4RRFFQ69G5FAV", "01ARZ3NDEKTSV4RRFFQ69G5FA", "01ARZ3NDEKTSV4RRFFQ69G5FAVV",
                            "01ARZ3NDEKTSV4RRFFQ69G5FAU", "01ARZ3NDEKTSV4RRFFQ69G5FA-", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Formatters::readULID(bad), JSONValue());
    }

    // What makeULID writes reads back: the time to the millisecond, the random bits at the end.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc());
    // The 16 bits of beef and the 64 bits after them make the 80 random bits, which fill the last
    // three groups of the uuid.
    const JSONValue made = Formatters::readULID(Formatters::makeULID(at, 0xbeef, 0x0123456789abcdefULL));
    EXPECT_EQ(made["time"], 1700000000.123);
    EXPECT_TRUE(made["uuid"].stringValue()->endsWith("beef-0123-456789abcdef"));
}

} // namespace merrowby
