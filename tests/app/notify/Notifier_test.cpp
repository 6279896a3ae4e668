/*
 * Runs the notifier against a mocked notification daemon on a private bus and reads back the calls
 * the daemon logged. The fixture gives each test a folder, a bus and a connection of its own;
 * notifiers made within one test share that folder, so dropping one and making the next plays a
 * restart of the program. The tests that need the daemon start it themselves, since one checks
 * what happens without it. A call is run to its end first, but the log may lag behind it, so tests
 * spin until the expected number of entries is there.
 */
#include "app/notify/Notifier.h"
#include "core/shell/DevPaths.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/server/TestHTTP.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/store/FullDisk.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestHTTP::spinFor;
using TestHTTP::spinUntil;

// A bus of its own with a mocked notification server that logs every call it gets.
class NotifierTest : public ::testing::Test {
protected:
    // The bus and the server are processes the event loop watches: the application comes first.
    static void SetUpTestSuite() { TestLoop::ensureApp(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    }
    // Runs while the members still live: the server stops before its bus goes, and the
    // connection's name is taken out of Qt's process-wide table.
    void TearDown() override
    {
        server.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // The names go into the mock's JSON settings as they are: "body" gives {"capabilities":
    // "body"}. With none given the mock gets no settings at all.
    void startServer(const QString& capabilities = {})
    {
        ASSERT_TRUE(server.start(
            connection, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("notification_daemon"),
            capabilities.isEmpty() ? QString() : QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities)))
            << "the mocked notification server didn't start";
    }
    QStringList logged(const char* method) const { return server.logged(method); }
    // Runs a call of the notifier to its end; one that never ends fails the test in time
    // instead of hanging it (a server that D-Bus starts but that never answers, say).
    static void finish(QCoro::Task<void> call) { TestLoop::wait(std::move(call), answerMs); }
    static constexpr int answerMs = 10000;
    // Each call opens the same list file and event folder. Loading the saved list is a separate
    // step: tests that need it call restore().
    std::unique_ptr<Notifier> notifier()
    {
        return std::make_unique<Notifier>(connection, dir.filePath("notices.json"), EventLog(dir.filePath("events")));
    }

    // The order counts: the connection and the server are built from the bus, and members go in
    // reverse, so the bus goes after both.
    QTemporaryDir dir;
    TestBus bus;
    // Qt keeps connections by name for the whole process, so the counter gives each test a fresh
    // one: notify-test-1, then notify-test-2.
    QDBusConnection connection = bus.connect(QStringLiteral("notify-test-%1").arg(++count));
    MockService server{bus.address};
    static inline int count = 0;
};

TEST_F(NotifierTest, ShowsNowWithEscapedTextsAndEveryUnkeyedNoticeStays)
{
    startServer();
    auto n = notifier();
    finish(n->schedule("timer", std::nullopt, "<b>Tea</b> & co", "It's <i>ready</i>", std::nullopt));
    finish(n->service("timer", false)->notify("Second", "plain"));
    finish(n->schedule("timer", QString("soon"), "Soon", "half a second", n->now() + 0.5));
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 3; }));
    const QStringList shown = logged("Notify");
    // The summary is plain text on every server; only the body is read as markup.
    EXPECT_TRUE(shown[0].contains("<b>Tea</b> & co")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("&lt;i&gt;ready&lt;/i&gt;")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Merrowby"));
    EXPECT_TRUE(n->pending().isEmpty());
    EXPECT_EQ(Notifier::identifier("timer", QString("tea")), "merrowby.at/timer/tea");
    EXPECT_TRUE(Notifier::identifier("timer", std::nullopt).startsWith("timer-"));
}

TEST_F(NotifierTest, AServerWithoutMarkupGetsTheTextsAsTheyAre)
{
    // The list lacks body-markup, the capability by which a server says that it reads markup in
    // the body, so <x> must arrive unescaped.
    startServer("body");
    auto n = notifier();
    finish(n->schedule("a", std::nullopt, "A & B", "<x>", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 1; }));
    EXPECT_TRUE(logged("Notify")[0].contains("A & B"));
    EXPECT_TRUE(logged("Notify")[0].contains("<x>"));
}

TEST_F(NotifierTest, ScheduledNoticesWaitMoveSurviveARestartAndShowWhenDue)
{
    startServer();
    auto n = notifier();
    const double now = n->now();
    finish(n->schedule("timer", QString("../../tea"), "Tea", "steeped", now + 600));
    finish(n->schedule("timer", QString("../../tea"), "Tea", "steeped", now + 900));
    EXPECT_EQ(n->pending(), QStringList{"merrowby.at/timer/../../tea"});
    // The key lives inside the one saved list, never in a file name.
    EXPECT_EQ(QDir(dir.path()).entryList({"notices*"}, QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"notices.json"}));

    // A new program arms the saved list again.
    n.reset();
    auto again = notifier();
    again->restore();
    EXPECT_EQ(again->pending(), QStringList{"merrowby.at/timer/../../tea"});

    // Due in 1.3 s: after the 600 ms of spinning below nothing may have shown yet, and the long
    // limit after that leaves room for a slow run.
    finish(again->schedule("timer", QString("kettle"), "Kettle", "boiled", again->now() + 1.3));
    EXPECT_EQ(again->pending().size(), 2);
    spinFor(600);
    EXPECT_TRUE(logged("Notify").isEmpty());
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 1; }, 30000));
    EXPECT_TRUE(logged("Notify")[0].contains("Kettle"));
    EXPECT_EQ(again->pending(), QStringList{"merrowby.at/timer/../../tea"});

    // One that fell due while the program was away shows as soon as the list is armed again.
    again.reset();
    QFile saved(dir.filePath("notices.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    JSONArray list = *JSONValue::parse(saved.readAll())->arrayValue();
    saved.close();
    ASSERT_EQ(list.size(), 1u);
    // Only the due time changes, to five seconds before the test began; the key and the texts stay
    // as saved.
    list[0] = list[0].merging(JSONObject{{"at", now - 5}});
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(JSONValue(list).encoded());
    saved.close();
    auto third = notifier();
    third->restore();
    // The same server is still running and its log already holds the kettle, so the late notice is
    // the second entry.
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 2; }, 30000));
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
    finish(n->schedule("timer", QString("tea"), "Tea", "steeped", n->now() + 600));
    {
        // A full disk: the longer list no longer fits.
        const FullDisk full;
        ASSERT_TRUE(full.lowered());
        finish(n->schedule("timer", QString("soup"), "Soup", QString(4096, QLatin1Char('x')), n->now() + 900));
    }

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
    // The notifier asks this function for the time, so the test moves time on by changing clock.
    n->now = [&] { return clock; };
    finish(n->schedule("a", QString("near"), "Near", "", clock + 2));
    finish(n->schedule("a", QString("far"), "Far", "", clock + 10));
    // With the last argument true a cancel spares what is close: the notice due in 2 s stays, the
    // one due in 10 s goes. With false it goes however close it is.
    finish(n->cancel("a", "near", true));
    finish(n->cancel("a", "far", true));
    EXPECT_EQ(n->pending(), QStringList{"merrowby.at/a/near"});
    finish(n->cancel("a", "near", false));
    EXPECT_TRUE(n->pending().isEmpty());

    finish(n->schedule("a", QString("shown"), "Shown", "", std::nullopt));
    // Shown 30 s ago, the notice is still spared; at 30 + 90 = 120 s the same call closes it.
    clock += 30;
    finish(n->cancel("a", "shown", true));
    spinFor(200);
    EXPECT_TRUE(logged("CloseNotification").isEmpty());
    clock += 90;
    finish(n->cancel("a", "shown", true));
    ASSERT_TRUE(spinUntil([&] { return logged("CloseNotification").size() == 1; }));

    finish(n->schedule("a", QString("now"), "Now", "", std::nullopt));
    finish(n->cancel("a", "now", false));
    ASSERT_TRUE(spinUntil([&] { return logged("CloseNotification").size() == 2; }));
    finish(n->cancel("a", "never-shown", false)); // nothing to do, never fails
}

// A notice shows the program's own icon, as desktop programs' do: its name where an icon theme
// holds it, else the icon file a build run from its tree has; and the desktop entry's name.
TEST_F(NotifierTest, NoticesCarryTheProgramsOwnIcon)
{
    const QString svg = DevPaths::iconFile();
    ASSERT_TRUE(QFileInfo(svg).isFile()) << svg.toStdString();
    // Puts a copy of the icon at a path under the test's folder, making the folders on the way.
    // The .png copy holds SVG data too: the lookup goes by name and place.
    const auto place = [&](const QString& file) {
        const QString path = dir.filePath(file);
        QDir().mkpath(QFileInfo(path).path());
        QFile(svg).copy(path);
        return path;
    };
    place("scalable/icons/hicolor/scalable/apps/merrowby.svg");
    place("sized/icons/hicolor/48x48/apps/merrowby.png");
    place("other/icons/hicolor/scalable/apps/someone-else.svg");
    const QString loose = place("loose/merrowby.svg");
    // The first case finds the icon in its second folder, and a 48x48 PNG counts as well. In the
    // third, someone-else.svg is no match, so the loose file's URL is given; in the last that file
    // is missing too, which gives an empty string.
    const struct {
        QStringList folders;
        QString file;
        QString icon;
    } cases[] = {
        {{dir.filePath("other"), dir.filePath("scalable")}, loose, "merrowby"},
        {{dir.filePath("sized")}, loose, "merrowby"},
        {{dir.filePath("other"), dir.filePath("nowhere")}, loose, QUrl::fromLocalFile(loose).toString()},
        {{dir.filePath("other")}, dir.filePath("missing.svg"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Notifier::appIcon(c.folders, c.file), c.icon) << c.folders.join(' ').toStdString();

    startServer();
    auto n = notifier();
    finish(n->schedule("timer", std::nullopt, "Tea", "ready", std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return logged("Notify").size() == 1; }));
    const QString shown = logged("Notify").constFirst();
    // Worked out from the machine's own data folders, so the check holds whether the icon is
    // installed (a name) or not (a file URL).
    const QString icon = Notifier::appIcon(QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation), svg);
    ASSERT_FALSE(icon.isEmpty());
    // In a Notify call the app's name is followed by the id of the notice to replace, 0 for none,
    // and then by the icon.
    EXPECT_TRUE(shown.contains(QStringLiteral("\"Merrowby\" 0 \"") + icon + u'"')) << shown.toStdString();
    EXPECT_TRUE(shown.contains("desktop-entry")) << shown.toStdString();
}

TEST_F(NotifierTest, WithoutAServerNoticesSucceedQuietlyAndAreLogged)
{
    // No server is started, so nobody owns the notification name on this bus; the call must still
    // end normally and leave one record in the event log.
    auto n = notifier();
    EXPECT_NO_THROW(finish(n->schedule("quiet", std::nullopt, "Hi", "there", std::nullopt)));
    const auto records = EventLog(dir.filePath("events")).read(QDateTime::currentDateTime());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"], JSONValue("notify.denied"));
    EXPECT_EQ(records[0]["app"], JSONValue("quiet"));
}

} // namespace
} // namespace merrowby
