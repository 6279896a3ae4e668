/*
 * Checks the pure decisions behind running sources on a schedule: how long to wait until the next
 * run, how long to sleep at a time, and whether a new value should trigger the on_change action.
 * Sources::onChangeAction names that action, Sources::watched picks the value to compare, and
 * Sources::changed compares it with the one before. Time and jitter are plain arguments, so
 * nothing waits and the results are repeatable.
 */
#include "core/sources/Sources.h"

#include <gtest/gtest.h>

#include <limits>

namespace merrowby {

namespace {

TEST(SourceScheduleTest, DelayHasFloorsBackoffAndSpread)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The wait is raised to at least 5 seconds, or 300 when hidden, then doubled for each failure
    // up to 900, and only then spread by up to a tenth. So 60 with one failure gives 120, and 132
    // or 108 with jitter at its ends; four failures give 960, cut to 900, and 990 with full
    // jitter. Jitter beyond -1 to 1 is clamped and NaN acts like 1. Thirty failures still give
    // 900, so the doubling mustn't run away.
    struct Case {
        std::optional<double> every;
        int failures;
        bool visible;
        double jitter;
        std::optional<double> expected;
    } cases[] = {
        {std::nullopt, 0, true, 0, std::nullopt},
        {1, 0, true, 0, 5},
        {1, 0, false, 0, 300},
        {600, 0, true, 0, 600},
        {600, 0, false, 0, 600},
        {60, 0, true, 1, 60}, // no spread without failures
        {60, 1, true, 0, 120},
        {60, 2, true, 0, 240},
        {60, 3, true, 0, 480},
        {60, 4, true, 0, 900},
        {60, 30, true, 0, 900},
        {60, 1, true, 1, 132},
        {60, 1, true, -1, 108},
        {60, 1, true, 5, 132},
        {60, 1, true, nan, 132},
        {60, 1, true, -7, 108},
        {60, 4, true, 1, 990},
        {60, 1, false, 0, 600},
    };
    for (const Case& c : cases) {
        // Here -1 stands for no interval, in the message only.
        SCOPED_TRACE(testing::Message() << "every " << c.every.value_or(-1) << ", failures " << c.failures
                                        << ", visible " << c.visible << ", jitter " << c.jitter);
        const std::optional<double> got = Sources::delay(c.every, c.failures, c.visible, c.jitter);
        EXPECT_EQ(got.has_value(), c.expected.has_value());
        // EXPECT doesn't stop the test, so this keeps an empty optional from being read below.
        if (got.has_value() != c.expected.has_value())
            continue;
        if (got) {
            // Compared with a small tolerance, as multiplying by the spread needn't be exact in
            // floating point.
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.every.value_or(-1) << " " << c.failures << " " << c.jitter;
        }
    }
}

TEST(SourceScheduleTest, NapsCutHiddenWaits)
{
    // The remaining time is the second argument less the first, cut to the last one while hidden:
    // 100 - 0 becomes 30, 100 - 80 stays 20. Visible waits aren't cut.
    EXPECT_EQ(Sources::nap(0, 100, false, 30), std::optional<double>(30));
    EXPECT_EQ(Sources::nap(80, 100, false, 30), std::optional<double>(20));
    EXPECT_EQ(Sources::nap(0, 100, true, 30), std::optional<double>(100));
    // With half a second or less to go there is nothing left to sleep, visible or not.
    EXPECT_EQ(Sources::nap(99.6, 100, false, 30), std::nullopt);
    EXPECT_EQ(Sources::nap(99.5, 100, true, 30), std::nullopt);
}

TEST(SourceScheduleTest, OnChangeActionNamesTheAction)
{
    // The action is either the text itself or the "action" of an object. One that isn't text gives
    // none, and so does a declaration that is a list.
    struct Case {
        const char* declaration;
        std::optional<QString> expected;
    } cases[] = {
        {R"({"on_change": "saw"})", QStringLiteral("saw")},
        {R"({"on_change": {"action": "saw", "watch": "$x"}})", QStringLiteral("saw")},
        {R"({"on_change": {"action": 3}})", std::nullopt},
        {R"({"on_change": {"watch": "$x"}})", std::nullopt},
        {R"({"every": 5})", std::nullopt},
        {R"(["on_change"])", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sources::onChangeAction(*JSONValue::parse(QByteArray(c.declaration))), c.expected) << c.declaration;
}

TEST(SourceScheduleTest, WatchedValueIsTheWatchOrTheSourceRoot)
{
    const Scope scope(JSONObject{{"news", JSONValue{{"count", 3}}}}, QLocale::c(), QTimeZone::utc(), QDateTime());
    const JSONValue watching{{"on_change", JSONValue{{"action", "a"}, {"watch", "$news.count"}}}};
    EXPECT_EQ(Sources::watched(watching, "news", scope), JSONValue(3));
    // The quote is never closed, so the expression can't be read; it gives null and doesn't fall
    // back to the whole source value.
    const JSONValue broken{{"on_change", JSONValue{{"action", "a"}, {"watch", "$news | f:'abc"}}}};
    EXPECT_EQ(Sources::watched(broken, "news", scope), JSONValue());
    const JSONValue whole{{"count", 3}};
    // Without a "watch", the value compared is everything the source holds, and null if the scope
    // has no such source.
    EXPECT_EQ(Sources::watched(JSONValue{{"on_change", "a"}}, "news", scope), whole);
    EXPECT_EQ(Sources::watched(JSONValue{{"on_change", "a"}}, "other", scope), JSONValue());
}

TEST(SourceScheduleTest, ChangedComparesByKindAndContent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // No earlier value counts as a change even when the new value is null; null after null
    // doesn't.
    EXPECT_TRUE(Sources::changed(JSONValue(), std::nullopt));
    EXPECT_FALSE(Sources::changed(JSONValue(), JSONValue()));
    EXPECT_TRUE(Sources::changed(JSONValue(1), JSONValue("1")));
    // NaN isn't equal to itself, so a source that gives it counts as changed at each comparison.
    EXPECT_TRUE(Sources::changed(JSONValue(nan), JSONValue(nan)));
    EXPECT_TRUE(Sources::changed(JSONValue::array({1, 2}), JSONValue::array({2, 1})));
    // The order of keys in an object doesn't matter, unlike the order of a list above.
    EXPECT_FALSE(Sources::changed(*JSONValue::parse(QByteArray(R"({"a":1,"b":[true]})")),
                                  *JSONValue::parse(QByteArray(R"({"b":[true],"a":1})"))));
}

} // namespace
} // namespace merrowby
