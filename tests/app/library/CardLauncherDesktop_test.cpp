// A card's desktop launcher end to end on a real desktop (Xvfb and openbox,
// tests/scripts/watch-session.sh --windows, around a real keyring from keyring-session.sh): the
// launcher written for the real program passes desktop-file-validate, `gio launch` starts it the
// way the desktop's menu does, and the running program opens the card's pop-out. Skips outside
// that session (the ctest entry fails when it skips). Screenshots go to MERROWBY_PNG_DIR.

#include "app/library/CardDesktopApps.h"
#include "app/runtime/RunningApp.h"
#include "app/system/DesktopAppList.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

namespace merrowby {
namespace {

class CardLauncherDesktop : public TestGui::Suite<CardLauncherDesktop, LibraryOps::Fixture> {
public:
    static bool wanted()
    {
        return TestGui::onDesktop("MERROWBY_DESKTOP_TEST")
               && qEnvironmentVariable("MERROWBY_KEYRING_TEST") == QLatin1String("session");
    }
    static constexpr const char* needs = "needs tests/scripts/watch-session.sh --windows around keyring-session.sh "
                                         "session and QT_QPA_PLATFORM=xcb";
};

// Runs a tool to its end (at most `ms`); its exit code and what it printed.
std::pair<int, QString> run(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int ms = 20000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(ms))
        return {-1, QStringLiteral("did not end")};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST_F(CardLauncherDesktop, GioLaunchOfTheLauncherOpensTheCardInTheRunningProgram)
{
    // The running program's store: one approved app, left the way an older program left it.
    const QString data = temp.filePath("program-data");
    const QString root = data + "/Merrowby";
    ASSERT_TRUE(QDir().mkpath(root + "/apps/tea-timer"));
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray app = R"({"schema": "merrowby/v0", "app": "tea-timer", "name": "Tea Timer", "permissions": [],
        "views": {"floating": {"card": "main"}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Steeping"}]}}]})";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(root + "/apps/tea-timer/app.json", app);
    write(root + "/apps/tea-timer/grants.json", R"({"granted": [], "approved_at": 1, "via": "user"})");
    write(root + "/config.json", R"({"port": 0, "token": "0123456789abcdef0123456789abcdef"})");

    // The launcher, written for the real program from this process's copy of the app.
    put("tea-timer", app);
    Library& library = open();
    library.reload();
    ASSERT_TRUE(library.app("tea-timer"));
    CardDesktopApps launchers(
        {data + "/applications", data + "/icons/hicolor/512x512/apps", QStringLiteral(MERROWBY_PATH), false});
    launchers.add(library, *library.app("tea-timer"));
    const QString launcher = data + "/applications/merrowby-card-tea-timer.desktop";
    ASSERT_TRUE(QFileInfo::exists(launcher));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data);
    environment.insert("QT_LOGGING_RULES", "merrowby.library.info=true");
    const auto [valid, complaints] = run("desktop-file-validate", {launcher}, environment);
    EXPECT_EQ(valid, 0) << complaints.toStdString();
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(MERROWBY_PATH), {});
    QString log;
    ASSERT_TRUE(waitFor([&] {
        log += QString::fromUtf8(program.readAll());
        return log.contains("apps loaded") && log.contains("agents reach Merrowby");
    })) << log.toStdString();

    const auto windowShown = [&environment] {
        return run("xdotool", {"search", "--name", "^Tea Timer$"}, environment, 5000).first == 0;
    };
    EXPECT_FALSE(windowShown());
    // The desktop's own launch of the entry: gio reads the Exec line and starts the program with
    // the card's link, which the new process hands to the running one.
    const auto [launched, said] = run("gio", {"launch", launcher}, environment);
    EXPECT_EQ(launched, 0) << said.toStdString();
    EXPECT_TRUE(waitFor(windowShown)) << QString::fromUtf8(program.readAll()).toStdString();

    const QString shots = qEnvironmentVariable("MERROWBY_PNG_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(shots);
    (void)run("import", {"-window", "root", QDir(shots).filePath("card-launcher-opened.png")}, environment);
    // The launcher's own icon, for a look by eye beside the screenshot.
    QFile::remove(QDir(shots).filePath("card-launcher-icon.png"));
    QFile::copy(data + "/icons/hicolor/512x512/apps/merrowby-card-tea-timer.png",
                QDir(shots).filePath("card-launcher-icon.png"));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

// The Apps window's desktop applications know which of them have windows: a program that opens
// one joins the running set once, and leaves it once when it quits.
TEST_F(CardLauncherDesktop, ApplicationsWithWindowsJoinAndLeaveTheRunningSetOnce)
{
    const DesktopAppList::Windows windows = DesktopAppList::Windows::current();
    ASSERT_TRUE(windows.read && windows.follow) << "an X11 desktop";
    DesktopAppList list(DesktopApps::Environment::current(), windows);
    int changes = 0;
    QObject::connect(&list, &DesktopAppList::runningChanged, [&changes] { ++changes; });
    list.startWatching();
    EXPECT_FALSE(list.running().contains("merrowby-probe"));
    changes = 0;

    QProcess probe;
    probe.start("xmessage", {"-name", "merrowby-probe", "still here"});
    ASSERT_TRUE(probe.waitForStarted(10000));
    EXPECT_TRUE(waitFor([&list] { return list.running().contains("merrowby-probe"); }));
    waitFor([] { return false; }, 500); // the window manager's later updates of the list
    EXPECT_EQ(changes, 1);

    probe.kill();
    probe.waitForFinished(10000);
    changes = 0;
    EXPECT_TRUE(waitFor([&list] { return !list.running().contains("merrowby-probe"); }));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace merrowby
