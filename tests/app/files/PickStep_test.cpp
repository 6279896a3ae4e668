// The files.pick step end to end: an action's pick through the program's portal chooser, asked
// of a mocked desktop portal on a bus of the test's own, which answers with a file or cancels.

#include "app/files/FileChooser.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/PickedFiles.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestJson::json;

// The pick step's result is kept under "book" and the next step reads its base name, so picking
// "Moby Dick.pdf" sets title to "Moby Dick". The app id here must match the one given to
// GrantSubject and to the picked->contains checks.
const char* reader = R"({"app": "reader", "name": "Reader",
    "actions": {"open": {"steps": [{"files.pick": {"accept": ["pdf"], "prompt": "Read"}, "as": "book"},
                                   {"set": {"title": "$book.base"}}]}}})";

class PickStepTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestLoop::ensureApp(); }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        QFile book(dir.filePath("Moby Dick.pdf"));
        ASSERT_TRUE(book.open(QIODevice::WriteOnly));
        book.write("%PDF-1.4");
        // Resolved through any symbolic links once the file exists, so the URI the portal answers
        // with and the later lookup in picked are built from one path.
        path = QFileInfo(book.fileName()).canonicalFilePath();
        // The portal's standing answer: code 0 means success in the portal protocol, with the book
        // as the one chosen URI. A test that wants another answer replaces it before calling
        // open().
        const QString parameters = QString::fromUtf8(
            JSONValue{{"code", 0}, {"uris", JSONArray{QUrl::fromLocalFile(path).toString()}}}.encoded(false));
        ASSERT_TRUE(portal.start(connection, QStringLiteral("org.freedesktop.portal.Desktop"),
                                 QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/portal_file_chooser.py"),
                                 parameters))
            << "the mocked portal didn't start";
    }
    void TearDown() override
    {
        portal.stop();
        // Closed by name while the bus is still alive, since members are destroyed only after
        // TearDown.
        QDBusConnection::disconnectFromBus(connection.name());
    }

    // Runs "open" as the person's own click; its failure, or "ran".
    QString open()
    {
        host.grants = GrantSubject(QStringLiteral("reader"), {}, {}, EventLog(dir.filePath("events")), Origin::user());
        host.filePicker = std::make_shared<PortalFilePicker>(connection);
        // The run and the test share this object, which lets the test ask afterwards what was
        // recorded.
        host.picked = picked;
        try {
            TestLoop::wait(ActionRunner::run(QStringLiteral("open"), {}, host, true, CancelToken()), 30000);
        } catch (const ActionCancelled&) {
            // A cancel gets a fixed word, while any other failure returns its own message, so a
            // mismatch in a test shows what went wrong.
            return "cancelled";
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    QTemporaryDir dir;
    QString path;
    // Declared before connection and portal because both are initialised from it; likewise state
    // comes before host. Reordering these members would use them before they are built.
    TestBus bus;
    // Qt keeps connections by name for the whole process, so the counter gives each test its own:
    // pick-step-1, then pick-step-2.
    QDBusConnection connection = bus.connect(QStringLiteral("pick-step-%1").arg(++count));
    MockService portal{bus.address};
    std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();
    ActionHost host = makeHost(json(reader), state);
    std::shared_ptr<PickedFiles> picked = std::make_shared<PickedFiles>();
    static inline int count = 0;
};

} // namespace

TEST_F(PickStepTest, TheFileChosenInThePortalReachesTheAppAndIsRecordedAsPicked)
{
    EXPECT_EQ(open(), "ran");
    ASSERT_EQ(state->writes.size(), 1u);
    EXPECT_EQ(state->writes[0], (std::pair<QString, JSONValue>{"title", JSONValue("Moby Dick")}));
    EXPECT_TRUE(picked->contains("reader", path, QDateTime::currentDateTime()));
    const QStringList asked = portal.logged("OpenFile");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("Choose a file for Merrowby")) << asked[0].toStdString();

    // Nothing the person picked is in the activity log, only how many.
    QByteArray logged;
    for (const QFileInfo& file : QDir(dir.filePath("events")).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        logged += in.readAll();
    }
    // Proves the log was found and read; without it, an empty log would pass the next check.
    EXPECT_TRUE(logged.contains("\"files.picked\""));
    EXPECT_FALSE(logged.contains("Moby"));
}

TEST_F(PickStepTest, ClosingThePortalsChooserCancelsTheRun)
{
    QDBusMessage answer = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("Answer"));
    // Code 1 is the portal's answer for a person's cancel, and it carries no URIs. The 1u matters:
    // D-Bus tells unsigned from signed integers.
    answer << 1u << QStringList();
    // This call blocks until the mock replies, so the cancel is in place before the run asks for a
    // file.
    ASSERT_EQ(connection.call(answer).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(open(), "cancelled");
    EXPECT_TRUE(state->writes.empty());
    EXPECT_FALSE(picked->contains("reader", path, QDateTime::currentDateTime()));
}

} // namespace merrowby
