// The relay client's one request builder against the fake relay: what every request carries,
// how each kind of answer fails, and what a revoked token does to the stored state.

#include "app/relay/RelayClient.h"
#include "core/messaging/RelayProblems.h"
#include "core/store/Bundles.h"
#include "tests/app/relay/FakeRelay.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Drives relayRequest against the fake relay and compares the request log, the failure text and
// the stored token after different answers. Tests that need a token call signIn first, then either
// take the fake's own answer or queue a fault with relay->fail, which the next matching request
// uses up. The helpers wait for the bytes or turn the expected exception into text, so one
// comparison covers both its type and its message. The token lives in secrets under host(), where
// some tests replace it or look for it behind the client's back.
class RelayFakeRequests : public FakeRelayTest {
protected:
    // The timeout goes to the request itself, while 30000 limits the test loop's wait. The stall
    // test passes 1 so that the client's own limit ends the request.
    QByteArray get(const QString& path, double timeout = 10)
    {
        return TestLoop::wait(client().relayRequest(path, QStringLiteral("GET"), std::nullopt, {}, timeout), 30000);
    }
    // The message of the failure the request ends with, or a note that it didn't fail.
    template <typename Failure>
    QString failure(const QString& path, double timeout = 10)
    {
        // Handlers are tried in order, so Failure has to come before std::exception. A failure of
        // another type gets a prefix and so can't match the expected text, even with the same
        // message.
        try {
            get(path, timeout);
        } catch (const Failure& error) {
            return QString::fromUtf8(error.what());
        } catch (const std::exception& error) {
            return QStringLiteral("another failure: ") + QString::fromUtf8(error.what());
        }
        return QStringLiteral("no failure");
    }
};

TEST_F(RelayFakeRequests, WithoutATokenNothingIsSent)
{
    EXPECT_FALSE(client().isConnected());
    EXPECT_EQ(failure<Bundles::Failure>(QStringLiteral("devices/me")), RelayClient::notConnectedText);
    EXPECT_TRUE(relay->log().empty());
}

TEST_F(RelayFakeRequests, EveryRequestCarriesTheTokenAndTheBodyItHas)
{
    signIn();
    // Drops what sign-in logged, so that log[0] is the GET and log[1] the POST.
    relay->clearLog();
    const std::optional<JSONValue> me = JSONValue::parse(get(QStringLiteral("devices/me")));
    ASSERT_TRUE(me);
    EXPECT_EQ((*me)["device"]["name"].stringValue(), QStringLiteral("Desk"));
    TestLoop::wait(client().relayRequest(QStringLiteral("devices/sync/inboxes"), QStringLiteral("POST"),
                                         QByteArray(R"({"app_id":"a","history":false,"inbox":"i"})"),
                                         QStringLiteral("application/json"), 20),
                   30000);
    const JSONArray log = relay->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["headers"]["authorization"].stringValue(), QStringLiteral("Bearer ") + token());
    EXPECT_EQ(log[0]["headers"]["accept"].stringValue(), QStringLiteral("application/json"));
    // The GET passes no body and an empty content type, and then the header is left out rather
    // than sent empty.
    EXPECT_TRUE(log[0]["headers"]["content-type"].isNull());
    EXPECT_EQ(log[1]["headers"]["content-type"].stringValue(), QStringLiteral("application/json"));
    EXPECT_EQ(log[1]["body"].stringValue(), QStringLiteral(R"({"app_id":"a","history":false,"inbox":"i"})"));
    // The fake registered the inbox, so the POST was carried out and not just logged.
    EXPECT_EQ(relay->state()["sync_inboxes"].objectValue()->size(), 1);
}

TEST_F(RelayFakeRequests, StatusesFailAsTheSiteSaidOrWithTheStatus)
{
    signIn();
    struct Case {
        JSONObject fault;
        // Chooses the exception type to expect: Relay::ServerFailure for the 5xx cases,
        // Bundles::Failure for the 4xx ones.
        bool server;
        QString text;
    };
    // A text message from the site is used as it is for a 4xx and gets the status added for a 5xx:
    // "Bad gateway" with 502 becomes "Bad gateway (HTTP 502)". A message that isn't text (7), a
    // body that isn't JSON or no body at all leaves just "HTTP" and the status.
    const std::vector<Case> cases = {
        {{{"status", 404}, {"json", JSONValue{{"message", "That app isn't here."}}}}, false, "That app isn't here."},
        {{{"status", 404}}, false, "HTTP 404"},
        {{{"status", 429}, {"json", JSONValue{{"message", 7}}}}, false, "HTTP 429"},
        {{{"status", 409}, {"body", "not json"}}, false, "HTTP 409"},
        {{{"status", 503}}, true, "HTTP 503"},
        {{{"status", 502}, {"json", JSONValue{{"message", "Bad gateway"}}}}, true, "Bad gateway (HTTP 502)"},
    };
    for (const Case& test : cases) {
        relay->fail(QStringLiteral("GET"), QStringLiteral("devices/me"), test.fault);
        const QString text = test.server ? failure<Relay::ServerFailure>(QStringLiteral("devices/me"))
                                         : failure<Bundles::Failure>(QStringLiteral("devices/me"));
        EXPECT_EQ(text, test.text) << JSONValue(test.fault).encoded().toStdString();
    }
    // None of these statuses costs the client its token; the tests below cover 401 and revocation,
    // which are treated differently.
    EXPECT_TRUE(client().isConnected());
}

TEST_F(RelayFakeRequests, AnEmptySuccessIsEmptyBytes)
{
    signIn();
    for (const int status : {200, 204}) {
        relay->fail(QStringLiteral("GET"), QStringLiteral("devices/me"), {{"status", status}});
        // An empty body is a result here, not a failure, so callers that expect JSON have to cope
        // with no bytes.
        EXPECT_EQ(get(QStringLiteral("devices/me")), QByteArray()) << status;
    }
}

TEST_F(RelayFakeRequests, ARevokedTokenIsForgottenButTheKeysStay)
{
    signIn();
    TestLoop::wait(client().reloadProfile(), 30000);
    ASSERT_TRUE(client().deviceID());
    const E2ESync::Keys keys = E2ESync::Keys::make(*client().deviceID(), std::nullopt, {});
    E2ESync::save(keys, secrets, host());
    TestLoop::wait(client().reloadProfile(), 30000);
    // Makes sure the client holds the keys before the token is revoked; otherwise the comparisons
    // after it would prove nothing.
    ASSERT_EQ(client().e2eKeys(), keys);

    // Only the fake changes here. The client learns of it from the answer to its next request.
    relay->revoke(*client().deviceID());
    EXPECT_EQ(failure<Bundles::Failure>(QStringLiteral("devices/me")), RelayClient::revokedText);
    EXPECT_FALSE(client().isConnected());
    // The token and the keys are separate entries for the same host: this one is gone while
    // E2ESync::load below still finds the keys.
    EXPECT_FALSE(secrets.exists(host()));
    EXPECT_FALSE(client().deviceName());
    EXPECT_TRUE(client().otherDevices().empty());
    // Sealed values stay readable: the keys go only when the user disconnects.
    EXPECT_EQ(E2ESync::load(secrets, host(), std::nullopt), keys);
    EXPECT_EQ(client().e2eKeys(), keys);
    client().disconnect();
    EXPECT_FALSE(E2ESync::load(secrets, host(), std::nullopt));
    EXPECT_FALSE(client().e2eKeys());
}

TEST_F(RelayFakeRequests, A401ForAReplacedTokenLeavesTheNewOneAlone)
{
    signIn();
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/me"), {{"status", 401}});
    // The request reads and sends the token before it first waits; a sign-in then replaces it.
    QCoro::Task<QByteArray> request =
        client().relayRequest(QStringLiteral("devices/me"), QStringLiteral("GET"), std::nullopt, {}, 10);
    // This lands between sending the old token and reading its 401. The answer speaks for the
    // token that was sent, so forgetting whatever is stored by then would sign out the newer one.
    secrets.write(host(), QStringLiteral("a-newer-token"));
    try {
        // QCoro::Task can't be copied, so the running request is moved into the wait.
        TestLoop::wait(std::move(request), 30000);
        ADD_FAILURE() << "the 401 didn't fail";
    } catch (const Bundles::Failure& error) {
        // The caller still gets the revoked text, though the stored token survives.
        EXPECT_EQ(error.message, RelayClient::revokedText);
    }
    EXPECT_TRUE(client().isConnected());
    EXPECT_EQ(token(), QStringLiteral("a-newer-token"));
}

TEST_F(RelayFakeRequests, AStalledOrHugeAnswerEndsInBoundedTime)
{
    signIn();
    // The fault names the path without its query, yet it catches the request for
    // devices/events?after=0.
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/events"), {{"stall", true}});
    try {
        get(QStringLiteral("devices/events?after=0"), 1);
        ADD_FAILURE() << "the stalled request didn't fail";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind, TransportError::Kind::timedOut);
        client().reportProblem(error, true);
        EXPECT_EQ(client().problem(), QStringLiteral("Can't reach 127.0.0.1. Check this computer's internet "
                                                     "connection; Merrowby keeps retrying."));
    }
    // 100 * 1024 * 1024 is 104857600 bytes, past what the client accepts, so it gives up with its
    // own text instead of returning them.
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/events"), {{"huge", 100 * 1024 * 1024}});
    EXPECT_EQ(failure<Bundles::Failure>(QStringLiteral("devices/events?after=0")), RelayClient::tooLargeText);
    // The client goes on working after both.
    EXPECT_FALSE(get(QStringLiteral("devices/events?after=0")).isEmpty());
}

TEST_F(RelayFakeRequests, PlainHTTPGoesOnlyToThisMachine)
{
    signIn();
    // The temporary QSettings writes the new site to the file when it is destroyed at the end of
    // the statement, before the next request.
    QSettings(settingsPath(), QSettings::IniFormat)
        .setValue(QString::fromLatin1(RelayClient::siteKey), QStringLiteral("http://relay.example.invalid"));
    // With a token stored for the new host, the request can't end as not connected; the plain
    // address is what stops it.
    secrets.write(QStringLiteral("relay.example.invalid"), QStringLiteral("token"));
    EXPECT_EQ(failure<Bundles::Failure>(QStringLiteral("devices/me")), RelayClient::insecureText);
    EXPECT_EQ(client().host(), QStringLiteral("relay.example.invalid"));
    // Nor is the sign-in page opened in the clear: its way back could never be taken.
    opened.clear();
    client().connect();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(client().problem(), RelayClient::insecureText);
}

} // namespace
} // namespace merrowby
