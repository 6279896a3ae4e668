// The notify step end to end: an action's notice through the program's notifier onto a
// notification server on a bus of the test's own, read back from the server.

#include "app/notify/Notifier.h"
#include "app/windows/NotchPanel.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestJson::json;

const char* teaTimer = R"({"app": "tea", "name": "Tea <i>timer</i>", "permissions": ["notify"],
    "actions": {"ring": {"timeout": 1, "steps": [{"notify": {"title": "<b>Tea</b> & co", "body": "{$args.what}"}}]},
                "plain": {"steps": [{"notify": "Steeped <3"}]},
                "alert": {"steps": [{"notch": {"title": "Tea is ready", "body": "Steeped 4 min"}}]}}})";

// Takes every call and never answers it.
class SilentServer : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

class NotifyStepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestLoop::ensureApp(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    }
    void TearDown() override
    {
        server.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // Runs one action of the tea timer with the notifier as its notification service.
    void ring(const QString& action, JSONObject args = {})
    {
        ActionHost host = makeHost(json(teaTimer), std::make_shared<RecordingState>());
        host.grants = GrantSubject(QStringLiteral("tea"), {"notify"}, {"notify"}, std::nullopt, Origin::user());
        host.notifications = notifier.service(QStringLiteral("tea"), false);
        TestLoop::wait(ActionRunner::run(action, std::move(args), host, false, CancelToken()), 30000);
    }
    std::vector<JSONValue> events() const
    {
        return EventLog(dir.filePath("events")).read(QDateTime::currentDateTime());
    }

    QTemporaryDir dir;
    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("notify-step-%1").arg(++count));
    MockService server{bus.address};
    Notifier notifier{connection, std::nullopt, EventLog(dir.filePath("events"))};
    static inline int count = 0;
};

TEST_F(NotifyStepTest, TheNoticeReachesTheServerWithItsMarkupEscaped)
{
    ASSERT_TRUE(server.start(connection, QStringLiteral("org.freedesktop.Notifications"),
                             QStringLiteral("notification_daemon")))
        << "the mocked notification server didn't start";
    ring("ring", JSONObject{{"what", "<a href='x'>ready</a>"}});
    ring("plain");
    ASSERT_TRUE(TestLoop::spinUntil([&] { return server.logged("Notify").size() == 2; }));
    const QStringList shown = server.logged("Notify");
    // The summary is plain text on every server; the body, read as markup, is escaped.
    EXPECT_TRUE(shown[0].contains("<b>Tea</b> & co")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("&lt;a href='x'&gt;ready&lt;/a&gt;")) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("<a href"));
    // A plain text goes under the app's name.
    EXPECT_TRUE(shown[1].contains("Tea <i>timer</i>")) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains("Steeped &lt;3")) << shown[1].toStdString();
}

TEST_F(NotifyStepTest, WhereNoNotchShowsANotchAlertIsANotification)
{
    // Without an X11 display the launch gives apps no notch: the step's alert goes to the server.
    if (TestGui::elsewhereOffscreen())
        return;
    ASSERT_FALSE(NotchPanel::available());
    ASSERT_TRUE(server.start(connection, QStringLiteral("org.freedesktop.Notifications"),
                             QStringLiteral("notification_daemon")))
        << "the mocked notification server didn't start";
    ring("alert");
    ASSERT_TRUE(TestLoop::spinUntil([&] { return server.logged("Notify").size() == 1; }));
    const QString shown = server.logged("Notify").front();
    EXPECT_TRUE(shown.contains("Tea is ready")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Steeped 4 min")) << shown.toStdString();
}

TEST_F(NotifyStepTest, WithoutAServerTheStepSucceedsAtOnceAndLogsNoText)
{
    // Within the action's budget of a second (a wait for the call's answer would outrun it), and
    // by the bus's answer that nobody serves the name.
    EXPECT_NO_THROW(ring("ring", JSONObject{{"what", "my private words"}}));
    const std::vector<JSONValue> records = events();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"], JSONValue("notify.denied"));
    for (const JSONValue& record : records)
        EXPECT_FALSE(record.encoded().contains("private")) << record.encoded().toStdString();
}

TEST_F(NotifyStepTest, AServerThatNeverAnswersDoesNotHoldTheActionPastItsBudget)
{
    SilentServer silent;
    QDBusConnection owner = bus.connect(QStringLiteral("notify-silent-%1").arg(count));
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(owner.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &silent));
    QElapsedTimer clock;
    clock.start();
    try {
        ring("ring");
        ADD_FAILURE() << "no failure";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "'ring' took longer than its timeout (1 s) and was stopped");
    }
    // Before the notifier's own wait on the call would end.
    EXPECT_LT(clock.elapsed(), Notifier::callTimeoutMs);
    owner.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(owner.name());
}

} // namespace
} // namespace merrowby
