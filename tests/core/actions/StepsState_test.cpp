#include "core/actions/ActionRunner.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

} // namespace

TEST(SetStep, StoresEvaluatedValuesIntoTheScopeAndThroughTheHost)
{
    auto state = std::make_shared<RecordingState>();
    const ActionHost host = makeHost(JSONValue(JSONObject()), state);
    Scope scope = host.scope.with({{"args", json(R"({"tags": ["a", "b"], "n": 2})")}});

    EXPECT_EQ(runStep(R"({"set": {"list": "$args.tags", "deep": {"n": "$args.n", "t": ["{$args.n}!"]}, "plain": 4}})",
                      scope, host),
              std::nullopt);
    EXPECT_EQ(*scope.root("list"), json(R"(["a", "b"])"));
    EXPECT_EQ(*scope.root("deep"), json(R"({"n": 2, "t": ["2!"]})"));
    EXPECT_EQ(*scope.root("plain"), JSONValue(4));
    ASSERT_EQ(state->writes.size(), 3u);
    EXPECT_EQ(state->writes[1].first, "deep");

    // A key with a dot is one root of exactly that name; a main argument that is no object
    // changes nothing.
    EXPECT_EQ(runStep(R"({"set": {"a.b": 1}})", scope, host), std::nullopt);
    EXPECT_EQ(*scope.root("a.b"), JSONValue(1));
    EXPECT_EQ(scope.root("a"), nullptr);
    for (const char* step : {R"({"set": 5})", R"({"set": "x"})", R"({"set": null})", R"({"set": {}})"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(runStep(step, scope, host), std::nullopt);
    }
    EXPECT_EQ(state->writes.size(), 4u);
}

// The dash a missing value without a fallback shows as is drawn, never stored: the value stays
// as it was. A fallback that is there is stored.
TEST(SetStep, AMissingValueWithoutAFallbackIsStoredAsItWasNotAsItsPlaceholder)
{
    auto state = std::make_shared<RecordingState>();
    const ActionHost host = makeHost(JSONValue(JSONObject()), state);
    Scope scope = host.scope.with({{"args", json(R"({"empty": "", "none": [], "other": "Ann"})")}});
    EXPECT_EQ(runStep(R"({"set": {"a": "$args.missing | default:$args.gone", "b": "$args.empty | default",
                                   "c": "$args.none | default:null", "d": "{$args.missing | default}!",
                                   "e": "$args.missing | default:$args.other", "f": ["$args.gone | default"]}})",
                      scope, host),
              std::nullopt);
    EXPECT_EQ(*scope.root("a"), JSONValue());
    EXPECT_EQ(*scope.root("b"), JSONValue(""));
    EXPECT_EQ(*scope.root("c"), json("[]"));
    EXPECT_EQ(*scope.root("d"), JSONValue("!"));
    EXPECT_EQ(*scope.root("e"), JSONValue("Ann"));
    EXPECT_EQ(*scope.root("f"), json("[null]"));
    // What the host stored is what the scope holds.
    ASSERT_EQ(state->writes.size(), 6u);
    EXPECT_EQ(state->writes[0].second, JSONValue());
}

TEST(SetStep, AFailingWriteKeepsTheKeysBeforeIt)
{
    struct RefusesBad : RecordingState {
        QCoro::Task<void> set(QString key, JSONValue value) override
        {
            if (key == "bad")
                throw ActionFailure("Couldn't save 'bad'");
            co_await RecordingState::set(std::move(key), std::move(value));
        }
    };
    auto state = std::make_shared<RefusesBad>();
    const ActionHost host = makeHost(JSONValue(JSONObject()), state);
    Scope scope = host.scope;
    EXPECT_THROW(runStep(R"({"set": {"first": 1, "bad": 2, "last": 3}})", scope, host), ActionFailure);
    EXPECT_EQ(state->writes, (std::vector<std::pair<QString, JSONValue>>{{"first", 1}}));
    EXPECT_EQ(*scope.root("first"), JSONValue(1));
    EXPECT_EQ(*scope.root("bad"), JSONValue(2)); // in the scope before the host refused it
    EXPECT_EQ(scope.root("last"), nullptr);
}

// A value that would make the saved state unreadable on the next start is refused before it
// reaches the scope or the store; one level less is kept.
TEST(SetStep, RefusesAValueNestedDeeperThanTheStateFileCanHold)
{
    auto state = std::make_shared<RecordingState>();
    const ActionHost host = makeHost(JSONValue(JSONObject()), state);
    JSONValue deep = JSONValue::array({});
    for (int depth = 1; depth < JSONValue::maxDepth - 1; ++depth)
        deep = JSONValue::array({deep});
    ASSERT_FALSE(deep.nestsDeeperThan(JSONValue::maxDepth - 1));
    Scope scope = host.scope.with({{"deep", deep}});

    EXPECT_EQ(runStep(R"({"set": {"kept": "$deep"}})", scope, host), std::nullopt);
    try {
        runStep(R"({"set": {"grown": ["$deep"]}})", scope, host);
        ADD_FAILURE() << "the deeper value was stored";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "Couldn't save 'grown': its value nests more than 511 levels deep.");
    }
    EXPECT_EQ(scope.root("grown"), nullptr);
    ASSERT_EQ(state->writes.size(), 1u);

    // What was kept reads back from its saved form.
    const JSONValue saved(JSONObject{{"kept", *scope.root("kept")}});
    EXPECT_EQ(JSONValue::parse(saved.encoded()), saved);
}
} // namespace merrowby
