/*
 * Parses small JSON values, hands pointers to them to LiveNow::tick and checks the cadence that
 * comes back. A readable binding of $now asks for at least a minute's cadence, and a pipe that
 * shows finer time raises that to a second. Nested texts count too, and over several values the
 * fastest cadence wins.
 */
#include "core/expr/LiveNow.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace merrowby {

namespace {

using TestJson::json;

TEST(LiveNow, CadenceFollowsTheBindingsOfNow)
{
    struct Case {
        const char* json;
        LiveNow expected;
    };
    // Now counts as a pipe's argument as well as at the head of a binding. In "$started |
    // seconds:$now" it gives Minute, and with "| duration" after it the same text gives Second.
    const Case cases[] = {
        {R"({"text": "Ends {$ends_at | until}", "b": "$start | ago"})", LiveNow::None},
        {R"("$now")", LiveNow::Minute},
        {R"("It is {$now | time:'Europe/Paris'}")", LiveNow::Minute},
        {R"("It is {$now | time:'Europe/Paris':'seconds'}")", LiveNow::Second},
        {R"("{$now | time:'seconds'}")", LiveNow::Minute}, // seconds must be the second argument
        {R"("{$now | time:'UTC':'minutes'}")", LiveNow::Minute},
        {R"("$now | ago")", LiveNow::Second},
        {R"("$started | seconds:$now | duration")", LiveNow::Second},
        {R"("$started | seconds:$now")", LiveNow::Minute},
        {R"("$started | add:$now.x")", LiveNow::Minute},
        {R"("{$now | time:'UTC'")", LiveNow::None},  // does not parse
        {R"("$nowhere | duration")", LiveNow::None}, // "$now" only as a substring
        {R"("{{$now}}")", LiveNow::None},            // escaped: a literal
        {R"("{$x} and {$now | duration}")", LiveNow::Second},
        {R"({"a": [1, true, null, {"b": [["$now"]]}]})", LiveNow::Minute},
        {R"(["$now | duration", "$now"])", LiveNow::Second},
        {R"(["$now", "$now | duration", "$now"])", LiveNow::Second},
        {R"({"$now | duration": "plain"})", LiveNow::None}, // keys are not looked at
        {R"([])", LiveNow::None},
    };
    for (const Case& c : cases) {
        // tick takes pointers, so the parsed value needs a name that lives through the call.
        const JSONValue value = json(c.json);
        EXPECT_EQ(LiveNow::tick({&value}), c.expected) << c.json;
    }
}

// Null entries are skipped wherever they stand, and a list with nothing but nulls counts like an
// empty one.
TEST(LiveNow, TickTakesTheFastestOfItsValues)
{
    const JSONValue minute("$now");
    const JSONValue second("$now | ago");
    const JSONValue plain("hello");
    EXPECT_EQ(LiveNow::tick({}), LiveNow::None);
    EXPECT_EQ(LiveNow::tick({nullptr, nullptr}), LiveNow::None);
    EXPECT_EQ(LiveNow::tick({&plain, nullptr, &minute}), LiveNow::Minute);
    EXPECT_EQ(LiveNow::tick({&second, &minute, nullptr}), LiveNow::Second);
    EXPECT_TRUE(LiveNow(LiveNow::None) < LiveNow::Minute && LiveNow(LiveNow::Minute) < LiveNow::Second);
    // Three values go in and two stay: the Minute found by tick and the constant must be equal and
    // hash alike.
    const std::unordered_set<LiveNow> cadences{LiveNow::tick({&minute}), LiveNow::Minute, LiveNow::tick({&second})};
    EXPECT_EQ(cadences.size(), 2u);

    // visit never lowers what was found.
    LiveNow found = LiveNow::Second;
    LiveNow::visit(minute, found);
    EXPECT_EQ(found, LiveNow::Second);
}

} // namespace
} // namespace merrowby
