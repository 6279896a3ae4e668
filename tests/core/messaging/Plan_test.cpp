/*
 * Reads plans out of small profile objects and checks both the fields that come back and the texts
 * made for the settings. An odd date or a fractional limit leaves its field empty while the plan
 * still reads; without a key there is no plan. The texts are made with a fixed locale and UTC, so
 * the machine's own settings don't change them.
 */
#include "core/messaging/Plan.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

std::optional<Plan> plan(JSONObject members)
{
    return Plan::parse(JSONValue{{"plan", JSONValue(members)}});
}

TEST(Plan, ReadsTheProfileLeniently)
{
    EXPECT_FALSE(plan({{"name", "Pro"}}));
    EXPECT_FALSE(Plan::parse(JSONValue("x")));
    const std::optional<Plan> pro = plan({{"key", "pro"},
                                          {"name", "Pro"},
                                          {"lifetime", "yes"},
                                          {"relay", true},
                                          {"kept", 1500000},
                                          {"limits", JSONValue{{"storage_mb", 1024}}},
                                          {"ends_at", "2026-03-01T00:00:00Z"}});
    ASSERT_TRUE(pro);
    EXPECT_FALSE(pro->lifetime);
    // 1024 units of 1048576 bytes: 1024 * 1048576 = 1073741824.
    EXPECT_EQ(pro->keptLimit, 1073741824);
    EXPECT_EQ(pro->keptBytes, 1500000);
    EXPECT_EQ(pro->endsAt, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));

    for (const char* date : {"2026-03-01T00:00:00", "2026-03-01T00:00:00.5Z", "soon"}) {
        SCOPED_TRACE(date);
        EXPECT_FALSE(plan({{"key", "k"}, {"name", "n"}, {"ends_at", date}})->endsAt);
    }
    // A limit too large for 64 bits is held at the largest value instead of overflowing.
    EXPECT_EQ(plan({{"key", "k"}, {"name", "n"}, {"limits", JSONValue{{"storage_mb", 1e30}}}})->keptLimit,
              std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(plan({{"key", "k"}, {"name", "n"}, {"limits", JSONValue{{"storage_mb", 1.5}}}})->keptLimit);
}

TEST(Plan, SettingsLines)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    const JSONObject ends{{"key", "k"}, {"name", "Pro"}, {"ends_at", "2026-03-01T00:00:00Z"}};
    EXPECT_EQ(plan(ends)->line(english, utc), "Pro, until Mar 1, 2026");
    JSONObject lifetime = ends;
    // Lifetime and beta each win over the end date, which stays in the members.
    lifetime.insert("lifetime", true);
    EXPECT_EQ(plan(lifetime)->line(english, utc), "Pro");
    JSONObject beta = ends;
    beta.insert("beta", true);
    EXPECT_EQ(plan(beta)->line(english, utc), "Pro, free during the beta");

    EXPECT_FALSE(plan(ends)->keptLine(english));
    JSONObject relay = ends;
    relay.insert("relay", true);
    relay.insert("kept", 2000000);
    // A limit of 0 drops the "of" part. Sizes print in powers of ten, so 1073741824 bytes read as
    // 1.1 GB.
    relay.insert("limits", JSONValue{{"storage_mb", 0}});
    EXPECT_EQ(plan(relay)->keptLine(english), "Card files: 2.0 MB in Merrowby cloud");
    relay.insert("limits", JSONValue{{"storage_mb", 1024}});
    EXPECT_EQ(plan(relay)->keptLine(english), "Card files: 2.0 MB of 1.1 GB in Merrowby cloud");
}

} // namespace
} // namespace merrowby
