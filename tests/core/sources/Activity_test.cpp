/*
 * Checks the pure functions of Activity that turn a declaration's item list into known items and
 * permissions, and a snapshot into the JSON value an app sees. Nothing here needs a desktop or an
 * event loop: each test feeds literal input and compares the whole result. Unknown or malformed
 * input is expected to vanish or become a default, not to raise an error.
 */
#include "core/sources/Activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace merrowby {

namespace {

QStringList permissionTexts(const QStringList& asked)
{
    QStringList texts;
    for (const Permission& permission : Activity::permissions(asked))
        texts.append(permission.string());
    return texts;
}

TEST(ActivityTest, AskedItemsKeepTheFixedOrderOnce)
{
    // A repeated word, an unknown word and a number are dropped, and the rest comes back in the
    // order of Activity::items(), not of the list.
    const JSONValue list = JSONValue::array({"idle", "mic", "mic", "battery", 3, "front_app"});
    EXPECT_EQ(Activity::asked(list), (QStringList{"mic", "front_app", "idle"}));
    // Only a list asks for anything; a bare "mic" or true gives no items.
    EXPECT_TRUE(Activity::asked(JSONValue(true)).isEmpty());
    EXPECT_TRUE(Activity::asked(JSONValue("mic")).isEmpty());
    EXPECT_TRUE(Activity::asked(std::nullopt).isEmpty());
}

TEST(ActivityTest, PermissionsFollowTheKindsOfItems)
{
    EXPECT_TRUE(permissionTexts({}).isEmpty());
    EXPECT_EQ(permissionTexts({"running"}), QStringList{"activity.apps"});
    EXPECT_EQ(permissionTexts({"mic"}), QStringList{"activity"});
    // "running" is asked first, yet the general permission leads, so the order doesn't depend on
    // the declaration.
    EXPECT_EQ(permissionTexts({"running", "locked"}), (QStringList{"activity", "activity.apps"}));
}

TEST(ActivityTest, ValueFillsAbsentReadingsWithDefaults)
{
    const QStringList all = Activity::items();
    const JSONValue value = Activity::value(Activity::Snapshot{}, all);
    const JSONValue expected{{"mic", false},           {"camera", false},  {"front_app", nullptr},
                             {"running", JSONArray{}}, {"locked", false},  {"idle", 0},
                             {"woke", nullptr},        {"slept", nullptr}, {"display_asleep", false}};
    EXPECT_EQ(value, expected);
    // Checks the key order on its own: it follows the asked items.
    EXPECT_EQ(value.objectValue()->keys(), all);
    EXPECT_EQ(Activity::value(Activity::Snapshot{}, {}), JSONValue(JSONObject{}));
}

TEST(ActivityTest, ValueReadsTheSnapshot)
{
    Activity::Snapshot snapshot;
    snapshot.mic = true;
    snapshot.frontApp = Activity::App{"Notes", "org.notes"};
    snapshot.idle = 95;
    snapshot.woke = 1700000000.7;
    snapshot.displayAsleep = true;
    // The unknown "bogus" adds no key. Idle falls to a multiple of 30, 95 to 90, and the wake time
    // loses its fraction.
    const JSONValue value = Activity::value(snapshot, {"mic", "front_app", "idle", "woke", "display_asleep", "bogus"});
    const JSONValue expected{{"mic", true},
                             {"front_app", JSONValue{{"name", "Notes"}, {"bundle_id", "org.notes"}}},
                             {"idle", 90},
                             {"woke", 1700000000},
                             {"display_asleep", true}};
    EXPECT_EQ(value, expected);
}

TEST(ActivityTest, RunningAppsSortCaselessAndStopAtFifty)
{
    std::vector<Activity::App> apps;
    // Added in falling order, so a result that was never sorted would fail. Two-digit padding
    // makes text order equal number order.
    for (int i = 59; i >= 0; --i)
        apps.push_back({QStringLiteral("app%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("id%1").arg(i)});
    apps.push_back({"Beta", "b"});
    apps.push_back({"alpha", "a"});
    apps.push_back({"Alpha", "A"});
    Activity::Snapshot snapshot;
    snapshot.running = apps;
    // Copied by value, because the JSON value it is read from ends with this statement.
    const JSONArray running = *Activity::value(snapshot, {"running"})["running"].arrayValue();
    ASSERT_EQ(running.size(), size_t(Activity::maxRunning));
    // The two alphas sort together (in their given order) before the app names and Beta.
    EXPECT_EQ(running[0]["bundle_id"], JSONValue("a"));
    EXPECT_EQ(running[1]["bundle_id"], JSONValue("A"));
    EXPECT_EQ(running[2]["name"], JSONValue("app00"));
    // Two alphas come first, so index i holds app number i - 2 and the last, 49, holds app47. Beta
    // sorts after all of the app names and falls beyond the limit of fifty.
    EXPECT_EQ(running[49]["name"], JSONValue("app47"));
}

TEST(ActivityTest, IdleAndTimesRoundDown)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Idle time drops to whole steps of 30 seconds: 59.9 gives 30 and 29 gives 0. Negative,
    // infinite and NaN readings count as not idle.
    struct Case {
        double idle;
        double expected;
    } cases[] = {{29, 0}, {30, 30}, {59.9, 30}, {95, 90}, {0, 0}, {-3, 0}, {inf, 0}, {nan, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Activity::idleSeconds(c.idle), c.expected) << c.idle;

    EXPECT_EQ(Activity::time(1.5), JSONValue(1));
    // A time of zero or less, an infinite one or none at all becomes null, so it can't be mistaken
    // for a real date.
    EXPECT_EQ(Activity::time(0.0), JSONValue());
    EXPECT_EQ(Activity::time(-4.0), JSONValue());
    EXPECT_EQ(Activity::time(inf), JSONValue());
    EXPECT_EQ(Activity::time(std::nullopt), JSONValue());
}

} // namespace
} // namespace merrowby
