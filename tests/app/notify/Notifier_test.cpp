#include "app/notify/Notifier.h"

#include "tests/app/server/TestHTTP.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace merrowby {
namespace {

using TestHTTP::spinFor;
using TestHTTP::spinUntil;

// A bus of its own with a mocked notification server that logs every call it gets.
class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        ASSERT_TRUE(dir.isValid());
        bus.setProgram(QStringLiteral("dbus-daemon"));
        bus.setArguments({"--session", "--nofork", "--print-address=1"});
        bus.start();
        ASSERT_TRUE(bus.waitForStarted(5000));
        ASSERT_TRUE(spinUntil([&] { return bus.canReadLine(); }, 5000)) << "the private bus didn't start";
        address = QString::fromUtf8(bus.readLine()).trimmed();
        connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("notify-test-%1").arg(++count)));
        ASSERT_TRUE(connection->isConnected());
    }

    void startServer(const QString& capabilities = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        server.setProcessEnvironment(env);
        QStringList args{"-m", "dbusmock", "--template", "notification_daemon", "-l", calls()};
        if (!capabilities.isEmpty())
            args << "-p" << QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities);
        server.start(QStringLiteral("/usr/bin/python3"), args);
        ASSERT_TRUE(server.waitForStarted(5000));
        ASSERT_TRUE(spinUntil(
            [&] { return connection->interface()->isServiceRegistered("org.freedesktop.Notifications").value(); },
            10000))
            << "the mocked notification server didn't start";
    }

    void TearDown() override
    {
        for (QProcess* p : {&server, &bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
        if (connection)
            QDBusConnection::disconnectFromBus(connection->name());
    }

    QString calls() const { return dir.filePath("calls.log"); }
    QStringList logged(const char* method) const
    {
        QFile file(calls());
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains(QByteArray(" ") + method + " "))
                out << QString::fromUtf8(line);
        return out;
    }
    std::unique_ptr<Notifier> notifier()
    {
        return std::make_unique<Notifier>(*connection, dir.filePath("notices.json"), EventLog(dir.filePath("events")));
    }

    QTemporaryDir dir;
    QProcess bus;
    QProcess server;
    QString address;
    std::unique_ptr<QDBusConnection> connection;
    static inline int count = 0;
};

TEST_F(NotifierTest, ShowsNowWithEscapedTextsAndEveryUnkeyedNoticeStays)
{
    startServer();
    auto n = notifier();
    QCoro::waitFor(n->schedule("timer", std::nullopt, "<b>Tea</b> & co", "It's <i>ready</i>", std::nullopt));
    QCoro::waitFor(n->service("timer", false)->notify("Second", "plain"));
    QCoro::waitFor(n->schedule("timer", QString("soon"), "Soon", "half a second", n->now() + 0.5));
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 3; }));
    const QStringList shown = logged("Notify");
    EXPECT_TRUE(shown[0].contains("&lt;b&gt;Tea&lt;/b&gt; &amp; co")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("&lt;i&gt;ready&lt;/i&gt;")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Merrowby"));
    EXPECT_TRUE(n->pending().isEmpty());
    EXPECT_EQ(Notifier::identifier("timer", QString("tea")), "merrowby.at/timer/tea");
    EXPECT_TRUE(Notifier::identifier("timer", std::nullopt).startsWith("timer-"));
}

TEST_F(NotifierTest, AServerWithoutMarkupGetsTheTextsAsTheyAre)
{
    startServer("body");
    auto n = notifier();
    QCoro::waitFor(n->schedule("a", std::nullopt, "A & B", "<x>", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 1; }));
    EXPECT_TRUE(logged("Notify")[0].contains("A & B"));
    EXPECT_TRUE(logged("Notify")[0].contains("<x>"));
}

TEST_F(NotifierTest, ScheduledNoticesWaitMoveSurviveARestartAndShowWhenDue)
{
    startServer();
    auto n = notifier();
    const double now = n->now();
    QCoro::waitFor(n->schedule("timer", QString("../../tea"), "Tea", "steeped", now + 600));
    QCoro::waitFor(n->schedule("timer", QString("../../tea"), "Tea", "steeped", now + 900));
    EXPECT_EQ(n->pending(), QStringList{"merrowby.at/timer/../../tea"});
    // The key lives inside the one saved list, never in a file name.
    EXPECT_EQ(QDir(dir.path()).entryList({"notices*"}, QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"notices.json"}));

    // A new program arms the saved list again.
    n.reset();
    auto again = notifier();
    again->restore();
    EXPECT_EQ(again->pending(), QStringList{"merrowby.at/timer/../../tea"});

    QCoro::waitFor(again->schedule("timer", QString("kettle"), "Kettle", "boiled", again->now() + 1.3));
    EXPECT_EQ(again->pending().size(), 2);
    spinFor(600);
    EXPECT_TRUE(logged("Notify").isEmpty());
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 1; }, 3000));
    EXPECT_TRUE(logged("Notify")[0].contains("Kettle"));
    EXPECT_EQ(again->pending(), QStringList{"merrowby.at/timer/../../tea"});

    // One that fell due while the program was away shows as soon as the list is armed again.
    again.reset();
    QFile saved(dir.filePath("notices.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    JSONArray list = *JSONValue::parse(saved.readAll())->arrayValue();
    saved.close();
    ASSERT_EQ(list.size(), 1u);
    list[0] = list[0].merging(JSONObject{{"at", now - 5}});
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(JSONValue(list).encoded());
    saved.close();
    auto third = notifier();
    third->restore();
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 2; }, 3000));
    EXPECT_TRUE(logged("Notify")[1].contains("steeped"));
    EXPECT_TRUE(third->pending().isEmpty());

    QFile written(dir.filePath("notices.json"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(int(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), 0);
}

TEST_F(NotifierTest, ASavedListThatNoLongerFitsOnTheDiskKeepsTheFormerOne)
{
    startServer();
    auto n = notifier();
    QCoro::waitFor(n->schedule("timer", QString("tea"), "Tea", "steeped", n->now() + 600));
    // A full disk: the longer list no longer fits.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{1024, limit.rlim_max};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QCoro::waitFor(n->schedule("timer", QString("soup"), "Soup", QString(4096, QLatin1Char('x')), n->now() + 900));
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);

    n.reset();
    auto again = notifier();
    again->restore();
    EXPECT_EQ(again->pending(), QStringList{"merrowby.at/timer/tea"}) << "the saved list was cut short";
}

TEST_F(NotifierTest, SparingCancelsKeepWhatIsAboutToShowOrJustShown)
{
    startServer();
    auto n = notifier();
    double clock = n->now();
    n->now = [&] { return clock; };
    QCoro::waitFor(n->schedule("a", QString("near"), "Near", "", clock + 2));
    QCoro::waitFor(n->schedule("a", QString("far"), "Far", "", clock + 10));
    QCoro::waitFor(n->cancel("a", "near", true));
    QCoro::waitFor(n->cancel("a", "far", true));
    EXPECT_EQ(n->pending(), QStringList{"merrowby.at/a/near"});
    QCoro::waitFor(n->cancel("a", "near", false));
    EXPECT_TRUE(n->pending().isEmpty());

    QCoro::waitFor(n->schedule("a", QString("shown"), "Shown", "", std::nullopt));
    clock += 30;
    QCoro::waitFor(n->cancel("a", "shown", true));
    spinFor(200);
    EXPECT_TRUE(logged("CloseNotification").isEmpty());
    clock += 90;
    QCoro::waitFor(n->cancel("a", "shown", true));
    ASSERT_TRUE(spinUntil([&] { return logged("CloseNotification").size() == 1; }));

    QCoro::waitFor(n->schedule("a", QString("now"), "Now", "", std::nullopt));
    QCoro::waitFor(n->cancel("a", "now", false));
    ASSERT_TRUE(spinUntil([&] { return logged("CloseNotification").size() == 2; }));
    QCoro::waitFor(n->cancel("a", "never-shown", false)); // nothing to do, never fails
}

TEST_F(NotifierTest, WithoutAServerNoticesSucceedQuietlyAndAreLogged)
{
    auto n = notifier();
    EXPECT_NO_THROW(QCoro::waitFor(n->schedule("quiet", std::nullopt, "Hi", "there", std::nullopt)));
    const auto records = EventLog(dir.filePath("events")).read(QDateTime::currentDateTime());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"], JSONValue("notify.denied"));
    EXPECT_EQ(records[0]["app"], JSONValue("quiet"));
}

} // namespace
} // namespace merrowby
