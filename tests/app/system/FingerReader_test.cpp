// The fingerprint reader through fprintd, against a fake of its D-Bus interface
// (tests/scripts/fprintd.py, a python3-dbusmock template) on a bus of the test's own: which
// readers and fingers count, each way a check ends, and the reader let go again every time.

#include "app/system/FingerReader.h"
#include "tests/app/TestBus.h"
#include "tests/app/system/FakeFprintd.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// One check under way: its verdict once it came, and the statuses the reader asked again with.
struct Checking {
    Checking(FingerReader& reader, CancelToken stop) : task(run(reader, std::move(stop))) {}
    QCoro::Task<void> run(FingerReader& reader, CancelToken stop)
    {
        verdict = co_await reader.verify(std::move(stop), [this](QString status) { retries << status; });
    }
    std::optional<FingerReader::Verdict> verdict;
    QStringList retries;
    QCoro::Task<void> task;
};

class FingerReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(connection.isConnected()) << "the test's bus didn't start";
    }
    void TearDown() override
    {
        fprintd.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    void startDaemon(const QString& parameters = {})
    {
        ASSERT_TRUE(fprintd.start(parameters)) << "the fake fprintd didn't start";
    }
    void touch(const QString& status, bool done) { ASSERT_TRUE(fprintd.touch(status, done)); }
    int calls(const char* method) const { return fprintd.calls(method); }
    int raised(const char* method) const { return fprintd.raised(method); }
    // Until the check has asked for the finger `count` times in all.
    bool waitingForFinger(int count) const { return fprintd.waitForCalls("VerifyStart", count); }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("finger-reader-test-%1").arg(++count));
    FakeFprintd fprintd{connection, bus.address};
    FingerReader reader{connection, QStringLiteral("pat")};
    static inline int count = 0;
};

} // namespace

// A reader counts only with a finger of the user's on it; no fprintd, no reader and no finger all
// read as none, and the reader's way of taking a finger is read with it.
TEST_F(FingerReaderTest, OnlyAReaderWithTheUsersFingerCounts)
{
    const struct {
        const char* label;
        const char* parameters;
        bool found;
        FingerReader::Scan scan;
    } cases[] = {
        {"a finger", "", true, FingerReader::Scan::Press},
        {"a swiped finger", R"({"scan-type": "swipe"})", true, FingerReader::Scan::Swipe},
        {"no finger enrolled", R"({"fingers": []})", false, FingerReader::Scan::Press},
        {"no reader", R"({"device": false})", false, FingerReader::Scan::Press},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        startDaemon(QString::fromUtf8(each.parameters));
        FingerReader fresh(connection, QStringLiteral("pat"));
        EXPECT_EQ(TestLoop::wait(fresh.hasFinger(), 10000), each.found);
        if (each.found) {
            EXPECT_EQ(fresh.scan(), each.scan);
        }
        fprintd.stop();
    }
    // No fprintd at all, and one that holds still past the calls' bound.
    EXPECT_FALSE(TestLoop::wait(reader.hasFinger(), 10000));
    startDaemon();
    fprintd.pause(true);
    EXPECT_FALSE(TestLoop::wait(reader.hasFinger(), 20000));
    fprintd.pause(false);
    // A check with no reader found never claims one.
    EXPECT_EQ(TestLoop::wait(reader.verify(CancelToken(), {}), 10000), FingerReader::Verdict::Failed);
    EXPECT_EQ(calls("Claim"), 0);
}

// Each end of a check gives its verdict, the reader's requests to try again are heard on the way,
// and the check stops and lets the reader go every time.
TEST_F(FingerReaderTest, EachEndOfACheckGivesItsVerdict)
{
    startDaemon();
    ASSERT_TRUE(TestLoop::wait(reader.hasFinger(), 10000));
    const struct {
        const char* label;
        std::vector<std::pair<QString, bool>> statuses;
        FingerReader::Verdict verdict;
        QStringList retries;
    } cases[] = {
        {"match", {{"verify-match", true}}, FingerReader::Verdict::Match, {}},
        {"no match", {{"verify-no-match", true}}, FingerReader::Verdict::NoMatch, {}},
        {"tried again, then a match",
         {{"verify-retry-scan", false}, {"verify-finger-not-centered", false}, {"verify-match", true}},
         FingerReader::Verdict::Match,
         {"verify-retry-scan", "verify-finger-not-centered"}},
        {"reader unplugged", {{"verify-disconnected", true}}, FingerReader::Verdict::Failed, {}},
        {"reader error", {{"verify-unknown-error", true}}, FingerReader::Verdict::Failed, {}},
    };
    int round = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.label);
        ++round;
        Checking checking(reader, CancelToken());
        ASSERT_TRUE(waitingForFinger(round));
        for (const auto& [status, done] : each.statuses)
            touch(status, done);
        ASSERT_TRUE(TestLoop::spinUntil([&] { return checking.verdict.has_value(); }, 10000));
        EXPECT_EQ(*checking.verdict, each.verdict);
        EXPECT_EQ(checking.retries, each.retries);
        EXPECT_EQ(calls("Claim"), round);
        EXPECT_EQ(calls("VerifyStop"), round);
        EXPECT_EQ(calls("Release"), round);
        EXPECT_EQ(raised("Release"), 0);
    }
}

// A wait stopped (the person chose the password, or cancelled) lets the reader go; a reader that
// can't be claimed, or an fprintd that goes away while it waits, is a failed reader.
TEST_F(FingerReaderTest, AStoppedWaitOrAFailingDaemonEndsTheCheck)
{
    startDaemon();
    ASSERT_TRUE(TestLoop::wait(reader.hasFinger(), 10000));
    CancelToken stop;
    Checking stopped(reader, stop);
    ASSERT_TRUE(waitingForFinger(1));
    stop.cancel();
    ASSERT_TRUE(TestLoop::spinUntil([&] { return stopped.verdict.has_value(); }, 10000));
    EXPECT_EQ(*stopped.verdict, FingerReader::Verdict::Stopped);
    EXPECT_EQ(calls("VerifyStop"), 1);
    EXPECT_EQ(calls("Release"), 1);

    Checking gone(reader, CancelToken());
    ASSERT_TRUE(waitingForFinger(2));
    fprintd.stop();
    ASSERT_TRUE(TestLoop::spinUntil([&] { return gone.verdict.has_value(); }, 20000));
    EXPECT_EQ(*gone.verdict, FingerReader::Verdict::Failed);

    startDaemon(R"({"claim": "net.reactivated.Fprint.Error.Internal"})");
    ASSERT_TRUE(TestLoop::wait(reader.hasFinger(), 10000));
    EXPECT_EQ(TestLoop::wait(reader.verify(CancelToken(), {}), 10000), FingerReader::Verdict::Failed);
    EXPECT_EQ(calls("Claim"), 1);
    EXPECT_EQ(raised("Claim"), 1);
    EXPECT_EQ(calls("VerifyStart"), 0);
}

} // namespace merrowby
