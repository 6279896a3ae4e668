/*
 * Checks the steps that edit state in place: push, remove, update and move on lists, and increment
 * on numbers. Most cases are table rows of a value before, a step and the value after, run on a
 * fresh host and scope. The result is compared twice, in the scope that later steps read and in
 * the writes recorded by the state. Steps with several keys are run separately, because there the
 * order of the writes matters.
 */
#include "core/actions/ActionRunner.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// One row of a table, with its values as JSON text. `after` is expected both in the scope and in
// the write.
struct EditCase {
    const char* before; // the value of the key "l" before the step; nullptr for no key
    const char* step;
    const char* after;
};

// Runs each case on a fresh scope whose "args" holds {"tz": "UTC", "i": "1"}, and checks the
// key "l" in the scope and in the one write the step makes.
void expectEdits(const std::vector<EditCase>& cases)
{
    // A new state, host and scope for each row keep one row's edits out of the next.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(no key)") + " " + c.step);
        auto state = std::make_shared<RecordingState>();
        const ActionHost host = makeHost(JSONValue(JSONObject()), state);
        JSONObject roots{{"args", json(R"({"tz": "UTC", "i": "1"})")}};
        if (c.before)
            roots.insert("l", json(c.before));
        Scope scope = host.scope.with(roots);
        // An edit gives no result of its own; its effect is the write.
        EXPECT_EQ(runStep(c.step, scope, host), std::nullopt);
        // The whole list of writes is compared, so a step that changes nothing must still write
        // its key once.
        EXPECT_EQ(state->writes, (std::vector<std::pair<QString, JSONValue>>{{"l", json(c.after)}}));
        const JSONValue* stored = scope.root("l");
        EXPECT_NE(stored, nullptr);
        // EXPECT_NE doesn't stop the function, so this keeps a missing key from being dereferenced
        // and goes on to the next row.
        if (!stored)
            continue;
        EXPECT_EQ(*stored, json(c.after));
    }
}

} // namespace

TEST(ListEditSteps, Push)
{
    // An item goes in at the front unless `at` is exactly "end"; "End" counts as the front. `max`
    // then trims the opposite side: with a limit of 3, pushing at the end drops "a", and pushing
    // at the front drops "c". A limit that is text, fractional or negative is ignored, while 0
    // empties the list. A missing key or a value that isn't a list starts as an empty list.
    expectEdits({
        {R"(["a", "b", "c"])", R"({"push": {"l": "new"}, "at": "end", "max": 3})", R"(["b", "c", "new"])"},
        {R"(["a", "b", "c"])", R"({"push": {"l": "new"}, "max": 3})", R"(["new", "a", "b"])"},
        {R"(["a", "b", "c"])", R"({"push": {"l": "new"}, "at": "End", "max": 3})", R"(["new", "a", "b"])"},
        {R"(["a", "b", "c"])", R"({"push": {"l": "new"}, "at": "end", "max": 0})", "[]"},
        {R"(["a", "b", "c"])", R"({"push": {"l": "new"}, "max": 0})", "[]"},
        {R"(["a", "b"])", R"({"push": {"l": "new"}, "max": "1"})", R"(["new", "a", "b"])"},
        {R"(["a", "b"])", R"({"push": {"l": "new"}, "max": 1.5})", R"(["new", "a", "b"])"},
        {R"(["a", "b"])", R"({"push": {"l": "new"}, "max": -1})", R"(["new", "a", "b"])"},
        {R"(["a", "b"])", R"({"push": {"l": "new"}, "at": "end"})", R"(["a", "b", "new"])"},
        {"4", R"({"push": {"l": {"tz": "$args.tz"}}})", R"([{"tz": "UTC"}])"},
        {nullptr, R"({"push": {"l": ["$args.i"]}})", R"([["1"]])"},
    });
}

// `at` picks one item by position, and `match` takes out all the items that fit. A step that picks
// nothing writes the list back as it was, or [] where there was no list.
TEST(ListEditSteps, Remove)
{
    // Negative positions count from the end, so -1 is "c" and -3 is "a" in a list of three, while
    // 7 and -4 pick nothing. Fractions lose their decimals: 1.9 removes item 1 and -1.5 the last
    // one, but -0.5 removes nothing. A match on 3 also takes "3", " 3.0 " and "03", though not
    // "3x". A match object compares just its own fields, so extra fields don't matter, and an
    // empty object fits nothing. With {"a": null}, "x" and null are removed too, as items without
    // that field.
    expectEdits({
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": -1}}})", R"(["a", "b"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": "1"}}})", R"(["a", "c"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": " -3 "}}})", R"(["b", "c"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": "$args.i"}}})", R"(["a", "c"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": 7}}})", R"(["a", "b", "c"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": -4}}})", R"(["a", "b", "c"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": -0.5}}})", R"(["a", "b", "c"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": -1.5}}})", R"(["a", "b"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": 1.9}}})", R"(["a", "c"])"},
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": 1e9}}})", R"(["a", "b", "c"])"},
        // An unusable `at` leaves the choice to `match`.
        {R"(["a", "b", "c"])", R"({"remove": {"l": {"at": "x", "match": "c"}}})", R"(["a", "b"])"},
        {R"([{"tz": "UTC", "n": 1}, "UTC", {"tz": "CET"}, {"tz": "UTC"}])",
         R"({"remove": {"l": {"match": {"tz": "$args.tz"}}}})", R"(["UTC", {"tz": "CET"}])"},
        {R"([3, "3", " 3.0 ", "3x", 4, "03"])", R"({"remove": {"l": {"match": 3}}})", R"(["3x", 4])"},
        {R"([true, "true", "True", [1, 2], "[1,2]"])", R"({"remove": {"l": {"match": "true"}}})",
         R"(["True", [1, 2], "[1,2]"])"},
        {R"([{"a": 1}, {}])", R"({"remove": {"l": {"match": {}}}})", R"([{"a": 1}, {}])"},
        // A missing field and a null field both match a null in the match object.
        {R"([{"a": 1}, {"a": null}, {"b": 2}, "x", null])", R"({"remove": {"l": {"match": {"a": null}}}})",
         R"([{"a": 1}])"},
        {R"([null, 0, "", "null"])", R"({"remove": {"l": {"match": null}}})", R"([0, "", "null"])"},
        {R"(["a"])", R"({"remove": {"l": {}}})", R"(["a"])"},
        {R"(["a"])", R"({"remove": {"l": 0}})", R"(["a"])"},
        {R"({"a": 1})", R"({"remove": {"l": {"at": 0}}})", "[]"},
        {nullptr, R"({"remove": {"l": {"match": 1}}})", "[]"},
    });
}

TEST(ListEditSteps, Update)
{
    // `set` is merged into the chosen item: new fields are added, existing ones replaced, the rest
    // kept. With two items, -2 is the first. A match updates all the objects that fit, here t of 1
    // and of "1.0", but a text item is left alone even when it matches, as it has no fields to
    // set. A `set` that is missing, empty or not an object changes nothing.
    expectEdits({
        {R"([{"t": "a"}, {"t": "b"}])", R"({"update": {"l": {"at": 0, "set": {"done": true}}}})",
         R"([{"t": "a", "done": true}, {"t": "b"}])"},
        {R"([{"t": "a", "done": false}, {"t": "b"}])", R"({"update": {"l": {"at": -2, "set": {"done": "$args.i"}}}})",
         R"([{"t": "a", "done": "1"}, {"t": "b"}])"},
        {R"([{"t": "a"}])", R"({"update": {"l": {"at": 0, "set": {}}}})", R"([{"t": "a"}])"},
        {R"([{"t": "a"}])", R"({"update": {"l": {"at": 0}}})", R"([{"t": "a"}])"},
        {R"([{"t": "a"}])", R"({"update": {"l": {"at": 0, "set": 5}}})", R"([{"t": "a"}])"},
        {R"([{"t": "a"}])", R"({"update": {"l": {"at": 1, "set": {"x": 1}}}})", R"([{"t": "a"}])"},
        {R"([{"t": "a"}])", R"({"update": {"l": {"set": {"x": 1}}}})", R"([{"t": "a"}])"},
        {R"([{"t": 1}, "1", {"t": "1.0"}, {"t": 2}])", R"({"update": {"l": {"match": {"t": 1}, "set": {"x": 1}}}})",
         R"([{"t": 1, "x": 1}, "1", {"t": "1.0", "x": 1}, {"t": 2}])"},
        {R"(["a", "b"])", R"({"update": {"l": {"match": "a", "set": {"x": 1}}}})", R"(["a", "b"])"},
    });
}

TEST(ListEditSteps, Move)
{
    // `by` is a relative move that stops at the ends, so 10 from the first place lands last. `to`
    // is a final position, where -1 is the last place. When both are given `by` wins: by 1 and to
    // 0 turn a, b, c into b, a, c. Unlike in remove, a fractional `at` isn't cut to a whole
    // number, so 0.5 without a match moves nothing. A fractional `by` doesn't move the item
    // either.
    expectEdits({
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0, "by": -1}}})", R"(["a", "b", "c"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0, "by": 10}}})", R"(["b", "c", "a"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 2, "by": "-1"}}})", R"(["a", "c", "b"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0, "to": -1}}})", R"(["b", "c", "a"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": -1, "to": 0}}})", R"(["c", "a", "b"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0, "by": 1, "to": 0}}})", R"(["b", "a", "c"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0}}})", R"(["a", "b", "c"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0, "by": 0.5}}})", R"(["a", "b", "c"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 3, "by": -1}}})", R"(["a", "b", "c"])"},
        // A fractional `at` falls back to `match`; only the first matching item moves.
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0.5, "match": "c", "to": 0}}})", R"(["c", "a", "b"])"},
        {R"(["a", "b", "c"])", R"({"move": {"l": {"at": 0.5, "to": 2}}})", R"(["a", "b", "c"])"},
        {R"([{"tz": "A"}, {"tz": "UTC", "n": 1}, {"tz": "UTC", "n": 2}])",
         R"({"move": {"l": {"match": {"tz": "$args.tz"}, "by": -1}}})",
         R"([{"tz": "UTC", "n": 1}, {"tz": "A"}, {"tz": "UTC", "n": 2}])"},
        {R"(["a", "b"])", R"({"move": {"l": {"match": "z", "by": 1}}})", R"(["a", "b"])"},
        {"\"text\"", R"({"move": {"l": {"at": 0, "by": 1}}})", "[]"},
    });
}

// Several keys in one step are separate edits, made and written one after the other.
TEST(ListEditSteps, WritesEveryKeyInTurnAndSkipsANonObjectMainValue)
{
    auto state = std::make_shared<RecordingState>();
    const ActionHost host = makeHost(JSONValue(JSONObject()), state);
    Scope scope = host.scope.with({{"a", json("[1, 2]")}, {"b", json("[3, 1]")}});

    // Both edits remove the 1, leaving [2] and [3] for the pushes below.
    EXPECT_EQ(runStep(R"({"remove": {"a": {"match": 1}, "b": {"match": 1}}})", scope, host), std::nullopt);
    ASSERT_EQ(state->writes.size(), 2u);
    EXPECT_EQ(state->writes[0], std::make_pair(QString("a"), json("[2]")));
    EXPECT_EQ(state->writes[1], std::make_pair(QString("b"), json("[3]")));

    // A later key of the same step sees the earlier key's new list.
    EXPECT_EQ(runStep(R"({"push": {"a": 9, "b": "$a"}})", scope, host), std::nullopt);
    // `a` became [9, 2] first, and that whole list is then pushed as one item to the front of `b`.
    EXPECT_EQ(*scope.root("b"), json("[[9, 2], 3]"));

    // None of these main values names a key to edit, so the count stays at four: two removes and
    // two pushes.
    for (const char* step : {R"({"push": 5})", R"({"remove": "a"})", R"({"update": {}})", R"({"move": null})"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(runStep(step, scope, host), std::nullopt);
    }
    EXPECT_EQ(state->writes.size(), 4u);
}

TEST(IncrementStep, AddsHoldsAndKeepsNonNumberAmounts)
{
    struct Case {
        const char* before; // the key "n" before the step; nullptr for no key
        const char* step;
        const char* after;
    };
    // A missing key or text such as "4" counts as 0 when the amount is a number. If the amount
    // isn't a number, the old value is written back as it was, even null or [1], and a missing key
    // becomes 0. The upper limit is applied last: 0 plus 1 is raised to 8 by `min`, then lowered
    // to 5 by `max`. Limits given as text are ignored, including "$args.by", so 1 minus 2 stays
    // -1.
    const Case cases[] = {
        {"4", R"({"increment": {"n": 1}})", "5"},
        {nullptr, R"({"increment": {"n": 1}})", "1"},
        {"\"4\"", R"({"increment": {"n": 1}})", "1"},
        {"0", R"({"increment": {"n": -1}, "min": 0})", "0"},
        {"3", R"({"increment": {"n": 10}, "max": 5})", "5"},
        {"0", R"({"increment": {"n": 1}, "min": 8, "max": 5})", "5"},
        {"10", R"({"increment": {"n": "-$args.by"}})", "7"},
        {"10", R"({"increment": {"n": "-$args.text"}})", "10"},
        {"10", R"({"increment": {"n": "$args.by"}})", "13"},
        {"10", R"({"increment": {"n": "$args.text"}})", "10"},
        {nullptr, R"({"increment": {"n": "$args.text"}})", "0"},
        {"null", R"({"increment": {"n": "$args.missing"}})", "null"},
        {"[1]", R"({"increment": {"n": true}})", "[1]"},
        {"1", R"({"increment": {"n": 0.5}})", "1.5"},
        {"1", R"({"increment": {"n": 1}, "min": 2.25, "max": "1"})", "2.25"},
        {"1", R"({"increment": {"n": -2}, "min": "$args.by"})", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(no key)") + " " + c.step);
        auto state = std::make_shared<RecordingState>();
        const ActionHost host = makeHost(JSONValue(JSONObject()), state);
        // `by` and `text` hold the same 3 as a number and as text; only the number is added, and
        // "-$args.by" subtracts it, so 10 becomes 7.
        JSONObject roots{{"args", json(R"({"by": 3, "text": "3"})")}};
        if (c.before)
            roots.insert("n", json(c.before));
        Scope scope = host.scope.with(roots);
        EXPECT_EQ(runStep(c.step, scope, host), std::nullopt);
        // A write is expected even where the value is kept.
        EXPECT_EQ(state->writes, (std::vector<std::pair<QString, JSONValue>>{{"n", json(c.after)}}));
        const JSONValue* stored = scope.root("n");
        EXPECT_NE(stored, nullptr);
        // Skips the comparison below when there is no stored value to read.
        if (!stored)
            continue;
        EXPECT_EQ(*stored, json(c.after));
    }
}

TEST(IncrementStep, WritesKeysInOrderAndIgnoresANonObjectMainValue)
{
    auto state = std::make_shared<RecordingState>();
    const ActionHost host = makeHost(JSONValue(JSONObject()), state);
    Scope scope = host.scope.with({{"a", JSONValue(1)}});
    // `b` starts from 0 and adds the new `a`, giving 2; with the old `a` it would be 1.
    EXPECT_EQ(runStep(R"({"increment": {"a": 1, "b": "$a"}})", scope, host), std::nullopt);
    ASSERT_EQ(state->writes.size(), 2u);
    EXPECT_EQ(state->writes[0], std::make_pair(QString("a"), JSONValue(2)));
    EXPECT_EQ(state->writes[1], std::make_pair(QString("b"), JSONValue(2)));
    for (const char* step : {R"({"increment": 1})", R"({"increment": {}})", R"({"increment": "n"})"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(runStep(step, scope, host), std::nullopt);
    }
    // The three steps without usable keys add no writes.
    EXPECT_EQ(state->writes.size(), 2u);
}
} // namespace merrowby
