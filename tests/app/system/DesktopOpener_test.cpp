// Opening links and folders, with an xdg-open (and the desktop's other tools) of the test's own
// first on PATH (FakeTool.h).

#include "app/system/DesktopOpener.h"
#include "tests/app/TestBus.h"
#include "tests/app/system/FakeTool.h"
#include "tests/core/async/TestLoop.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Turns the callback into a return value by running the event loop until the answer comes. An
// empty result means that no answer came in time, which the tests can tell from a false one.
std::optional<bool> open(const QUrl& address)
{
    std::optional<bool> opened;
    DesktopOpener::open(address, [&opened](bool result) { opened = result; });
    TestLoop::spinUntil([&] { return opened.has_value(); });
    return opened;
}

// The desktop's file manager: records the items each call asks to show, and answers, or fails.
class FakeFileManager : public QDBusVirtualObject {
public:
    bool fails = false;
    std::vector<QStringList> shown;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false tells Qt that the call wasn't handled, so it answers with an error
        // itself and nothing is recorded.
        if (message.member() != QLatin1String("ShowItems") || message.arguments().size() != 2)
            return false;
        // Recorded before the answer is chosen, so a call that is then failed still counts as
        // asked.
        shown.push_back(message.arguments().at(0).toStringList());
        connection.send(fails ? message.createErrorReply(QDBusError::Failed, QStringLiteral("No window"))
                              : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

} // namespace

TEST(DesktopOpener, HandsTheAddressToXdgOpenAsOneArgumentAndHearsHowItEnded)
{
    TestLoop::ensureApp();
    // The space and the $(…) would be split or run by a shell; comparing with a list of one
    // encoded address shows that they arrive as a single argument.
    const QUrl address("https://example.org/authorize?client_id=a b&state=x;$(touch y)");
    {
        FakeOpener opener(0);
        EXPECT_EQ(open(address), true);
        EXPECT_EQ(opener.arguments(), QStringList{address.toString(QUrl::FullyEncoded)});
    }
    {
        FakeOpener failing(4); // xdg-open: the action failed
        EXPECT_EQ(open(address), false);
    }
    {
        FakeOpener none(0);
        // Set after the fake opener has put itself on PATH, so no xdg-open can be found; failing
        // to start has to be told as false, like a failing exit code.
        qputenv("PATH", QByteArray("/nonexistent"));
        EXPECT_EQ(open(address), false);
    }
}

TEST(DesktopOpener, ShowsAFolderInTheFileManagerAndOpensItWhenTheCallFails)
{
    TestLoop::ensureApp();
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    const QDBusConnection program = bus.connect(QStringLiteral("opener-program"));
    const QString folder = QStringLiteral("/tmp/Tea app");
    const QString address = QUrl::fromLocalFile(folder).toString();
    FakeFileManager manager;
    QDBusConnection managerBus = bus.connect(QStringLiteral("opener-file-manager"));

    // The order matters: the file manager is registered at the first case that needs it and stays
    // for the rest, so the case without one has to come first.
    const struct {
        const char* desktop;
        bool present, fails, opens;
    } cases[] = {
        {"no file manager", false, false, true},
        {"a file manager that shows it", true, false, false},
        {"a file manager that fails", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        // True in the second case alone; the third finds the object already there and just changes
        // how it answers.
        if (c.present && !managerBus.objectRegisteredAt(QStringLiteral("/org/freedesktop/FileManager1"))) {
            ASSERT_TRUE(managerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
            ASSERT_TRUE(managerBus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
        }
        manager.fails = c.fails;
        // The one manager serves all the cases, so the calls of the case before are dropped.
        manager.shown.clear();
        FakeOpener opener(0);
        DesktopOpener::showFolder(folder, program);
        if (c.opens) {
            ASSERT_TRUE(TestLoop::spinUntil([&] { return !opener.arguments().isEmpty(); }));
            EXPECT_EQ(opener.arguments(), QStringList{QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
        } else {
            ASSERT_TRUE(TestLoop::spinUntil([&] { return !manager.shown.empty(); }));
            // The condition never holds, so this runs the loop for its full time, giving a
            // needless xdg-open the chance to show itself before its absence is checked.
            TestLoop::spinUntil([] { return false; }, 500);
            EXPECT_TRUE(opener.arguments().isEmpty());
        }
        // In the failing case both happen: the manager was asked once, and the folder was then
        // opened through xdg-open.
        EXPECT_EQ(manager.shown, c.present ? std::vector<QStringList>{{address}} : std::vector<QStringList>{});
    }
    // Qt keeps a named connection until it is disconnected by name, even when the objects here are
    // gone.
    QDBusConnection::disconnectFromBus(program.name());
    QDBusConnection::disconnectFromBus(managerBus.name());
}

} // namespace merrowby
