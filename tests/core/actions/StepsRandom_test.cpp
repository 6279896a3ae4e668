/*
 * Runs random steps through the shared runStep helper to check that their members are evaluated
 * against the scope before a value is made, and that an unknown kind fails with its evaluated
 * name.
 */
#include "core/actions/ActionRunner.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

} // namespace

TEST(RandomStep, HandsTheEvaluatedStepAndTheScopeTimeToRandomValues)
{
    auto state = std::make_shared<RecordingState>();
    const ActionHost host = makeHost(JSONValue(JSONObject()), state);
    Scope scope = host.scope.with({{"args", json(R"({"n": 2, "kind": "ulid"})")}});

    // Every member is evaluated; "as" is the dispatcher's and never reaches the maker.
    const std::optional<JSONValue> result =
        runStep(R"({"random": "$args.kind", "count": "$args.n", "as": "ids"})", scope, host);
    ASSERT_TRUE(result && result->isArray());
    ASSERT_EQ(result->arrayValue()->size(), 2u);
    // The first ten characters of a ULID encode its time, so one fixed prefix on both ids shows
    // that the time comes from the scope and not from the running clock.
    for (const JSONValue& id : *result->arrayValue())
        EXPECT_TRUE(id.stringValue().value_or(QString()).startsWith("01HF7YAT00")) << id.plainText().toStdString();
    EXPECT_TRUE(state->writes.empty());

    try {
        runStep(R"({"random": "{$args.kind}s", "as": "x"})", scope, host);
        ADD_FAILURE() << "no failure";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "'ulids' isn't something random can make. Use one of uuid, ulid, text, number");
    }
}
} // namespace merrowby
