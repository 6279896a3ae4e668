// The System Access window offscreen, over this desktop's readers: location as a mocked GeoClue
// (python3-dbusmock, on a bus of the test's own) says it, every other access allowed, "Grant"
// opening the desktop settings' page through a settings program of the test's own on PATH, the
// window following a change at its next read, and the form an app's missing accesses open.

#include "app/runtime/RunningApp.h"
#include "app/windows/SystemAccessWindow.h"
#include "app/windows/WindowContext.h"
#include "core/sources/SystemWatch.h"
#include "core/view/Inspect.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

const QString geoclue = QStringLiteral("org.freedesktop.GeoClue2");

class SystemAccessWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.connected()) << "the private bus didn't start";
        // A settings program of the test's own, first on PATH: it writes down what it was asked.
        const QString program = folder.filePath(SystemAccessWindow::settingsProgram);
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(pagesLog()).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path = qgetenv("PATH");
        qputenv("PATH", folder.path().toUtf8() + ':' + path);
    }
    void TearDown() override
    {
        qputenv("PATH", path);
        geo.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    struct Bus {
        TestBus test;
        bool connected() const { return !test.address.isEmpty(); }
    } bus;
    QDBusConnection connection = bus.test.connect(QStringLiteral("access"));
    MockService geo{bus.test.address};
    QTemporaryDir folder;
    QByteArray path;

    QString pagesLog() const { return folder.filePath("pages.log"); }
    QStringList pages() const
    {
        QFile file(pagesLog());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void startGeoClue(unsigned level)
    {
        ASSERT_TRUE(geo.start(connection, geoclue, MERROWBY_SOURCE_DIR "/tests/scripts/geoclue_manager.py",
                              QStringLiteral(R"({"AvailableAccuracyLevel": %1})").arg(level)))
            << "the mocked GeoClue didn't start";
    }
    void setLevel(unsigned level)
    {
        QDBusMessage set =
            QDBusMessage::createMethodCall(geoclue, QStringLiteral("/org/freedesktop/GeoClue2/Manager"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.freedesktop.GeoClue2.Manager") << QStringLiteral("AvailableAccuracyLevel")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint(level))));
        ASSERT_EQ(connection.call(set, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    }
    SystemAccessWindow::Desktop desktop() const
    {
        return SystemAccessWindow::linuxDesktop(connection, connection, folder.filePath("Merrowby.conf"));
    }
    std::map<SystemAccess, AccessStatus> read()
    {
        std::map<SystemAccess, AccessStatus> out;
        for (SystemAccess access : SystemAccesses::allCases())
            out[access] = TestLoop::wait(SystemAccessWindow::status(desktop(), access), 10000);
        return out;
    }
    static const view::Element* row(const QString& raw)
    {
        return view::findId(SystemAccessWindow::host()->element(), QStringLiteral("row:") + raw);
    }
    // Presses the button under the view with that id, as a click would.
    static void press(const QString& id)
    {
        const view::Element* at = view::findId(SystemAccessWindow::host()->element(), id);
        ASSERT_NE(at, nullptr) << qPrintable(id);
        const std::vector<view::ButtonInfo> found = view::buttons(*at);
        ASSERT_EQ(found.size(), 1u);
        const std::function<void()> action = found.front().element->as<view::Button>()->action;
        action();
    }
    static QStringList symbols(const QString& raw)
    {
        const view::Element* found = row(raw);
        return found ? view::symbols(*found) : QStringList{"<no row>"};
    }
};

// Without GeoClue nothing is gated; GeoClue with nothing to give turns location off, and only
// location: Linux gates none of the others.
TEST_F(SystemAccessWindowTest, LocationIsWhatGeoClueSaysAndTheRestIsAllowed)
{
    for (const auto& [access, status] : read())
        EXPECT_EQ(status, AccessStatus::Allowed) << qPrintable(SystemAccesses::rawValue(access));
    startGeoClue(0);
    for (const auto& [access, status] : read())
        EXPECT_EQ(status, access == SystemAccess::Location ? AccessStatus::Denied : AccessStatus::Allowed)
            << qPrintable(SystemAccesses::rawValue(access));
    setLevel(4);
    EXPECT_EQ(read()[SystemAccess::Location], AccessStatus::Allowed);

    EXPECT_EQ(
        TestLoop::wait(SystemAccessWindow::missing(desktop(), {SystemAccess::Camera, SystemAccess::Location}), 10000),
        std::vector<SystemAccess>{});
    setLevel(0);
    EXPECT_EQ(
        TestLoop::wait(SystemAccessWindow::missing(desktop(), {SystemAccess::Camera, SystemAccess::Location}), 10000),
        std::vector<SystemAccess>{SystemAccess::Location});
    // Never "not asked" here, so asking opens the settings' page and prompts nothing.
    TestLoop::wait(SystemAccessWindow::request(desktop(), SystemAccess::Location), 10000);
    EXPECT_TRUE(TestGui::waitFor([&] { return pages() == QStringList{"location"}; }, 30000))
        << qPrintable(pages().join(','));
    // An access without a page opens nothing.
    TestLoop::wait(SystemAccessWindow::request(desktop(), SystemAccess::Calendars), 10000);
    TestGui::wait(300);
    EXPECT_EQ(pages(), QStringList{"location"});
}

TEST_F(SystemAccessWindowTest, TheWindowShowsGrantsAndFollowsChanges)
{
    startGeoClue(0);
    WindowContext windows;
    int restarts = 0;
    // What an install does for an app that needs location and the camera.
    std::optional<QString> shownFor = QStringLiteral("<not shown>");
    TestLoop::wait(SystemAccessWindow::askForMissing(desktop(), {SystemAccess::Camera, SystemAccess::Location},
                                                     *JSONValue::parse(QByteArray(R"({"name": "Walks"})")),
                                                     [&](std::optional<QString> name) {
                                                         shownFor = name;
                                                         SystemAccessWindow::show(name, windows, desktop(),
                                                                                  [&restarts] { ++restarts; });
                                                     }),
                   10000);
    EXPECT_EQ(shownFor, QStringLiteral("Walks"));
    EXPECT_TRUE(TestGui::waitFor([&] { return pages() == QStringList{"location"}; }, 30000));
    QQuickWindow* window = SystemAccessWindow::window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "System Access");
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(TestGui::waitFor(
        [] {
            return symbols("location") == QStringList{"circle"}
                   && symbols("camera") == QStringList{"checkmark.circle.fill"};
        },
        10000));
    const QStringList texts = view::texts(SystemAccessWindow::host()->element());
    EXPECT_EQ(texts.value(0), "Walks needs your computer to allow Merrowby:");
    EXPECT_FALSE(view::findId(SystemAccessWindow::host()->element(), "paste-note"));
    EXPECT_TRUE(view::findId(SystemAccessWindow::host()->element(), "grant:location"));
    EXPECT_FALSE(view::findId(SystemAccessWindow::host()->element(), "grant:camera"));

    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(window->grabWindow(), QDir(dir).filePath("system-access-one-app.png"));

    // "Grant" opens the page again; the person turns location on and the next read shows it.
    press("grant:location");
    EXPECT_TRUE(TestGui::waitFor([&] { return pages().size() == 2; }, 30000));
    setLevel(8);
    EXPECT_TRUE(TestGui::waitFor([] { return symbols("location") == QStringList{"checkmark.circle.fill"}; }, 30000));
    press("restart");
    EXPECT_EQ(restarts, 1);

    // Opened again for all apps: the same window, a fresh view with the clipboard note.
    SystemAccessWindow::show(std::nullopt, windows, desktop(), [] {});
    EXPECT_EQ(SystemAccessWindow::window(), window);
    ASSERT_TRUE(TestGui::waitFor(
        [] { return view::findId(SystemAccessWindow::host()->element(), "paste-note") != nullptr; }, 5000));
    EXPECT_EQ(view::texts(SystemAccessWindow::host()->element()).value(0), "What your computer lets Merrowby do");
    window->close();
}

// A watch that couldn't start while its service was away starts at the window's next read of the
// accesses, as it does once an access is allowed.
TEST_F(SystemAccessWindowTest, AReadStartsTheWatchesThatWaited)
{
    struct LateObserver : SystemWatch::Observer {
        bool ready = false;
        QStringList started;
        bool start(const QString& kind, SystemWatch::Report) override
        {
            if (ready)
                started << kind;
            return ready;
        }
    };
    const auto observer = std::make_shared<LateObserver>();
    SystemWatch::shared().setObserver(observer);
    const Subscription subscription = SystemWatch::shared().subscribe(QStringLiteral("power"), [] {});
    EXPECT_TRUE(observer->started.isEmpty());
    observer->ready = true;
    WindowContext windows;
    SystemAccessWindow::show(std::nullopt, windows, desktop(), [] {});
    EXPECT_TRUE(TestGui::waitFor([&] { return observer->started == QStringList{"power"}; }, 30000));
    SystemAccessWindow::window()->close();
}

} // namespace
} // namespace merrowby
