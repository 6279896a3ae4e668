// The one-exchange client the bridge and the hook forwarder share, against the stand-in endpoint
// on a thread of its own: requests far larger than a socket's buffer go out whole, answers are
// decoded in their three body forms, and a closed port or a listener that hangs up fail the way
// the callers tell apart.

#include "tests/app/bridge/FakeEndpoint.h"
#include "tools/merrowby-mcp/Endpoint.h"
#include "tools/merrowby-mcp/LoopbackExchange.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using namespace std::chrono_literals;

const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

struct Exchanged {
    bool head = false;
    int status = 0;
    std::optional<QByteArray> body;
    LoopbackExchange::Failure failure = LoopbackExchange::Failure::none;
};

Exchanged exchange(int port, const QByteArray& body)
{
    return QCoro::waitFor([](int port, QByteArray body) -> QCoro::Task<Exchanged> {
        LoopbackExchange exchange(quint16(port), "POST", "/mcp", {{"Content-Type", "application/json"}}, body,
                                  {5s, 5s, 10s});
        Exchanged result;
        result.head = co_await exchange.head();
        if (result.head)
            result.body = co_await exchange.readAll();
        result.status = exchange.status();
        result.failure = exchange.failure();
        co_return result;
    }(port, body));
}

int closedPort()
{
    FakeEndpoint gone(token);
    return gone.port();
}

TEST(LoopbackExchangeTest, LargeRequestsGoOutWholeAndEachBodyFormIsDecoded)
{
    FakeEndpoint endpoint(token);
    // Well past what a socket buffers, so the request goes out over many writes.
    QByteArray large(1'500'000, 'x');
    large[0] = '[';
    large[large.size() - 1] = ']';

    struct Case {
        const char* name;
        FakeEndpoint::Answer answer;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"length", FakeEndpoint::json(R"({"ok":true})"), R"({"ok":true})"},
        {"until close", FakeEndpoint::events({{0, "data: one\n\n"}, {20, "data: two\n\n"}}),
         "data: one\n\ndata: two\n\n"},
        {"chunked",
         [] {
             FakeEndpoint::Answer answer = FakeEndpoint::events({{0, "data: one\n\n"}, {20, "data: two\n\n"}});
             answer.chunked = true;
             return answer;
         }(),
         "data: one\n\ndata: two\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endpoint.setScript([&](const FakeEndpoint::Request&) { return c.answer; });
        const qsizetype before = qsizetype(endpoint.requests().size());
        const Exchanged result = exchange(endpoint.port(), large);
        EXPECT_TRUE(result.head);
        EXPECT_EQ(result.failure, LoopbackExchange::Failure::none);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, std::optional<QByteArray>(c.expected));
        const std::vector<FakeEndpoint::Request> requests = endpoint.requests();
        ASSERT_EQ(qsizetype(requests.size()), before + 1);
        EXPECT_EQ(requests.back().body, large);
    }
}

TEST(LoopbackExchangeTest, AClosedPortIsRefusedAndAHangUpIsAFailure)
{
    const Exchanged refused = exchange(closedPort(), "{}");
    EXPECT_FALSE(refused.head);
    EXPECT_EQ(refused.failure, LoopbackExchange::Failure::refused);
    // The proof tells "nothing listens" from everything else by the same failure.
    EXPECT_EQ(QCoro::waitFor(LoopbackProof::ask(closedPort(), token, 1.0)).answer, LoopbackProof::Answer::notRunning);

    FakeEndpoint endpoint(token);
    endpoint.setScript([](const FakeEndpoint::Request&) { return FakeEndpoint::hangUp(); });
    const Exchanged hungUp = exchange(endpoint.port(), "{}");
    EXPECT_FALSE(hungUp.head);
    EXPECT_EQ(hungUp.failure, LoopbackExchange::Failure::other);
    EXPECT_EQ(QCoro::waitFor(LoopbackProof::ask(endpoint.port(), token, 1.0)).answer, LoopbackProof::Answer::merrowby);
}

} // namespace
} // namespace merrowby
