/*
 * Checks how alarm declarations become timer ends and how many of those ends are armed.
 * Alarms::ends evaluates a document against a scope, skips what it can't date or what has no
 * usable action, and sorts the rest by time. Alarms::armed then takes such a list and the current
 * time, leaves out ends too long past and keeps the earliest up to a limit. Names and keys are
 * compared because they tell one end from another.
 */
#include "core/sources/Alarms.h"
#include "tests/core/TestJson.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {
namespace {
using TestJson::json;

// Fixed locale, zone and clock, 1000 seconds after the epoch, so dates come out the same on any
// machine.
Scope scope(JSONObject roots = {})
{
    return Scope(std::move(roots), QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(1000));
}

QStringList names(const std::vector<Timers::End>& ends)
{
    QStringList out;
    // An end without an alarm name shows as "?", which no expected list contains.
    for (const auto& end : ends)
        out << end.alarm.value_or("?");
    return out;
}

TEST(Alarms, OnlyWellFormedAlarmsGiveEnds)
{
    // An alarm needs both a date and a text action, and a list of items also needs a "time" to
    // date them. An unknown zone or a day that doesn't exist, such as 30 February, gives no end
    // either.
    for (const char* document : {
             R"({"alarms": [{"at": 100, "action": "a"}]})",
             R"({})",
             R"({"alarms": {}})",
             R"({"alarms": {"x": {}, "y": {"at": 100}, "z": {"at": 100, "action": 5}, "w": {"action": "a"}}})",
             R"({"alarms": {"list": {"at": [1, 2], "action": "a"}}})",
             R"({"alarms": {"nowhere": {"at": "2026-01-01T10:00:00 Mars/Olympus", "action": "a"}}})",
             R"({"alarms": {"impossible": {"at": "2026-02-30", "action": "a"}}})",
         })
        EXPECT_TRUE(Alarms::ends(json(document), scope()).empty()) << document;

    // The optional output names the alarms whose date gave nothing: "$missing" puts b there, while
    // a, with the number 5, stays out.
    QStringList undated;
    Alarms::ends(json(R"({"alarms": {"b": {"at": "$missing", "action": "a"}, "a": {"at": 5, "action": "a"}}})"),
                 scope(), &undated);
    EXPECT_EQ(undated, QStringList{"b"});
}

TEST(Alarms, SingleAlarmsFireBeforeTheirTimeAndSortByDate)
{
    const JSONValue document = json(R"({"alarms": {
        "b": {"at": "$when", "before": 120, "action": "ring"},
        "a": {"at": 5000.6, "before": -5, "action": "late"},
        "c": {"at": "1970-01-02", "action": "day"}
    }})");
    const auto ends = Alarms::ends(document, scope(JSONObject{{"when", 1600}}));
    // Sorted by firing time, not by name: 1600 - 120 = 1480, then 5000.6, then 86400.
    ASSERT_EQ(names(ends), (QStringList{"alarm:b", "alarm:a", "alarm:c"}));
    // Eight minutes ahead of a ten-minute date, its "time" still the date itself.
    EXPECT_EQ(ends[0].at, 1480);
    EXPECT_EQ(ends[0].args.value("time"), JSONValue(1600));
    EXPECT_EQ(ends[0].action, "ring");
    EXPECT_EQ(ends[0].catchUp, 600);
    // The key joins the name and the firing time, not the date, so a changed lead gives a
    // different key.
    EXPECT_EQ(ends[0].key(), "alarm:b@1480");
    // A negative lead counts as none; "time" is rounded, halves away from zero.
    EXPECT_EQ(ends[1].at, 5000.6);
    EXPECT_EQ(ends[1].args.value("time"), JSONValue(5001));
    // Only alarms over a list carry an "item".
    EXPECT_FALSE(ends[1].args.contains("item"));
    EXPECT_EQ(ends[2].at, 86400); // the start of that day in the zone
}

TEST(Alarms, ListAlarmsGiveOneEndPerItemNamedByIdOrDate)
{
    const JSONValue document = json(R"({"alarms": {
        "events": {"at": "$events", "time": "$item.start", "action": "remind"},
        "untimed": {"at": "$events", "action": "remind"},
        "fixed": {"at": [{"id": 1}, {"id": 2}], "time": 9000, "action": "same"}
    }})");
    const JSONValue events = json(R"([
        {"id": "e1", "start": 3000}, {"id": 7, "start": 2000}, {"start": 2500.9}, {"start": 2500.2},
        {"id": null, "start": 4000}, {"id": "e9", "start": "never"}
    ])");
    const auto ends = Alarms::ends(document, scope(JSONObject{{"events", events}}));
    // The events fire at 2000, 2500.2, 2500.9, 3000 and 4000. An item with no id or a null one is
    // named by its whole second, "never" can't be dated and drops out, and "untimed" has no "time"
    // and gives nothing. The two fixed items share 9000 and keep their list order.
    EXPECT_EQ(names(ends), (QStringList{"alarm:events:7", "alarm:events:2500", "alarm:events:2500", "alarm:events:e1",
                                        "alarm:events:4000", "alarm:fixed:1", "alarm:fixed:2"}));
    // The item is passed on whole: index 1 of the source list is the one with id 7, which starts
    // first.
    EXPECT_EQ(ends[0].args.value("item"), events.arrayValue()->at(1));
    EXPECT_EQ(ends[0].args.value("time"), JSONValue(2000));
    // Two items without an id at the same second are one end.
    EXPECT_EQ(ends[1].key(), ends[2].key());
    // "index" counts items from 0.
    const auto indexed =
        Alarms::ends(json(R"({"alarms": {"n": {"at": [10, 20], "time": "$index", "action": "a"}}})"), scope());
    // Both times lie far before the scope's clock of 1000, yet both ends are there: dropping past
    // ones is left to Alarms::armed.
    ASSERT_EQ(indexed.size(), 2u);
    EXPECT_EQ(indexed[0].at, 0);
    EXPECT_EQ(indexed[1].at, 1);
}

TEST(Alarms, ArmedKeepsTheFirst64LiveEnds)
{
    // With a catch-up of 600 seconds, an end exactly 600 seconds past is no longer live, while one
    // 599 seconds past still is.
    std::vector<Timers::End> ends;
    ends.push_back(Timers::End{"old", 400, {}, QString("alarm:old"), Alarms::catchUp});       // 600 s past
    ends.push_back(Timers::End{"recent", 401, {}, QString("alarm:recent"), Alarms::catchUp}); // 599 s past
    for (int i = 0; i < 69; ++i)
        ends.push_back(Timers::End{"soon", 1000.0 + i, {}, QString("alarm:soon:%1").arg(i), Alarms::catchUp});
    const Alarms::Armed armed = Alarms::armed(ends, 1000);
    // `live` counts before the cut: "recent" and 69 soon ones make 70. Of the 64 kept, "recent" is
    // the first, so the last is soon number 62, at 1062.
    EXPECT_EQ(armed.live, 70);
    ASSERT_EQ(armed.ends.size(), 64u);
    EXPECT_EQ(armed.ends.front().action, "recent");
    EXPECT_EQ(armed.ends.back().at, 1062);
}

TEST(Alarms, TenThousandItemsStayBounded)
{
    JSONArray items;
    for (int i = 0; i < 10000; ++i)
        items.push_back(JSONValue{{"id", i}, {"start", 2000 + i}});
    const JSONValue document =
        json(R"({"alarms": {"many": {"at": "$items", "time": "$item.start", "action": "ring"}}})");
    const auto ends = Alarms::ends(document, scope(JSONObject{{"items", JSONValue(items)}}));
    // Ends aren't limited at this stage; the bound applies only to what gets armed.
    ASSERT_EQ(ends.size(), 10000u);
    const Alarms::Armed armed = Alarms::armed(ends, 1000);
    EXPECT_EQ(armed.live, 10000);
    ASSERT_EQ(armed.ends.size(), size_t(Alarms::maxArmed));
    // All items lie ahead of 1000, so the ones kept are ids 0 to 63, the last at 2000 + 63.
    EXPECT_EQ(armed.ends.back().key(), "alarm:many:63@2063");
}

} // namespace
} // namespace merrowby
