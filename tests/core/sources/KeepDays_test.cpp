/*
 * Checks how long list entries in an app's state are kept and which ones are dropped.
 * KeepDays::days turns a declaration into an effective number of days or none, KeepDays::pruned
 * applies such a number to one list, and KeepDays::prune does both for each declared state key and
 * returns only the changed ones. Entries are dated relative to T, which also serves as the current
 * time.
 */
#include "core/sources/KeepDays.h"
#include "tests/core/TestJson.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

namespace merrowby {
namespace {
using TestJson::json;

// A whole number of seconds, so the cast to qint64 in scope() loses nothing.
constexpr double T = 1'800'000'000;

Scope scope(JSONObject roots = {})
{
    return Scope(std::move(roots), QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(qint64(T)));
}

TEST(KeepDays, DeclaredByAnyStateKeyWithKeepDays)
{
    // Presence is enough: the value isn't evaluated here, so "nonsense" counts as declared. State
    // that is a list and keys that aren't objects don't count.
    EXPECT_TRUE(KeepDays::declared(json(R"({"state": {"a": {}, "log": {"keep_days": "nonsense"}}})")));
    EXPECT_FALSE(KeepDays::declared(json(R"({"state": {"log": {"type": "list"}, "n": 3}})")));
    EXPECT_FALSE(KeepDays::declared(json(R"({"state": [{"keep_days": 1}]})")));
    EXPECT_FALSE(KeepDays::declared(json(R"({})")));
}

TEST(KeepDays, EffectiveDays)
{
    const Scope settings = scope(JSONObject{{"settings", json(R"({"days": " 7 ", "word": "week", "n": 2})")}});
    const double inf = std::numeric_limits<double>::infinity();
    // Periods above 3650 days are cut to 3650, and 0.05, zero and negative ones mean no pruning at
    // all, as does infinity, which isn't cut down to the maximum. Texts are trimmed and read as
    // numbers, so " 7 " gives 7, but "week", true and an expression that can't be read give none.
    const struct {
        JSONValue declaration;
        std::optional<double> days;
    } cases[] = {
        {json(R"({"keep_days": 30})"), 30},
        {json(R"({"keep_days": 5000})"), 3650},
        {json(R"({"keep_days": 0.1})"), 0.1},
        {json(R"({"keep_days": 0.05})"), std::nullopt},
        {json(R"({"keep_days": 0})"), std::nullopt},
        {json(R"({"keep_days": -3})"), std::nullopt},
        {JSONValue{{"keep_days", inf}}, std::nullopt},
        {json(R"({"keep_days": "$settings.days"})"), 7},
        {json(R"({"keep_days": "$settings.n"})"), 2},
        {json(R"({"keep_days": "$settings.word"})"), std::nullopt},
        {json(R"({"keep_days": "$settings.missing"})"), std::nullopt},
        {json(R"({"keep_days": "$("})"), std::nullopt},
        {json(R"({"keep_days": true})"), std::nullopt},
        {json(R"({"type": "list"})"), std::nullopt},
        {json(R"(12)"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeepDays::days(&c.declaration, settings), c.days) << c.declaration.encoded().toStdString();
    // A null declaration is allowed and means no limit.
    EXPECT_EQ(KeepDays::days(nullptr, settings), std::nullopt);
}

TEST(KeepDays, PrunesOldEntriesByAtElseStartInSecondsOrMilliseconds)
{
    // The limit is one day, so the oldest time kept is T - 86400 itself. The millisecond entry
    // would lie far in the future if read as seconds, and would then wrongly stay.
    const JSONValue list = JSONValue(JSONArray{
        JSONValue{{"at", T - 86401}},                   // a second too old
        JSONValue{{"at", T - 86400}},                   // just kept
        JSONValue{{"at", T * 1000 - 90000000}},         // milliseconds, 25 hours old
        JSONValue{{"at", "old"}, {"start", T - 90000}}, // judged by its start
        JSONValue{{"note", "undated"}},
        JSONValue{{"at", 0}},
        JSONValue{{"at", -5}},
        JSONValue(7),
        JSONValue("text"),
    });
    const std::optional<JSONValue> kept = KeepDays::pruned(list, 1, T);
    ASSERT_TRUE(kept);
    const JSONArray& rows = *kept->arrayValue();
    // Nine entries less the three that are too old. Those without a usable date stay: no date,
    // zero, a negative one, and the bare number and text.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (JSONValue{{"at", T - 86400}}));
    EXPECT_EQ(rows[1], (JSONValue{{"note", "undated"}}));
    EXPECT_EQ(rows[5], JSONValue("text"));
    // Nothing to drop, or not a list: no change.
    EXPECT_FALSE(KeepDays::pruned(JSONValue(JSONArray{JSONValue{{"at", T}}}), 1, T));
    // An object isn't pruned, even with an old "at" of its own.
    EXPECT_FALSE(KeepDays::pruned(json(R"({"at": 1})"), 1, T));
}

TEST(KeepDays, PruneGivesOnlyTheKeysThatChanged)
{
    const JSONValue document = json(R"({"state": {
        "log": {"type": "list", "keep_days": 1},
        "history": {"type": "list", "keep_days": "$settings.days"},
        "fresh": {"type": "list", "keep_days": 1},
        "object": {"keep_days": 1},
        "absent": {"keep_days": 1},
        "off": {"keep_days": 0.01},
        "plain": {"type": "list"}
    }})");
    // One entry is ten days old: beyond a limit of 1 day, within one of 30.
    const JSONValue old = JSONValue(JSONArray{JSONValue{{"at", T - 10 * 86400}}, JSONValue{{"at", T}}});
    const JSONObject state{{"log", old},
                           {"history", old},
                           {"fresh", JSONValue(JSONArray{JSONValue{{"at", T}}})},
                           {"object", json(R"({"at": 1})")},
                           {"off", old},
                           {"plain", old}};
    const JSONObject changes =
        KeepDays::prune(document, state, scope(JSONObject{{"settings", json(R"({"days": "30"})")}}), T);
    // Only "log" loses an entry. "history" keeps 30 days, "fresh" has nothing old, "object" isn't
    // a list, "absent" has no value, 0.01 days is too short to count, and "plain" declares
    // nothing.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.value("log"), JSONValue(JSONArray{JSONValue{{"at", T}}}));
}

} // namespace
} // namespace merrowby
