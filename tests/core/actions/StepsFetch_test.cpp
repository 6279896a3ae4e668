#include "core/actions/ActionRunner.h"
#include "core/fetch/Fetch.h"
#include "core/grants/Grants.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The fetch step against the local HTTPS peer, with the app's real grants: it may reach
// 127.0.0.1 and nothing else.
class FetchStep : public ::testing::Test {
protected:
    // Started once and shared by the tests, so files put on it and its hit counts carry over from
    // one test to the next.
    static void SetUpTestSuite() { peer = new Peer(); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(peer->ready()) << "the local HTTPS peer didn't start";
        host.grants =
            GrantSubject(QStringLiteral("prices"), {"net:127.0.0.1"}, {"net:127.0.0.1"}, std::nullopt, Origin::user());
        host.session = peer->session();
    }

    JSONValue run(const JSONValue& step)
    {
        // Lets a step write its address as "{$args.base}/json", which shows that references inside
        // a longer string are filled in.
        Scope scope = host.scope.with({{"args", JSONValue{{"base", peer->url("")}}}});
        const std::optional<JSONValue> result =
            TestLoop::wait(ActionRunner::runStep(step, scope, host, CancelToken()), 20000);
        // Tells a step that gave no result from one whose result is null.
        return result.value_or(JSONValue("(no result)"));
    }
    QString failure(const JSONValue& step)
    {
        try {
            run(step);
        } catch (const Error& error) {
            return error.message;
        }
        return "no failure";
    }

    static Peer* peer;
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();
    ActionHost host = makeHost(json(R"({"app": "prices"})"), state);
};

Peer* FetchStep::peer = nullptr;

} // namespace

TEST_F(FetchStep, TheAnswerIsTheStepsResultReadAsDeclared)
{
    EXPECT_EQ(run({{"fetch", "{$args.base}/json"}, {"select", "name"}}), JSONValue("peer"));
    EXPECT_EQ(run({{"fetch", peer->url("/text")}, {"parse", "text"}}), JSONValue("hello"));
    // Redirects the app may follow are followed.
    EXPECT_EQ(run({{"fetch", peer->url("/chain?n=3")}})["items"], json("[1, 2]"));
    // With "raw" the answer is an object with the status beside the body, so a 503 can be read as
    // a value.
    const JSONValue raw = run({{"fetch", peer->url("/status/503")}, {"raw", true}});
    EXPECT_EQ(raw["status"], JSONValue(503));
    EXPECT_EQ(raw["body"]["status"], JSONValue(503));
    // A body past the cap is not kept.
    EXPECT_EQ(run({{"fetch", peer->url("/size/" + QString::number(Fetch::maxBody + 1))}}),
              JSONValue("(body over 2 MB, not kept)"));

    // Through an action, the result lands under "as" for the next step and in state.
    host.document = json(R"({"app": "prices", "actions": {"price": {"steps": [
        {"fetch": "$args.url", "as": "answer"}, {"set": {"price": "$answer.a"}}]}}})");
    TestLoop::wait(ActionRunner::run("price", JSONObject{{"url", peer->url("/json")}}, host, false, CancelToken()),
                   20000);
    ASSERT_EQ(state->writes.size(), 1u);
    EXPECT_EQ(state->writes[0], std::make_pair(QString("price"), JSONValue(1)));
}

TEST_F(FetchStep, AHostTheAppMayNotReachIsRefusedBeforeAnyConnection)
{
    peer->put("secret", QByteArray("\"s\""));
    // The peer does answer to localhost, so a refusal can't be mistaken for a failed connection.
    // The target of the redirect is percent-encoded to stay one query value.
    const struct {
        const char* name;
        JSONValue step;
        const char* starts;
    } cases[] = {
        {"other host",
         {{"fetch", peer->url("/file/secret", false, "localhost")}},
         "'prices' doesn't declare 'net:localhost', so it can't do this"},
        {"redirect to another host",
         {{"fetch",
           peer->url("/redirect?to=" + QUrl::toPercentEncoding(peer->url("/file/secret", false, "localhost")))}},
         "127.0.0.1 redirected to localhost, which this fetch may not follow"},
        {"no scheme", {{"fetch", "file:///etc/passwd"}}, "'file:///etc/passwd' isn't an http(s) URL"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const QString said = failure(each.step);
        EXPECT_TRUE(said.contains(each.starts)) << said.toStdString();
    }
    // The peer counts requests for this file, so zero shows that neither the direct fetch nor the
    // redirect got as far as asking for it.
    EXPECT_EQ(peer->hits("secret"), 0);

    // Slow bodies end on the step's own timeout; a host with no network says so.
    EXPECT_EQ(failure({{"fetch", peer->url("/slow?seconds=3")}, {"timeout", 1}}), "Timed out");
    host.session = nullptr;
    EXPECT_EQ(failure({{"fetch", peer->url("/json")}}), "Fetching isn't available here");
}

} // namespace merrowby
